"""Sensor-dust finding written out in numpy, step by step, beside the finder of the pipeline.

  find RGBA W H SENSITIVITY   reads W × H pixels of 8-bit RGBA (rows from the top) from the
                              file RGBA and prints one line "spot x y radius strength" for each
                              speck, strongest first, at most 60; then "pixels N" (the dust
                              pixels of step 3) and "regions N" (the regions grown from them)

The blur is three box passes a direction with clamped edges, as the raster library has it, in
64-bit floats, so values right at a threshold may fall the other way.
"""
import math
import sys

import numpy as np


def box_radii(sigma):
    a = 12.0 * sigma * sigma
    f = int(math.floor(math.sqrt(a / 3.0 + 1.0)))
    e = f if f % 2 == 0 else f + 1
    wl, wu = e - 1, e + 1
    m = (a - 3.0 * wl * wl - 12.0 * wl - 9.0) / (-4.0 * wl - 4.0)
    m = int(math.floor(m + 0.5)) if m >= 0 else -int(math.floor(-m + 0.5))
    return [((wl if m > i else wu) - 1) // 2 for i in range(3)]


def box(plane, r, axis):
    n = plane.shape[axis]
    idx = np.clip(np.arange(-r - 1, n + r), 0, n - 1)
    padded = np.take(plane, idx, axis=axis)
    c = np.cumsum(padded, axis=axis)
    hi = np.take(c, np.arange(2 * r + 1, n + 2 * r + 1), axis=axis)
    lo = np.take(c, np.arange(0, n), axis=axis)
    return (hi - lo) / (2 * r + 1)


def gaussian(plane, sigma):
    if not sigma > 0.3:
        return plane.copy()
    s = min(sigma, max(2.0 * max(plane.shape), 1.0), 65536.0)
    out = plane
    for axis in (1, 0):
        for r in box_radii(s):
            if r > 0:
                out = box(out, r, axis)
    return out


def find(path, w, h, sensitivity):
    rgba = np.fromfile(path, dtype=np.uint8).reshape(h, w, 4).astype(np.float64)
    if w < 32 or h < 32:
        print("pixels 0\nregions 0")
        return
    L = max(w, h)
    p = (0.2126 * rgba[:, :, 0] + 0.7152 * rgba[:, :, 1] + 0.0722 * rgba[:, :, 2]) / 255.0
    b1 = gaussian(p, max(0.012 * L, 2.0))
    b2 = gaussian(np.abs(p - b1), max(0.02 * L, 3.0))
    v = np.maximum(b1 - p, 0.0)
    s = min(max(sensitivity / 100.0, 0.0), 1.0)
    vt = 0.03 - 0.022 * s
    dust = (v > vt) & (v > 3.0 * b2) & (p > 0.08)
    rmin, rmax = 0.0015 * L, 0.02 * L
    amax = int(4.0 * (0.02 * L) ** 2)

    flat_dust = dust.ravel()
    flat_v = v.ravel()
    visited = np.zeros(w * h, dtype=bool)
    specks = []
    regions = 0
    for seed in np.flatnonzero(flat_dust):
        seed = int(seed)
        if visited[seed]:
            continue
        regions += 1
        visited[seed] = True
        stack = [seed]
        count, sx, sy, peak, stopped = 0, 0.0, 0.0, 0.0, False
        x0 = x1 = seed % w
        y0 = y1 = seed // w
        while stack:
            i = stack.pop()
            x, y = i % w, i // w
            count += 1
            sx += x
            sy += y
            x0, x1, y0, y1 = min(x0, x), max(x1, x), min(y0, y), max(y1, y)
            peak = max(peak, flat_v[i])
            if count > amax:
                stopped = True
                break
            for n, ok in ((i - 1, x > 0), (i + 1, x + 1 < w), (i - w, y > 0), (i + w, y + 1 < h)):
                if ok and not visited[n] and flat_dust[n]:
                    visited[n] = True
                    stack.append(n)
        bw, bh = x1 - x0 + 1, y1 - y0 + 1
        r = max(bw, bh) / 2.0
        if stopped or max(bw, bh) / min(bw, bh) > 1.8 or r < rmin or r > rmax or count < 0.45 * bw * bh:
            continue
        specks.append(((sx / count + 0.5) / w, (sy / count + 0.5) / h, 1.6 * r / L, peak))
    specks.sort(key=lambda k: -k[3])
    for x, y, radius, strength in specks[:60]:
        print(f"spot {x:.6f} {y:.6f} {radius:.6f} {strength:.6f}")
    print(f"pixels {int(dust.sum())}")
    print(f"regions {regions}")


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "find":
        find(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]))
    else:
        sys.exit(__doc__)
