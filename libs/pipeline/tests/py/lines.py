# Straight lines at known angles, drawn by Pillow on a noisy grey background.
# Writes the picture as little-endian float32 rows (0..1) to argv[1] and prints
# "size w h" and one "lineN x0 y0 x1 y1" per line, in continuous pixel coordinates
# (pixel (i, j) covers [i, i + 1) × [j, j + 1)).
#
# The lines are drawn four times larger and box-filtered down, so that their edges are
# smooth and their ends lie where they are said to (Pillow rounds the corners of a wide
# line to whole pixels of the picture it draws on, and puts pixel centres at whole numbers).
import math
import sys

import numpy as np
from PIL import Image, ImageDraw

W, H = 800, 600
S = 4
big = Image.new("L", (W * S, H * S), 70)
draw = ImageDraw.Draw(big)
def on_big(p):
    return (p[0] * S - 0.5, p[1] * S - 0.5)

# (centre x, centre y, angle in degrees, length); far enough apart not to touch.
LINES = [
    (150, 110, 0.0, 220),
    (560, 90, 7.5, 260),
    (140, 300, 33.0, 200),
    (420, 300, 61.0, 220),
    (660, 330, 90.0, 240),
    (230, 500, 118.0, 170),
    (520, 510, 163.0, 240),
]
ends = []
for cx, cy, deg, length in LINES:
    a = math.radians(deg)
    dx, dy = math.cos(a) * length / 2, math.sin(a) * length / 2
    p0, p1 = (cx - dx, cy - dy), (cx + dx, cy + dy)
    draw.line([on_big(p0), on_big(p1)], fill=160, width=3 * S)
    ends.append((*p0, *p1))
img = big.resize((W, H), Image.BOX)

rng = np.random.default_rng(7)
pixels = np.asarray(img, dtype=np.float64) / 255.0 + rng.normal(0.0, 0.01, (H, W))
pixels.astype("<f4").tofile(sys.argv[1])
print("size", W, H)
for i, e in enumerate(ends):
    print("line%d" % i, *("%.6f" % v for v in e))
