"""Reference tone knots from numpy sorts.

  knots MODE FILE: MODE "quantile" or "conditional"; FILE holds one "x y" pair a line; prints the
    32 knots as "x y" (float32 values) before the span test and CameraTone's own checks.
"""
import sys

import numpy as np

f32 = np.float32


def pool(ys):
    stack = []
    for y in ys:
        stack.append([f32(y), f32(1), 1])
        while len(stack) >= 2 and stack[-2][0] > stack[-1][0]:
            v2, w2, c2 = stack.pop()
            v1, w1, c1 = stack[-1]
            w = f32(w1 + w2)
            stack[-1] = [f32(f32(f32(v1 * w1) + f32(v2 * w2)) / w), w, c1 + c2]
    out = []
    for v, _, c in stack:
        out += [v] * c
    return out


def knots(mode, path):
    xy = np.loadtxt(path, ndmin=2)
    x, y = xy[:, 0], xy[:, 1]
    n = len(x)
    kx, ky = [], []
    if mode == "quantile":
        sx, sy = np.sort(x, kind="stable"), np.sort(y, kind="stable")
        for k in range(32):
            lo, hi = k * n // 32, (k + 1) * n // 32
            m = lo + (hi - lo) // 2
            kx.append(f32(sx[m]))
            ky.append(f32(sy[m]))
    else:
        order = np.argsort(x, kind="stable")
        x, y = x[order], y[order]
        for k in range(32):
            lo, hi = k * n // 32, (k + 1) * n // 32
            m = (hi - lo) // 2
            kx.append(f32(np.sort(x[lo:hi])[m]))
            ky.append(f32(np.sort(y[lo:hi])[m]))
        ky = pool(ky)
    for a, b in zip(kx, ky):
        print(repr(float(a)), repr(float(b)))


knots(sys.argv[1], sys.argv[2])
