#!/usr/bin/env python3
"""Draws the sample picture: a small colour wheel on a white ground, as a PNG.

Usage: make_sample_picture.py OUTPUT.png
The output is the same bytes on every run, so the committed picture can be rebuilt.
"""
import colorsys
import math
import struct
import sys
import zlib

SIZE = 96


def pixel(x, y):
    cx = cy = (SIZE - 1) / 2
    dx, dy = x - cx, y - cy
    r = math.hypot(dx, dy) / (SIZE / 2 - 2)
    if r > 1:
        return (255, 255, 255)
    hue = (math.atan2(dy, dx) / (2 * math.pi)) % 1.0
    red, green, blue = colorsys.hsv_to_rgb(hue, r, 1.0)
    return (round(red * 255), round(green * 255), round(blue * 255))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png():
    rows = b"".join(
        b"\x00" + bytes(c for x in range(SIZE) for c in pixel(x, y)) for y in range(SIZE)
    )
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(rows, 9))
        + chunk(b"IEND", b"")
    )


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as out:
        out.write(png())
