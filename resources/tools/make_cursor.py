#!/usr/bin/env python3
"""Draws the hand cursor: a white pointing hand with a dark outline, 32 x 32, hot spot at
the tip of the index finger, written as a .cur file (one 32-bit image with its AND mask).

Usage: make_cursor.py OUTPUT.CUR [PREVIEW.png]
"""
import struct
import sys

from drawing import Canvas, capsule, intersect, png_bytes, ring, rounded_box, union

SIZE = 32
HOT_SPOT = (11, 1)

OUTLINE = (24, 28, 36)
SKIN = (255, 255, 255)
SHADE = (200, 210, 224)


def draw():
    index = capsule(11.0, 3.6, 11.0, 17, 2.95)
    middle = capsule(16.9, 13.0, 16.9, 19, 2.9)
    ring_finger = capsule(22.5, 14.2, 22.5, 20, 2.7)
    little = capsule(27.4, 16.2, 27.4, 21, 2.4)
    thumb = capsule(4.3, 17.6, 9.0, 24.0, 2.8)
    palm = rounded_box(8.0, 15.5, 29.8, 30.8, 5.5)
    hand = union(index, middle, ring_finger, little, thumb, palm)

    def skin(x, y):
        # Lit from the upper left: white fading to a cool grey towards the lower right.
        t = max(0.0, min(1.0, (x + y - 30) / 24))
        return tuple(a + (b - a) * t for a, b in zip(SKIN, SHADE))

    c = Canvas(SIZE, SIZE)
    c.fill(lambda x, y: hand(x - 0.9, y - 0.9), (0, 0, 0), opacity=0.28)  # drop shadow
    c.fill(hand, skin)
    # Knuckle lines between the folded fingers, stopping where the palm begins.
    above_palm = rounded_box(0, 0, 32, 17.0, 0)
    for finger in (middle, ring_finger, little):
        c.fill(intersect(ring(finger, 0.8), above_palm), OUTLINE)
    c.fill(intersect(ring(index, 0.8), rounded_box(11, 0, 32, 17.5, 0)), OUTLINE)
    c.fill(ring(hand, 1.2), OUTLINE)
    return c


def cur_bytes(c):
    """A .cur with one 32 x 32 DIB: BGRA rows bottom-up, then the 1-bit AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    mask = bytearray()
    for y in reversed(range(SIZE)):
        bits = 0
        for x in range(SIZE):
            r, g, b, a = c.rgba(x, y)
            colour.extend((b, g, r, a) if a else (0, 0, 0, 0))
            bits = (bits << 1) | (0 if a else 1)  # 1: the screen shows through
        mask.extend(struct.pack(">I", bits))
    image = header + bytes(colour) + bytes(mask)
    directory = struct.pack("<HHH", 0, 2, 1)  # reserved, type 2 (cursor), one image
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, HOT_SPOT[0], HOT_SPOT[1], len(image),
                        6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    canvas = draw()
    with open(sys.argv[1], "wb") as out:
        out.write(cur_bytes(canvas))
    if len(sys.argv) > 2:
        with open(sys.argv[2], "wb") as out:
            out.write(png_bytes(canvas))
