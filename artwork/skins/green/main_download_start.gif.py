#!/usr/bin/env python3
# The title band's "download started" animation (32 x 32, played once): a white arrow drops into
# a tray on the green band and the tray flashes. Writes main_download_start.gif next to the skin:
#   python3 artwork/skins/green/main_download_start.gif.py
import os
import struct

from gif_lzw import lzw

W = H = 32
PALETTE = [(0x8F, 0xC3, 0x20), (0xFF, 0xFF, 0xFF), (0x6F, 0xA5, 0x14), (0xE8, 0xF5, 0xD0)]  # 0 transparent


def frame(drop, tray):
    px = [[0] * W for _ in range(H)]
    def dot(x, y, c):
        if 0 <= x < W and 0 <= y < H:
            px[y][x] = c
    for y in range(2 + drop, 16 + drop):  # shaft
        for x in (15, 16):
            dot(x, y, 1)
    for i in range(7):  # head
        y = 16 + drop - 6 + i
        dot(15 - (6 - i), y, 1)
        dot(16 + (6 - i), y, 1)
        dot(15 - (6 - i) + 1, y, 1)
        dot(16 + (6 - i) - 1, y, 1)
    for x in range(6, 26):  # tray
        dot(x, 27, tray)
        dot(x, 28, tray)
    for y in range(22, 27):
        for x in (6, 7, 24, 25):
            dot(x, y, tray)
    return [c for row in px for c in row]


frames = [(d, 1) for d in range(-8, 4, 2)] + [(2, 3), (2, 1), (2, 3), (2, 1)]
gif = bytearray(b"GIF89a" + struct.pack("<HHBBB", W, H, 0xF1, 0, 0))
for r, g, b in PALETTE:
    gif += bytes([r, g, b])
for drop, tray in frames:
    gif += b"\x21\xF9\x04" + bytes([0x09]) + struct.pack("<H", 8) + b"\x00\x00"  # restore to background, 80 ms, transparent 0
    gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, W, H, 0) + lzw(frame(drop, tray))
gif += b"\x3B"
target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../resources/skins/green/main_download_start.gif")
with open(os.path.normpath(target), "wb") as f:
    f.write(gif)
