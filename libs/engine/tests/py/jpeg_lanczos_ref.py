"""Pillow's decode of a JPEG, linearised (sRGB curve), taken to linear Rec. 2020 and resized
with a Lanczos-3 filter in numpy floats; compared with our picture.

Usage: jpeg_lanczos_ref.py JPEG WIDTH HEIGHT OURS.f32   Prints "psnr <dB>" over values clipped to 0..1.
"""
import sys

import numpy as np
from PIL import Image


def xyz(x, y):
    return np.array([x / y, 1.0, (1.0 - x - y) / y])


def to_xyz(prims, white):
    p = np.column_stack([xyz(*c) for c in prims])
    return p * np.linalg.solve(p, xyz(*white))


D65 = (0.3127, 0.3290)
SRGB = to_xyz([(0.64, 0.33), (0.30, 0.60), (0.15, 0.06)], D65)
REC2020 = to_xyz([(0.708, 0.292), (0.170, 0.797), (0.131, 0.046)], D65)
SRGB_TO_2020 = np.linalg.inv(REC2020) @ SRGB


def lanczos3(x):
    x = np.abs(x)
    out = np.where(x < 3, np.sinc(x) * np.sinc(x / 3), 0.0)
    return out


def weights(src, dst):
    scale = src / dst
    support = 3 * max(scale, 1.0)
    m = np.zeros((dst, src))
    for i in range(dst):
        centre = (i + 0.5) * scale - 0.5
        lo, hi = int(np.floor(centre - support)), int(np.ceil(centre + support))
        for j in range(max(lo, 0), min(hi, src - 1) + 1):
            m[i, j] = lanczos3((j - centre) / max(scale, 1.0))
        m[i] /= m[i].sum()
    return m


def main():
    path, w, h, ours = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    img = np.asarray(Image.open(path).convert('RGB'), dtype=np.float64) / 255.0
    lin = np.where(img <= 0.04045, img / 12.92, ((img + 0.055) / 1.055) ** 2.4)
    lin = lin @ SRGB_TO_2020.T
    wy, wx = weights(lin.shape[0], h), weights(lin.shape[1], w)
    ref = np.einsum('yi,ixc->yxc', wy, lin)
    ref = np.einsum('xj,yjc->yxc', wx, ref)
    got = np.fromfile(ours, dtype='<f4').reshape(h, w, 3)
    err = np.mean((np.clip(ref, 0, 1) - np.clip(got, 0, 1)) ** 2)
    print(f'psnr {10 * np.log10(1.0 / max(err, 1e-20)):.3f}')


main()
