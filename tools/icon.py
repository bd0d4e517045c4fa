#!/usr/bin/env python3
"""Draws the setup program's icon: installers/app/embed/icon.png.

A 128 x 128 tile with rounded corners, filled with the product's gradient
(120 degrees: #3B82F6, #9B4DF0 at 52 %, #F97316), carrying a white "V" with
two dots above it, the diacritic that sets the alphabets apart.
Run once by hand; the build uses the committed PNG.

    python3 tools/icon.py [output]
"""
import math
import struct
import sys
import zlib

SIZE = 128
RADIUS = 28.0
SAMPLES = 4  # per axis: 16 samples a pixel smooth every edge
STOPS = [(0.0, (0x3B, 0x82, 0xF6)), (0.52, (0x9B, 0x4D, 0xF0)), (1.0, (0xF9, 0x73, 0x16))]


def gradient(x, y):
    """The colour of a CSS linear-gradient(120deg, ...) over the tile at (x, y)."""
    angle = math.radians(120)
    dx, dy = math.sin(angle), -math.cos(angle)  # CSS: 0deg points up, clockwise
    length = SIZE * (abs(dx) + abs(dy))
    t = ((x - SIZE / 2) * dx + (y - SIZE / 2) * dy) / length + 0.5
    t = min(1.0, max(0.0, t))
    for (t0, c0), (t1, c1) in zip(STOPS, STOPS[1:]):
        if t <= t1:
            f = (t - t0) / (t1 - t0)
            return tuple(a + (b - a) * f for a, b in zip(c0, c1))
    return STOPS[-1][1]


def inside_tile(x, y):
    """Within the square with rounded corners."""
    cx = min(max(x, RADIUS), SIZE - RADIUS)
    cy = min(max(y, RADIUS), SIZE - RADIUS)
    return (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS ** 2


def near_segment(x, y, a, b, r):
    """Within r of the segment from a to b (a stroke with round caps)."""
    (ax, ay), (bx, by) = a, b
    vx, vy = bx - ax, by - ay
    t = ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)
    t = min(1.0, max(0.0, t))
    px, py = ax + t * vx, ay + t * vy
    return (x - px) ** 2 + (y - py) ** 2 <= r * r


STROKE = 9.5
V_LEFT, V_BOTTOM, V_RIGHT = (38.0, 50.0), (64.0, 100.0), (90.0, 50.0)
DOTS = [(50.0, 31.0), (78.0, 31.0)]
DOT_RADIUS = 7.0


def in_glyph(x, y):
    if near_segment(x, y, V_LEFT, V_BOTTOM, STROKE) or near_segment(x, y, V_BOTTOM, V_RIGHT, STROKE):
        return True
    return any((x - dx) ** 2 + (y - dy) ** 2 <= DOT_RADIUS ** 2 for dx, dy in DOTS)


def pixel(px, py):
    """Premultiplied sums over the samples, then straight RGBA bytes."""
    r = g = b = a = 0.0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            if not inside_tile(x, y):
                continue
            colour = (255.0, 255.0, 255.0) if in_glyph(x, y) else gradient(x, y)
            r, g, b, a = r + colour[0], g + colour[1], b + colour[2], a + 1
    if a == 0:
        return (0, 0, 0, 0)
    return (round(r / a), round(g / a), round(b / a), round(255 * a / SAMPLES ** 2))


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "installers/app/embed/icon.png"
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    with open(out, "wb") as f:
        f.write(png(SIZE, SIZE, rows))


if __name__ == "__main__":
    main()
