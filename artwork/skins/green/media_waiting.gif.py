#!/usr/bin/env python3
# The media pages' waiting animation (48 x 48, looping): twelve dots on a ring, the bright one
# going round in the accent green. Writes picture_waiting.gif, video_waiting.gif and
# music_waiting.gif next to the skin:
#   python3 artwork/skins/green/media_waiting.gif.py
import math
import os
import struct

from gif_lzw import lzw

W = H = 48
DOTS = 12
# 0 transparent, then the trail from faint to the accent green
PALETTE = [(0xFF, 0xFF, 0xFF), (0xE4, 0xF0, 0xCC), (0xC9, 0xE2, 0x99), (0xAD, 0xD3, 0x66), (0x8F, 0xC3, 0x20)]


def frame(head):
    px = [0] * (W * H)
    for i in range(DOTS):
        angle = 2 * math.pi * i / DOTS
        cx, cy = 24 + 17 * math.sin(angle), 24 - 17 * math.cos(angle)
        age = (head - i) % DOTS
        colour = 4 - age if age < 4 else 1
        for y in range(H):
            for x in range(W):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= 3.6 ** 2:
                    px[y * W + x] = colour
    return px


def gif():
    data = bytearray(b"GIF89a" + struct.pack("<HH", W, H) + bytes([0xF2, 0, 0]))
    for r, g, b in PALETTE + [(0, 0, 0)] * (8 - len(PALETTE)):
        data += bytes([r, g, b])
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for head in range(DOTS):
        data += b"\x21\xF9\x04\x09" + struct.pack("<H", 8) + b"\x00\x00"
        data += b"\x2C" + struct.pack("<HHHH", 0, 0, W, H) + b"\x00" + lzw(frame(head))
    return bytes(data + b"\x3B")


here = os.path.dirname(os.path.abspath(__file__))
target = os.path.join(here, "..", "..", "..", "resources", "skins", "green")
for name in ("picture_waiting.gif", "video_waiting.gif", "music_waiting.gif"):
    with open(os.path.join(target, name), "wb") as out:
        out.write(gif())
