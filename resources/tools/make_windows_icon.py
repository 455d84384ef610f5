#!/usr/bin/env python3
"""Packs the program icon's PNGs into one Windows .ico, each size as a PNG entry (read by
Windows since Vista, and by Wine).

Usage: make_windows_icon.py ICONS_FOLDER OUTPUT.ico
Reads quorvane-SIZE.png for each size; the same bytes on every run.
"""
import os
import struct
import sys

SIZES = (16, 24, 32, 48, 64, 128, 256)


def main():
    folder, output = sys.argv[1], sys.argv[2]
    images = []
    for size in SIZES:
        with open(os.path.join(folder, f"quorvane-{size}.png"), "rb") as f:
            images.append((size, f.read()))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, png in images:
        # A width or height of 256 is written as 0.
        side = size % 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    with open(output, "wb") as f:
        f.write(header + entries + data)


if __name__ == "__main__":
    main()
