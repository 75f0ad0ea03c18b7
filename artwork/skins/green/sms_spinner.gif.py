#!/usr/bin/env python3
# The SMS page's waiting animation (sms_waiting.gif, 48 x 48) and the sending window's
# per-message animation (sms_sending.gif, 16 x 16): eight green dots on a ring, the bright one
# going round, looping. Writes both next to the skin:
#   python3 artwork/skins/green/sms_spinner.gif.py
import math
import os
import struct

from gif_lzw import lzw

PALETTE = [(0xFF, 0xFF, 0xFF), (0x6F, 0xA5, 0x14), (0xA9, 0xD1, 0x5A), (0xDD, 0xEC, 0xC0)]  # 0 transparent
DOTS = 8


def frame(size, step):
    px = [[0] * size for _ in range(size)]
    ring = size * 0.36
    radius = max(1.2, size * 0.09)
    for d in range(DOTS):
        angle = 2 * math.pi * d / DOTS - math.pi / 2
        cx = size / 2 + ring * math.cos(angle)
        cy = size / 2 + ring * math.sin(angle)
        age = (step - d) % DOTS
        colour = 1 if age == 0 else 2 if age < 3 else 3
        for y in range(size):
            for x in range(size):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= radius * radius:
                    px[y][x] = colour
    return [c for row in px for c in row]


def write(name, size):
    gif = bytearray(b"GIF89a" + struct.pack("<HHBBB", size, size, 0xF1, 0, 0))
    for r, g, b in PALETTE:
        gif += bytes([r, g, b])
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for step in range(DOTS):
        gif += b"\x21\xF9\x04\x09" + struct.pack("<H", 10) + b"\x00\x00"  # 100 ms, transparent 0
        gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, size, size, 0) + lzw(frame(size, step))
    gif += b"\x3B"
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../resources/skins/green", name)
    with open(os.path.normpath(target), "wb") as f:
        f.write(gif)


write("sms_waiting.gif", 48)
write("sms_sending.gif", 16)
