"""A 16-bit RGB image resampled as print composition does, transcribed in numpy.

Arguments: source file, W, H, w, h, output file. The files hold W x H x 3 (and w x h x 3)
little-endian unsigned 16-bit values. Weights per axis: an area average when shrinking, a
bilinear interpolation with aligned pixel centres otherwise; each pass sums weight x value in
float32 in tap order, rounds halves away from zero and clamps to 0..65535.
"""
import math
import sys

import numpy as np


def axis_weights(n, m):
    table = []
    if m < n:
        s = n / m
        for i in range(m):
            lo, hi = i * s, (i + 1) * s
            taps = []
            for k in range(math.floor(lo), min(n, math.ceil(hi))):
                overlap = min(hi, k + 1) - max(lo, k)
                if overlap > 0:
                    taps.append((k, np.float32(overlap / s)))
            table.append(taps)
        return table
    for i in range(m):
        c = (i + 0.5) * n / m - 0.5
        f = math.floor(c)
        t = np.float32(c - f)
        table.append([(min(max(f, 0), n - 1), np.float32(1) - t), (min(max(f + 1, 0), n - 1), t)])
    return table


def store(sums):
    r = np.trunc(sums.astype(np.float64) + np.copysign(0.5, sums.astype(np.float64)))
    return np.clip(r, 0, 65535).astype(np.uint16)


def pass_along(img, table, axis):
    # img is float32-convertible; the sum over taps along `axis`, in tap order.
    out_len = len(table)
    shape = list(img.shape)
    shape[axis] = out_len
    acc = np.zeros(shape, dtype=np.float32)
    src = img.astype(np.float32)
    for i, taps in enumerate(table):
        s = np.zeros(np.take(src, 0, axis=axis).shape, dtype=np.float32)
        for k, wgt in taps:
            s = (s + np.float32(wgt) * np.take(src, k, axis=axis)).astype(np.float32)
        if axis == 1:
            acc[:, i, :] = s
        else:
            acc[i, :, :] = s
    return store(acc)


def main():
    src, W, H, w, h, dst = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6]
    img = np.fromfile(src, dtype='<u2').reshape(H, W, 3)
    across = pass_along(img, axis_weights(W, w), 1)
    out = pass_along(across, axis_weights(H, h), 0)
    out.astype('<u2').tofile(dst)


main()
