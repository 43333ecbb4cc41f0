#!/usr/bin/env python3
"""Draws the drawn controls' pictures (our own art) as PNG files in this folder.

Shapes are sampled 4 x 4 times a pixel for smooth edges. Run again after a change:
    python3 make_art.py
"""
import math
import os
import struct
import sys
import zlib

SS = 4  # samples a side per pixel


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def render(width, height, layers, background=(0, 0, 0, 0)):
    """layers: list of (inside(x, y) -> bool, (r, g, b, a)), painted in order."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    x = px + (sx + 0.5) / SS
                    y = py + (sy + 0.5) / SS
                    colour = background
                    for inside, c in layers:
                        if inside(x, y):
                            colour = c
                    a = colour[3] / 255.0
                    for k in range(3):
                        acc[k] += colour[k] * a
                    acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [min(255, round(acc[k] / acc[3])) for k in range(3)]
            else:
                rgb = [0, 0, 0]
            row.append((rgb[0], rgb[1], rgb[2], round(alpha * 255)))
        rows.append(row)
    return rows


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def box(l, t, r, b):
    return lambda x, y: l <= x < r and t <= y < b


def stroke(x0, y0, x1, y1, half):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        ex, ey = x0 + t * dx - x, y0 + t * dy - y
        return ex * ex + ey * ey <= half * half

    return inside


def cross(w, h, half):
    cx, cy, s = w / 2, h / 2, 4.5
    a = stroke(cx - s, cy - s, cx + s, cy + s, half)
    b = stroke(cx - s, cy + s, cx + s, cy - s, half)
    return lambda x, y: a(x, y) or b(x, y)


def person(cx):
    head = disc(cx, 5.0, 3.0)
    body = lambda x, y: y >= 9.0 and (x - cx) ** 2 / 36.0 + (y - 16.0) ** 2 / 49.0 <= 1.0
    return lambda x, y: head(x, y) or body(x, y)


WHITE = (255, 255, 255, 255)
THEME = (36, 146, 255, 255)

PICTURES = {
    # Notice picture: an exclamation mark in an orange disc, 48 x 48.
    "exclamation_155.png": (48, 48, [(disc(24, 24, 22.5), (255, 146, 36, 255)),
                                     (box(21.5, 10, 26.5, 30), WHITE), (disc(24, 36.5, 3.2), WHITE)]),
    # Radio pictures, 13 x 13: chosen (a ring with a dot) and not chosen (a ring).
    "radio_on_229.png": (13, 13, [(disc(6.5, 6.5, 6.3), WHITE), (ring(6.5, 6.5, 6.3, 5.0), THEME),
                                  (disc(6.5, 6.5, 3.0), THEME)]),
    "radio_off_230.png": (13, 13, [(disc(6.5, 6.5, 6.3), WHITE), (ring(6.5, 6.5, 6.3, 5.0), (153, 153, 153, 255))]),
    # Close buttons of the windows, 19 x 27: normal, pressed and hover.
    "close_167.png": (19, 27, [(cross(19, 27, 1.0), (102, 102, 102, 255))], WHITE),
    "close_161.png": (19, 27, [(box(0, 0, 19, 27), (176, 28, 28, 255)), (cross(19, 27, 1.0), WHITE)], WHITE),
    "close_163.png": (19, 27, [(box(0, 0, 19, 27), (232, 17, 35, 255)), (cross(19, 27, 1.0), WHITE)], WHITE),
    # User icons, 16 x 16, one colour a user.
    "user1_242.png": (16, 16, [(person(8), (36, 146, 255, 255))]),
    "user2_311.png": (16, 16, [(person(8), (0, 204, 102, 255))]),
    "user3_335.png": (16, 16, [(person(8), (255, 146, 36, 255))]),
    "user4_336.png": (16, 16, [(person(8), (200, 80, 160, 255))]),
}


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    only = set(sys.argv[1:])
    for name, spec in PICTURES.items():
        if only and name not in only:
            continue
        w, h, layers = spec[0], spec[1], spec[2]
        background = spec[3] if len(spec) > 3 else (0, 0, 0, 0)
        write_png(os.path.join(folder, name), w, h, render(w, h, layers, background))


if __name__ == "__main__":
    main()
