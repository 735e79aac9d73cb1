"""numpy reference for developed semantic masks.

Input lines:
  mask W H s0 s1 ...          16-bit samples, row-major
  sub TOP LEFT FULLW FULLH    (optional)
  frame DW DH
  crop X Y W H
Output:
  size OW OH
  bytes b0 b1 ...
"""
import sys

import numpy as np


def round_away(p):
    r = np.trunc(p)
    return r + (np.abs(p - r) >= 0.5) * np.sign(p)


def main():
    it = {}
    for line in open(sys.argv[1]):
        parts = line.split()
        if parts:
            it[parts[0]] = [int(v) for v in parts[1:]]
    w, h = it["mask"][:2]
    m = np.array(it["mask"][2:], dtype=np.float32).reshape(h, w) / np.float32(65535)
    top, left, fw, fh = it["sub"] if "sub" in it else (0, 0, w, h)
    dw, dh = it["frame"]
    cx, cy, cw, ch = it["crop"]
    cx, cy = min(cx, dw), min(cy, dh)
    cw, ch = min(cw, dw - cx), min(ch, dh - cy)
    sx, sy = fw / dw, fh / dh

    def side(s, c, full, n):
        v = int(round_away(np.float64(s * c)))
        return 1 if v == 0 else min(v, max(full, n))

    ow, oh = side(sx, cw, fw, w), side(sy, ch, fh, h)
    stepx, stepy = cw / ow, ch / oh
    i = np.arange(ow, dtype=np.float64)
    j = np.arange(oh, dtype=np.float64)
    x = sx * (cx + (i + 0.5) * stepx) - left
    y = sy * (cy + (j + 0.5) * stepy) - top
    X, Y = np.meshgrid(x, y)
    inside = (X >= 0) & (Y >= 0) & (X <= w) & (Y <= h)
    fx, fy = np.maximum(X - 0.5, 0), np.maximum(Y - 0.5, 0)
    flx, fly = np.floor(fx), np.floor(fy)
    c0 = np.minimum(flx, w - 1).astype(int)
    c1 = np.minimum(flx + 1, w - 1).astype(int)
    r0 = np.minimum(fly, h - 1).astype(int)
    r1 = np.minimum(fly + 1, h - 1).astype(int)
    tx, ty = (fx - flx).astype(np.float32), (fy - fly).astype(np.float32)
    tl, tr, bl, br = m[r0, c0], m[r0, c1], m[r1, c0], m[r1, c1]
    topv = tl + (tr - tl) * tx
    bottom = bl + (br - bl) * tx
    v = np.where(inside, topv + (bottom - topv) * ty, np.float32(0)).astype(np.float32)
    p = v * np.float32(255)
    b = np.where(p > 0, np.minimum(round_away(p), 255), 0).astype(int)
    print("size %d %d" % (ow, oh))
    print("bytes " + " ".join(str(int(q)) for q in b.ravel()))


main()
