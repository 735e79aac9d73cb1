"""A drawn rating star against its polygon. Usage: star_area_ref.py PNG LEFT TOP SIZE
The slide is black with one white star of square side SIZE whose square starts at
(LEFT, TOP). Prints the shoelace area of the star's ten vertices and the coverage the picture
holds (red channel / 255 summed); exits non-zero when they differ by more than 1 %."""
import sys

import numpy as np
from PIL import Image

path, left, top, s = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
R = s / 2
inner = 0.382 * R
cx = left + R
cy = top + R + (1 - np.cos(np.radians(36))) * R / 2
theta = np.radians(90 + 36 * np.arange(10))
d = np.where(np.arange(10) % 2 == 0, R, inner)
xs, ys = cx + d * np.cos(theta), cy - d * np.sin(theta)
area = 0.5 * abs(np.dot(xs, np.roll(ys, -1)) - np.dot(ys, np.roll(xs, -1)))
img = np.asarray(Image.open(path).convert("RGB")).astype(np.float64)
covered = img[:, :, 0].sum() / 255
print("area %.3f coverage %.3f" % (area, covered))
if abs(covered - area) > 0.01 * area:
    sys.exit("coverage %.3f is not the polygon's area %.3f" % (covered, area))
# Nothing outside the star's square and its one-pixel margin.
ys_on, xs_on = np.nonzero(img[:, :, 0] > 0)
if xs_on.min() < np.floor(left) or xs_on.max() > np.floor(left) + np.ceil(s) + 1 or ys_on.min() < np.floor(top):
    sys.exit("coverage outside the star's square")
