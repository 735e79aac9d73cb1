"""References for the panorama's finishing steps, writing raw float32 files into the given folder.

  warp FOLDER      a synthetic coverage (cosine top and bottom edges, ragged sides) and a smooth
                   panorama; the boundary warp at several strengths in float64. Prints
                   "size W H" and "warp NAME STRENGTH" per result (NAME.pano, NAME.cov).
  crop FOLDER      random masks up to 40 x 40 (ID.cov) and the largest valid rectangle by brute
                   force over every rectangle; prints "crop ID W H X Y RW RH" or "crop ID W H none".
"""
import sys

import numpy as np


def edges(cov, axis):
    """Start and end per line; axis 'columns' (lines are columns) or 'rows'."""
    lines = cov.T if axis == 'columns' else cov
    n, length = lines.shape
    start = np.full(n, np.nan)
    end = np.full(n, np.nan)
    for k in range(n):
        idx = np.nonzero(lines[k] >= 0.5)[0]
        if idx.size:
            start[k], end[k] = idx[0], idx[-1] + 1
    have = np.nonzero(~np.isnan(start))[0]
    if have.size < 2:
        return None
    for k in range(n):
        if not np.isnan(start[k]):
            continue
        before, after = have[have < k], have[have > k]
        if before.size and after.size:
            p, q = before[-1], after[0]
            t = (k - p) / (q - p)
            start[k] = start[p] + t * (start[q] - start[p])
            end[k] = end[p] + t * (end[q] - end[p])
        else:
            src = before[-1] if before.size else after[0]
            start[k], end[k] = start[src], end[src]
    r = max(n // 40, 1)

    def smooth(v):
        return np.array([v[max(i - r, 0):min(i + r, n - 1) + 1].mean() for i in range(n)])
    return smooth(start), smooth(end)


def bilinear(img, sx, sy, clamp):
    h, w = img.shape[:2]
    if clamp:
        sx, sy = np.clip(sx, -1, w + 1), np.clip(sy, -1, h + 1)
    sx, sy = sx - 0.5, sy - 0.5
    x0, y0 = np.floor(sx), np.floor(sy)
    fx, fy = sx - x0, sy - y0
    x0, y0 = x0.astype(np.int64), y0.astype(np.int64)
    xa, xb = np.clip(x0, 0, w - 1), np.clip(x0 + 1, 0, w - 1)
    ya, yb = np.clip(y0, 0, h - 1), np.clip(y0 + 1, 0, h - 1)
    if img.ndim == 3:
        fx, fy = fx[..., None], fy[..., None]
    top = img[ya, xa] + fx * (img[ya, xb] - img[ya, xa])
    bottom = img[yb, xa] + fx * (img[yb, xb] - img[yb, xa])
    return top + fy * (bottom - top)


def stretch(pano, cov, axis, s):
    e = edges(cov, axis)
    if e is None:
        return pano.copy(), cov.copy()
    start, end = e
    h, w = cov.shape
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float64)
    if axis == 'rows':
        line, t, length = ys.astype(np.int64), xs + 0.5, float(w)
    else:
        line, t, length = xs.astype(np.int64), ys + 0.5, float(h)
    u = t * (1 - s) + s * (start[line] + (t / length) * (end[line] - start[line]))
    sx, sy = (u, ys + 0.5) if axis == 'rows' else (xs + 0.5, u)
    return bilinear(pano, sx, sy, True), bilinear(cov, sx, sy, False)


def boundary_warp(pano, cov, strength):
    if strength <= 0:
        return pano.copy(), cov.copy()
    s = min(strength, 1.0)
    p, c = stretch(pano, cov, 'columns', s)
    return stretch(p, c, 'rows', s)


def warp(folder):
    w, h = 120, 80
    rng = np.random.default_rng(59118)
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float64)
    top = 9 + 6 * np.cos(2 * np.pi * (xs[0] + 0.5) / w)
    bottom = h - 9 - 6 * np.cos(2 * np.pi * (xs[0] + 0.5) / w)
    left = 5 + rng.integers(0, 5, h)
    right = w - 5 - rng.integers(0, 5, h)
    inside = (ys >= top[None, :]) & (ys < bottom[None, :]) & (xs >= left[:, None]) & (xs < right[:, None])
    cov = inside.astype(np.float32)
    # A soft edge of fractional coverage on the right, as a resampled outline has.
    cov[:, 1:] = np.maximum(cov[:, 1:], 0.3 * cov[:, :-1])
    pano = np.stack([0.2 + 0.5 * np.sin(xs / 17.0) ** 2, 0.1 + ys / (2 * h), 0.3 + 0.2 * np.cos((xs + ys) / 23.0)],
                    axis=-1).astype(np.float32)
    pano.tofile(f'{folder}/input.pano.f32')
    cov.tofile(f'{folder}/input.cov.f32')
    print('size', w, h)
    for name, s in (('full', 1.0), ('half', 0.5), ('over', 1.7), ('slight', 0.1)):
        p, c = boundary_warp(pano.astype(np.float64), cov.astype(np.float64), s)
        p.astype(np.float32).tofile(f'{folder}/{name}.pano.f32')
        c.astype(np.float32).tofile(f'{folder}/{name}.cov.f32')
        print('warp', name, s)


def largest(valid):
    """Max area over every rectangle of valid cells; among equal areas the first found by the
    row-by-row histogram scan: smallest bottom row, then smallest right edge, then the tallest."""
    rows, cols = valid.shape
    best = None
    for bottom in range(rows):
        run = np.ones(cols, bool)
        for top in range(bottom, -1, -1):
            run &= valid[top]
            height = bottom - top + 1
            prefix = np.concatenate([[0], np.cumsum(run)])
            lefts, rights = np.triu_indices(cols + 1, 1)
            ok = prefix[rights] - prefix[lefts] == rights - lefts
            for l, r in zip(lefts[ok], rights[ok]):
                key = (-(height * (r - l)), bottom, r, -height)
                if best is None or key < best[0]:
                    best = (key, (l, top, r - l, height))
    return best


def crop(folder):
    rng = np.random.default_rng(59120)
    n = 0
    for _ in range(60):
        w, h = int(rng.integers(1, 41)), int(rng.integers(1, 41))
        cov = np.ones((h, w), np.float32)
        kind = rng.integers(0, 3)
        if kind == 0:
            cov[rng.random((h, w)) < rng.uniform(0.02, 0.3)] = 0.998
        elif kind == 1:
            cov[:] = 0
            for _ in range(int(rng.integers(1, 5))):
                x0, y0 = rng.integers(0, w), rng.integers(0, h)
                cov[y0:y0 + int(rng.integers(1, h + 1)), x0:x0 + int(rng.integers(1, w + 1))] = 1
        else:
            cov[rng.random((h, w)) < 0.1] = np.float32(0.5)
        # Values a little above the threshold and NaN count as covered.
        cov[rng.random((h, w)) < 0.05] = np.float32(0.999)
        cov[rng.random((h, w)) < 0.02] = np.nan
        n += 1
        cov.tofile(f'{folder}/{n}.cov.f32')
        best = largest(~(cov < np.float32(0.999)))
        if best is None:
            print('crop', n, w, h, 'none')
        else:
            print('crop', n, w, h, *best[1])


if __name__ == '__main__':
    {'warp': warp, 'crop': crop}[sys.argv[1]](sys.argv[2])
