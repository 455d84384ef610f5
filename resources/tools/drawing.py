"""Small vector drawing for the cursor and icon scripts: shapes as signed distance
functions, anti-aliased from the distance, painted into an RGBA canvas.

Only the standard library, so anyone can rebuild the pictures; the output is the same
bytes on every run.
"""
import math
import struct
import zlib


# Shapes: functions of a point (x, y) giving the signed distance to the outline in drawing
# units, negative inside.

def capsule(ax, ay, bx, by, r):
    def d(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy or 1.0)))
        return math.hypot(px - vx * t, py - vy * t) - r
    return d


def rounded_box(left, top, right, bottom, r):
    cx, cy = (left + right) / 2, (top + bottom) / 2
    hx, hy = (right - left) / 2 - r, (bottom - top) / 2 - r

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r
    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def intersect(*shapes):
    return lambda x, y: max(s(x, y) for s in shapes)


def subtract(shape, cut):
    return lambda x, y: max(shape(x, y), -cut(x, y))


def ring(shape, width):
    """The band of `width` just inside the outline of `shape`."""
    return lambda x, y: max(shape(x, y), -(shape(x, y) + width))


# Paints: a colour for a point, as (r, g, b) in 0..255.

def vertical_gradient(top, bottom, y0, y1):
    def paint(_x, y):
        t = max(0.0, min(1.0, (y - y0) / (y1 - y0)))
        return tuple(a + (b - a) * t for a, b in zip(top, bottom))
    return paint


class Canvas:
    """Straight-alpha RGBA pixels; `scale` is the pixels per drawing unit."""

    def __init__(self, width, height, scale=1.0):
        self.width, self.height, self.scale = width, height, scale
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def fill(self, shape, colour, opacity=1.0):
        paint = colour if callable(colour) else (lambda _x, _y: colour)
        for y in range(self.height):
            for x in range(self.width):
                # Distance at the pixel's centre, in pixels: half a pixel of soft edge.
                ux, uy = (x + 0.5) / self.scale, (y + 0.5) / self.scale
                cover = max(0.0, min(1.0, 0.5 - shape(ux, uy) * self.scale))
                if cover > 0:
                    self._over(x, y, paint(ux, uy), cover * opacity)

    def _over(self, x, y, rgb, alpha):
        p = self.pixels[y * self.width + x]
        out = alpha + p[3] * (1 - alpha)
        for i in range(3):
            p[i] = (rgb[i] * alpha + p[i] * p[3] * (1 - alpha)) / out
        p[3] = out

    def rgba(self, x, y):
        return tuple(round(max(0.0, min(255.0, v))) for v in self.pixels[y * self.width + x][:3]) + (
            round(self.pixels[y * self.width + x][3] * 255),)


def png_bytes(canvas):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))

    rows = bytearray()
    for y in range(canvas.height):
        rows.append(0)  # no filter
        for x in range(canvas.width):
            rows.extend(canvas.rgba(x, y))
    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))
