#!/usr/bin/env python3
"""Draws the program icon: a green spreadsheet tile whose sheet lists files, with a folder
in front, as PNGs of several sizes.

Usage: make_icon.py OUTPUT_FOLDER
Writes quorvane-SIZE.png for each size; the same bytes on every run.
"""
import os
import sys

from drawing import (Canvas, intersect, png_bytes, rounded_box, subtract, union,
                     vertical_gradient)

SIZES = (16, 24, 32, 48, 64, 128, 256)
UNITS = 64  # the drawing is made on a 64 x 64 grid and scaled

TILE_TOP, TILE_BOTTOM = (52, 168, 104), (22, 116, 70)
SHEET = (255, 255, 255)
HEADER = (206, 236, 219)
GRID = (170, 196, 182)
TEXT = (70, 88, 80)
FOLDER_BACK, FOLDER_FRONT_TOP, FOLDER_FRONT_BOTTOM = (214, 150, 24), (255, 206, 84), (244, 172, 38)
FOLDER_EDGE = (150, 98, 10)


def draw(size):
    c = Canvas(size, size, size / UNITS)
    small = size <= 24
    c.fill(rounded_box(2, 2, 62, 62, 11), vertical_gradient(TILE_TOP, TILE_BOTTOM, 2, 62))

    sheet = rounded_box(10, 9, 54, 55, 3)
    c.fill(sheet, SHEET)
    c.fill(intersect(sheet, rounded_box(10, 9, 54, 18, 0)), HEADER)
    rows = (18, 28.5, 39) if small else (18, 27, 36, 45)
    line = 1.6 if small else 1.1
    for y in rows:
        c.fill(intersect(sheet, rounded_box(10, y - line / 2, 54, y + line / 2, 0)), GRID)
    c.fill(intersect(sheet, rounded_box(22 - line / 2, 9, 22 + line / 2, 55, 0)), GRID)
    # File names in the second column, of different lengths, like a listing.
    if not small:
        for y, length in zip(rows, (24, 18, 27, 14)):
            c.fill(rounded_box(26, y + 3.2, 26 + length, y + 5.8, 1.3), TEXT)
            c.fill(rounded_box(13.5, y + 3.2, 18.5, y + 5.8, 1.3), GRID)

    # The folder in front, lower right.
    back = union(rounded_box(30, 36, 60, 60, 3), rounded_box(30, 32, 44, 40, 2.5))
    front = rounded_box(30, 40.5, 60, 60, 3)
    c.fill(lambda x, y: back(x - 0.8, y - 1.2), (0, 0, 0), opacity=0.25)  # shadow
    c.fill(back, FOLDER_EDGE)
    c.fill(subtract(back, lambda x, y: -(back(x, y) + 1.2)), FOLDER_BACK)
    c.fill(front, FOLDER_EDGE)
    c.fill(lambda x, y: front(x, y) + 1.2, vertical_gradient(FOLDER_FRONT_TOP, FOLDER_FRONT_BOTTOM,
                                                            40, 60))
    return c


if __name__ == "__main__":
    for size in SIZES:
        path = os.path.join(sys.argv[1], "quorvane-%d.png" % size)
        with open(path, "wb") as out:
            out.write(png_bytes(draw(size)))
