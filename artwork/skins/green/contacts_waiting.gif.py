#!/usr/bin/env python3
# The contacts page's busy animation (48 x 48, looping): eight green dots on a ring, the bright one
# going round. Writes contacts_waiting.gif next to the skin:
#   python3 artwork/skins/green/contacts_waiting.gif.py
# GIF frames are written with 9-bit codes and a clear code every 250 pixels (valid, not packed).
import math
import os
import struct

from gif_lzw import lzw

W = H = 48
PALETTE = [(0xFF, 0xFF, 0xFF), (0x8F, 0xC3, 0x20), (0xC9, 0xDF, 0xA0), (0xE6, 0xF0, 0xD4)]  # 0 transparent


def frame(lit):
    px = [[0] * W for _ in range(H)]
    for i in range(8):
        angle = 2 * math.pi * i / 8
        cx, cy = 24 + 16 * math.cos(angle), 24 + 16 * math.sin(angle)
        colour = 1 if i == lit else (2 if (lit - i) % 8 == 1 else 3)
        for y in range(H):
            for x in range(W):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= 16:
                    px[y][x] = colour
    return [c for row in px for c in row]


gif = bytearray(b"GIF89a" + struct.pack("<HHBBB", W, H, 0xF1, 0, 0))
for r, g, b in PALETTE:
    gif += bytes([r, g, b])
gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
for lit in range(8):
    gif += b"\x21\xF9\x04" + bytes([0x09]) + struct.pack("<H", 10) + b"\x00\x00"  # restore to background, 100 ms, transparent 0
    gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, W, H, 0) + lzw(frame(lit))
gif += b"\x3B"
target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../resources/skins/green/contacts_waiting.gif")
with open(os.path.normpath(target), "wb") as f:
    f.write(gif)
