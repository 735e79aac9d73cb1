"""References for the colour fits, straight from their formulas (no binning, no shortcuts).

  matrix FILE: pairs "r0 r1 r2 p0 p1 p2" a line; prints the 9 entries of the ridge solution of
    the luma-normalised normal equations (numpy.linalg.solve).
  huesat FILE: first line the 9 entries of the look matrix, second the 9 of the table-space
    matrix, then pairs; prints the 1,800 table entries (hue shift, saturation scale) a line.
  chroma FILE: the tone curve (4096), the chroma table (8), the 9 matrix entries, then pairs
    (no hue/saturation table); prints the 8 gains.
"""
import sys

import numpy as np

from camera_measures_ref import displayed, f32

W = np.array([0.2627, 0.678, 0.0593])


def read(path, head):
    lines = [l for l in open(path).read().split("\n") if l.strip()]
    heads = [np.array(lines[i].split(), dtype=float) for i in range(head)]
    pairs = np.array([[float(x) for x in l.split()] for l in lines[head:]])
    return heads, pairs[:, :3], pairs[:, 3:]


def fitted(n):
    return np.arange(n) % 3 != 0


def matrix(path):
    _, raw, pre = read(path, 0)
    keep = fitted(len(raw))
    raw, pre = raw[keep], pre[keep]
    yr, yp = raw @ W, pre @ W
    ok = (yr > 0) & (yp > 0)
    r, t = raw[ok] / yr[ok, None], pre[ok] / yp[ok, None]
    s = r.T @ r
    tt = t.T @ r
    lam = 1e-4 * np.trace(s)
    m = np.linalg.solve((s + lam * np.eye(3)).T, (tt + lam * np.eye(3)).T).T
    print(" ".join(repr(float(x)) for x in m.ravel()))


def hsv(c):
    mx, mn = c.max(), c.min()
    d = mx - mn
    if d <= 0:
        return 0.0, 0.0, mx
    if mx == c[0]:
        sec = ((c[1] - c[2]) / d) % 6.0
    elif mx == c[1]:
        sec = (c[2] - c[0]) / d + 2
    else:
        sec = (c[0] - c[1]) / d + 4
    return sec * 60.0, d / mx, mx


def srgb(x):
    x = f32(x)
    if x > f32(0.0031308):
        return float(f32(f32(1.055) * f32(np.power(x, f32(0.41666666))) - f32(0.055)))
    return float(f32(f32(12.92) * x))


def huesat(path):
    (mat, fwd), raw, pre = read(path, 2)
    mat, fwd = mat.reshape(3, 3), fwd.reshape(3, 3)
    samples = []
    for i in range(len(raw)):
        if i % 3 == 0:
            continue
        c, p = fwd @ (mat @ raw[i]), fwd @ pre[i]
        if not (np.isfinite(c).all() and c.max() > 0 and np.isfinite(p).all() and p.max() > 0):
            continue
        if p.max() - p.min() <= 0:
            continue
        h, s, v = hsv(c)
        ph, ps, _ = hsv(p)
        if s < 0.08 or ps < 0.02:
            continue
        dh = np.clip((ph - h + 180) % 360 - 180, -30, 30)
        ls = np.clip(np.log(ps / s), -0.7, 0.7)
        samples.append((h, min(s, 1.0), srgb(min(v, 1.0)), dh, ls))
    x = np.array(samples)
    for a in range(1800):
        s, h, v = a % 5, (a // 5) % 72, a // 360
        if s == 0:
            print("0 1")
            continue
        d = (x[:, 0] - 5 * h + 180) % 360 - 180
        k = np.exp(-0.5 * ((d / 2.5) ** 2 + ((x[:, 1] - s / 4) / 0.15) ** 2 + ((x[:, 2] - v / 4) / 0.12) ** 2))
        w = np.where(np.abs(d) <= 10, x[:, 1] * k, 0.0)
        sw = w.sum()
        if sw > 0:
            print(repr(float(f32((w * x[:, 3]).sum() / (sw + 5)))), repr(float(f32(np.exp((w * x[:, 4]).sum() / (sw + 5))))))
        else:
            print("0 1")


def chroma(path):
    lines = [l for l in open(path).read().split("\n") if l.strip()]
    curve = np.array(lines[0].split(), dtype=f32)
    table = np.array(lines[1].split(), dtype=f32)
    mat = np.array(lines[2].split(), dtype=float).reshape(3, 3)
    pairs = np.array([[float(x) for x in l.split()] for l in lines[3:]])
    ys, ms, qs = [], [], []
    for i, row in enumerate(pairs):
        if i % 3 == 0:
            continue
        c = np.array(displayed(tuple(mat @ row[:3]), curve, table))
        y = c @ W
        if not y > 0:
            continue
        m = np.linalg.norm(c / y - 1)
        if not m > 0.05:
            continue
        yp = row[3:] @ W
        if not yp > 0:
            continue
        mp = np.linalg.norm(row[3:] / yp - 1)
        ys.append(y)
        ms.append(m)
        qs.append(np.clip(np.log(max(mp, 0.001) / m), np.log(0.05), np.log(2.5)))
    y, m, q = np.array(ys), np.array(ms), np.array(qs)
    gains = []
    for k in range(8):
        kk = np.exp(-0.5 * ((y - k / 7) / 0.08) ** 2)
        gains.append(float(f32(np.exp((m * kk * q).sum() / ((m * kk).sum() + 2)))))
    print(" ".join(repr(g) for g in gains))


with np.errstate(all="ignore"):
    {"matrix": matrix, "huesat": huesat, "chroma": chroma}[sys.argv[1]](sys.argv[2])
