"""8-bit sRGB colours in the print page encoding, from the published primaries.

Reads lines "r g b" on stdin; prints "r g b R G B" with the 16-bit page values: sRGB decoded,
taken to XYZ and from there to Rec. 2020 (both D65, so the Bradford step between the white
points is the identity, computed all the same), clamped, Rec. 709 curve, x 65535 rounded.
"""
import sys

import numpy as np


def rgb_to_xyz(primaries, white):
    xy = np.array(primaries, dtype=np.float64)
    xyz = np.stack([xy[:, 0] / xy[:, 1], np.ones(3), (1 - xy[:, 0] - xy[:, 1]) / xy[:, 1]], axis=0)
    w = np.array([white[0] / white[1], 1.0, (1 - white[0] - white[1]) / white[1]])
    s = np.linalg.solve(xyz, w)
    return xyz * s


BRADFORD = np.array([[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367], [0.0389, -0.0685, 1.0296]])


def adapt(src_white, dst_white):
    def xyz(w):
        return np.array([w[0] / w[1], 1.0, (1 - w[0] - w[1]) / w[1]])
    s = BRADFORD @ xyz(src_white)
    d = BRADFORD @ xyz(dst_white)
    return np.linalg.inv(BRADFORD) @ np.diag(d / s) @ BRADFORD


D65 = (0.3127, 0.3290)
SRGB = rgb_to_xyz([(0.64, 0.33), (0.30, 0.60), (0.15, 0.06)], D65)
REC2020 = rgb_to_xyz([(0.708, 0.292), (0.170, 0.797), (0.131, 0.046)], D65)
M = np.linalg.inv(REC2020) @ adapt(D65, D65) @ SRGB

for line in sys.stdin:
    if not line.strip():
        continue
    rgb = np.array([int(v) for v in line.split()], dtype=np.float64)
    c = rgb / 255.0
    lin = np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
    v = np.clip(M @ lin, 0.0, 1.0)
    e = np.where(v < 0.018, 4.5 * v, 1.099 * v ** 0.45 - 0.099)
    codes = np.clip(np.floor(e * 65535 + 0.5), 0, 65535).astype(int)
    print(' '.join(str(int(x)) for x in list(rgb.astype(int)) + list(codes)))
