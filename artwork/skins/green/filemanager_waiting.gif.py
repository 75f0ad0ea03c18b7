#!/usr/bin/env python3
# The file manager's waiting animation (48 x 48, looping): twelve dots on a ring, one bright dot
# going round with a fading tail. Writes filemanager_waiting.gif next to the skin:
#   python3 artwork/skins/green/filemanager_waiting.gif.py
import math
import os
import struct

from gif_lzw import lzw

W = H = 48
DOTS = 12
# 0 transparent; 1..4 the dot from faint to bright.
PALETTE = [(0xFF, 0xFF, 0xFF), (0xDC, 0xE6, 0xE0), (0xB8, 0xD8, 0x8A), (0xA3, 0xCE, 0x55), (0x6F, 0xA5, 0x14)]


def frame(lead):
    px = [0] * (W * H)
    for i in range(DOTS):
        age = (lead - i) % DOTS
        colour = 4 if age == 0 else 3 if age == 1 else 2 if age == 2 else 1
        angle = 2 * math.pi * i / DOTS
        cx, cy = 24 + 17 * math.sin(angle), 24 - 17 * math.cos(angle)
        for y in range(H):
            for x in range(W):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= 3.6 ** 2:
                    px[y * W + x] = colour
    return px


gif = bytearray(b"GIF89a" + struct.pack("<HHBBB", W, H, 0xF2, 0, 0))
for r, g, b in PALETTE + [(0, 0, 0)] * (8 - len(PALETTE)):
    gif += bytes([r, g, b])
gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
for lead in range(DOTS):
    gif += b"\x21\xF9\x04" + bytes([0x09]) + struct.pack("<H", 8) + b"\x00\x00"  # restore to background, 80 ms, transparent 0
    gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, W, H, 0) + lzw(frame(lead))
gif += b"\x3B"
target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../resources/skins/green/filemanager_waiting.gif")
with open(os.path.normpath(target), "wb") as f:
    f.write(gif)
