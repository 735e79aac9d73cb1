"""References for the fit measures.

  ranks FILE: each line a list of pairs "a b ..." of grey raw and preview values; prints per
    line scipy's Spearman correlation (average ranks; 0 where scipy has none) and the
    correlation of numpy's stable argsort positions (Sab / Saa).
  display FILE: the tone curve (4096 numbers), the chroma table (8), then one colour a line;
    prints each colour's display colour, then the clip share of the colours as float32 pixels
    plus one infinite pixel.
"""
import sys
import warnings

import numpy as np
from scipy import stats

f32 = np.float32


def luma(c):
    return 0.2627 * c[0] + 0.678 * c[1] + 0.0593 * c[2]


def ranks(path):
    for line in open(path):
        v = [float(x) for x in line.split()]
        a = np.array([luma((x, x, x)) for x in v[0::2]])
        b = np.array([luma((x, x, x)) for x in v[1::2]])
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            rho = stats.spearmanr(a, b).correlation
        rho = 0.0 if np.isnan(rho) else rho
        n = len(a)
        ra = np.empty(n)
        ra[np.argsort(a, kind="stable")] = np.arange(n)
        rb = np.empty(n)
        rb[np.argsort(b, kind="stable")] = np.arange(n)
        c = (n - 1) / 2
        saa = ((ra - c) ** 2).sum()
        pos = ((ra - c) * (rb - c)).sum() / saa if saa > 0 else 0.0
        print(repr(float(rho)), repr(float(pos)))


def display_luma(m, curve):
    if not m > 0:
        return f32(0)
    l = np.log2(f32(m / f32(0.18)))
    t = min(max(f32((l + f32(14)) / f32(24)), f32(0)), f32(1))
    p = f32(f32(4095) * t)
    i = min(int(np.floor(p)), 4094)
    v = f32(curve[i] + f32(p - f32(i)) * f32(curve[i + 1] - curve[i]))
    if l < f32(-14):
        v = f32(f32(v * m) / f32(1.0986329e-5))
    return v


def displayed(c, curve, chroma):
    c = [x if x > 0 else 0.0 for x in c]
    y = luma(c)
    if not y > 0:
        return (0.0, 0.0, 0.0)
    m = f32(y)
    v = f32(0) if m == 0 else display_luma(m, curve)
    if not np.isfinite(v):
        w = 1.0
    else:
        s = f32(f32(7) * min(max(v, f32(0)), f32(1)))
        j = min(int(np.floor(s)), 6)
        a, b = chroma[j], chroma[j + 1]
        w = float(a if a == b else f32(a + f32(s - f32(j)) * f32(b - a)))
    v = float(v)
    return tuple((x * v / y - v) * w + v for x in c)


def display(path):
    lines = open(path).read().split("\n")
    curve = np.array(lines[0].split(), dtype=f32)
    chroma = np.array(lines[1].split(), dtype=f32)
    colours = [tuple(float(x) for x in l.split()) for l in lines[2:] if l.strip()]
    for c in colours:
        print(" ".join(repr(float(x)) for x in displayed(c, curve, chroma)))
    pixels = [tuple(f32(x) for x in c) for c in colours] + [(f32(np.inf), f32(1), f32(1))]
    clipped = 0
    with np.errstate(all="ignore"):
        for p in pixels:
            if not all(np.isfinite(x) for x in p):
                continue
            q = [max(x, f32(0)) for x in p]
            y = f32(f32(f32(0.2627) * q[0] + f32(0.678) * q[1]) + f32(0.0593) * q[2])
            if display_luma(y, curve) >= f32(0.98):
                clipped += 1
    print(repr(clipped / max(len(pixels), 1)))


if __name__ == "__main__":
  with np.errstate(all="ignore"):
    {"ranks": ranks, "display": display}[sys.argv[1]](sys.argv[2])
