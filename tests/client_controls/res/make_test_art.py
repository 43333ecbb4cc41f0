#!/usr/bin/env python3
"""Draws the test toolbar strip: three 16 x 15 menu images on the button face."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../resources/controls"))
import make_art as art  # noqa: E402

FACE = (240, 240, 240, 255)
shapes = [
    (art.box(3, 2, 13, 13), (0, 160, 60, 255)),
    (art.disc(8, 7.5, 5.5), (30, 90, 220, 255)),
    (lambda x, y: y >= 2 and y <= 13 and abs(x - 8) <= (y - 2) * 0.55, (220, 40, 40, 255)),
]
layers = [(lambda x, y, i=i, f=f: 16 * i <= x < 16 * (i + 1) and f(x - 16 * i, y), c) for i, (f, c) in enumerate(shapes)]
art.write_png(os.path.join(os.path.dirname(os.path.abspath(__file__)), "toolbar_500.png"), 48, 15,
              art.render(48, 15, layers, FACE))
