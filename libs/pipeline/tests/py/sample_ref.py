# Where each output pixel centre of a render lands in the oriented source, computed with
# OpenCV's cv2.perspectiveTransform (float64) through a composite matrix built here from the
# geometry frame's description: flips in output space, the crop rectangle scaled onto the
# picture, the straighten rotation about the picture's centre by −angle, and (optionally)
# the inverse perspective taken in centred units (long side −1..1).
# argv: W H out_w out_h x0 y0 x1 y1 angle flip_h flip_v [m00 … m22 of the inverse perspective]
# Prints "pos x y x y …" for the pixels row by row.
import math
import sys

import cv2
import numpy as np

a = [float(v) for v in sys.argv[1:]]
W, H, ow, oh, x0, y0, x1, y1, angle, flip_h, flip_v = a[:11]

flip = np.array([[-1.0 if flip_h else 1.0, 0, ow if flip_h else 0],
                 [0, -1.0 if flip_v else 1.0, oh if flip_v else 0],
                 [0, 0, 1]])
crop = np.array([[W * (x1 - x0) / ow, 0, W * x0], [0, H * (y1 - y0) / oh, H * y0], [0, 0, 1]])
t = -angle * math.pi / 180
c, s = math.cos(t), math.sin(t)
centre = np.array([[1, 0, W / 2], [0, 1, H / 2], [0, 0, 1]])
turn = centre @ np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]]) @ np.linalg.inv(centre)
m = turn @ crop @ flip
if len(a) > 11:
    r = max(W, H) / 2
    to_pixels = np.array([[r, 0, W / 2], [0, r, H / 2], [0, 0, 1]])
    m = to_pixels @ np.array(a[11:20]).reshape(3, 3) @ np.linalg.inv(to_pixels) @ m

xs, ys = np.meshgrid(np.arange(int(ow)) + 0.5, np.arange(int(oh)) + 0.5)
pts = np.stack([xs.ravel(), ys.ravel()], axis=1).reshape(-1, 1, 2).astype(np.float64)
out = cv2.perspectiveTransform(pts, m).reshape(-1)
print("pos", " ".join("%.9f" % v for v in out))
