"""numpy reference for white-balance estimation.

Input: one "key values..." line per item:
  raw PATH          little-endian u16 samples
  rgb PATH          interleaved RGB8 preview (may be empty)
  area stride left top width height white
  preview w h
  cfa pw ph c0 c1 ...
  black repeat_cols repeat_rows v0 v1 ...
  delta_h d0 d1 ...   (may be empty)
  delta_v d0 d1 ...   (may be empty)
Output:
  grey FOUND GAIN_R GAIN_B
  rgb FOUND GAIN_R GAIN_B COUNTED
"""
import sys

import numpy as np

MAX_CELLS = 2097152


def read(path):
    items = {}
    for line in open(path):
        parts = line.split()
        if parts:
            items[parts[0]] = parts[1:]
    return items


def gains(r, b):
    ok = lambda g: np.isfinite(g) and 0.1 <= g <= 10.0
    if ok(r) and ok(b):
        return 1, np.float32(r), np.float32(b)
    return 0, 0.0, 0.0


def main():
    it = read(sys.argv[1])
    raw = np.fromfile(it["raw"][0], dtype="<u2").astype(np.float64)
    stride, left, top, width, height = (int(v) for v in it["area"][:5])
    white = np.float32(it["area"][5])
    pw, ph = int(it["cfa"][0]), int(it["cfa"][1])
    pattern = np.array([int(v) for v in it["cfa"][2:]]).reshape(ph, pw)
    bc, br = int(it["black"][0]), int(it["black"][1])
    bvals = np.array([float(v) for v in it["black"][2:]], dtype=np.float32).reshape(br, bc)
    dh = np.array([float(v) for v in it.get("delta_h", [])], dtype=np.float32)
    dv = np.array([float(v) for v in it.get("delta_v", [])], dtype=np.float32)

    cols = min(stride, left + width) - left
    ys = np.arange(top, top + height)
    xs = np.arange(left, left + cols)
    Y, X = np.meshgrid(ys, xs, indexing="ij")
    R, C = Y - top, X - left
    samples = raw[(Y * stride + X)]
    colour = pattern[Y % ph, X % pw]
    black = bvals[R % br, C % bc].astype(np.float32)
    if dh.size:
        black = black + np.where(C < dh.size, dh[np.minimum(C, dh.size - 1)], 0).astype(np.float32)
    if dv.size:
        black = black + np.where(R < dv.size, dv[np.minimum(R, dv.size - 1)], 0).astype(np.float32)
    black = black.astype(np.float64)
    clip = np.float32(0.98) * white
    clipped = samples.astype(np.float32) >= clip

    # grey world
    keep = ~clipped
    means = []
    for k in range(3):
        sel = keep & (colour == k)
        n = sel.sum()
        means.append(np.maximum(samples[sel] - black[sel], 0).sum() / n if n else 0.0)
    if all(m > 0 for m in means):
        print("grey %d %.9g %.9g" % gains(means[1] / means[0], means[1] / means[2]))
    else:
        print("grey 0 0 0")

    # neutral preview pixels
    w, h = int(it["preview"][0]), int(it["preview"][1])
    rgb = np.fromfile(it["rgb"][0], dtype=np.uint8).reshape(h, w, 3).astype(int)
    group = 1
    while (-(-w // group)) * (-(-h // group)) > MAX_CELLS:
        group += 1
    cw, ch = -(-w // group), -(-h // group)
    across = (C * w) // width // group
    down = (R * h) // height // group
    cell = down * cw + across
    sums = np.zeros((3, ch * cw))
    counts = np.zeros((3, ch * cw))
    for k in range(3):
        sel = colour == k
        np.add.at(sums[k], cell[sel], samples[sel] - black[sel])
        np.add.at(counts[k], cell[sel], 1)
    cell_clipped = np.zeros(ch * cw, dtype=bool)
    cell_clipped[cell[clipped]] = True
    with np.errstate(divide="ignore", invalid="ignore"):
        mean = np.where(counts > 0, sums / np.maximum(counts, 1), 0.0)
    mx, mn = rgb.max(axis=2), rgb.min(axis=2)
    py, px = np.mgrid[0:h, 0:w]
    pcell = (py // group) * cw + (px // group)
    ok = (mx - mn <= 11) & (mx <= 240) & (mn >= 30)
    ok &= ~cell_clipped[pcell]
    ok &= (mean[0][pcell] > 1) & (mean[1][pcell] > 1) & (mean[2][pcell] > 1)
    sel = pcell[ok]
    if sel.size < 64:
        print("rgb 0 0 0 %d" % sel.size)
        return
    gr = np.sort(mean[1][sel] / mean[0][sel])[sel.size // 2]
    gb = np.sort(mean[1][sel] / mean[2][sel])[sel.size // 2]
    found, r, b = gains(gr, gb)
    print("rgb %d %.9g %.9g %d" % (found, r, b, sel.size))


main()
