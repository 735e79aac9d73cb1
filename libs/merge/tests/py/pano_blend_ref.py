"""A float32 transcription of the panorama blender's filters, blender and push-pull fill, in
the order of their sums. Writes random inputs and the transcription's results into the given
folder as raw float32 files and lists the cases on standard output:
  down ID W H C            ID.in -> ID.out
  up ID W H C TW TH        ID.in -> ID.out
  fill ID W H C            ID.in, ID.mask -> ID.out
  blend ID W H L N         then N lines "tile X Y W H" (ID.<i>.img, ID.<i>.wt) -> ID.out
"""
import sys

import numpy as np

F = np.float32
TAPS = [F(0.0625), F(0.25), F(0.375), F(0.25), F(0.0625)]


def down(s):
    h, w, c = s.shape
    ow, oh = (w + 1) // 2, (h + 1) // 2
    cols = 2 * np.arange(ow)
    t = np.zeros((h, ow, c), F)
    for d, tap in zip(range(-2, 3), TAPS):
        t = t + tap * s[:, np.clip(cols + d, 0, w - 1), :]
    rows = 2 * np.arange(oh)
    out = np.zeros((oh, ow, c), F)
    for d, tap in zip(range(-2, 3), TAPS):
        out = out + tap * t[np.clip(rows + d, 0, h - 1), :, :]
    return out


def taps(target, source):
    u = (np.arange(target, dtype=F) + F(0.5)) * F(0.5) - F(0.5)
    fu = np.floor(u)
    i0 = fu.astype(np.int64)
    return np.clip(i0, 0, source - 1), np.clip(i0 + 1, 0, source - 1), (u - fu).astype(F)


def up(s, tw, th):
    h, w, c = s.shape
    x0, x1, fx = taps(tw, w)
    y0, y1, fy = taps(th, h)
    fx = fx[None, :, None]
    a0, a1 = s[y0][:, x0], s[y0][:, x1]
    b0, b1 = s[y1][:, x0], s[y1][:, x1]
    top = a0 + fx * (a1 - a0)
    bottom = b0 + fx * (b1 - b0)
    return (top + fy[:, None, None] * (bottom - top)).astype(F)


def blend(width, height, levels, tiles):
    bands = [np.zeros((height >> k, width >> k, 3), F) for k in range(levels + 1)]
    weights = [np.zeros((height >> k, width >> k), F) for k in range(levels + 1)]
    for x, y, g, wt in tiles:
        for k in range(levels + 1):
            if k < levels:
                g1, w1 = down(g), down(wt[..., None])[..., 0]
                b = g - up(g1, g.shape[1], g.shape[0])
            else:
                b = g
            lh, lw = bands[k].shape[:2]
            xk, yk = x >> k, y >> k
            nr = max(0, min(g.shape[0], lh - yk))
            nc = max(0, min(g.shape[1], lw - xk))
            if nr and nc:
                wv = wt[:nr, :nc]
                keep = wv > 0
                region = bands[k][yk:yk + nr, xk:xk + nc]
                bands[k][yk:yk + nr, xk:xk + nc] = np.where(keep[..., None], region + wv[..., None] * b[:nr, :nc], region)
                sums = weights[k][yk:yk + nr, xk:xk + nc]
                weights[k][yk:yk + nr, xk:xk + nc] = np.where(keep, sums + wv, sums)
            if k < levels:
                g, wt = g1, w1
    result = None
    for k in range(levels, -1, -1):
        wv = weights[k][..., None]
        with np.errstate(divide='ignore', invalid='ignore'):
            norm = np.where(wv > F(1e-8), bands[k] / wv, F(0)).astype(F)
        if result is not None and result.size and norm.size:
            norm = norm + up(result, norm.shape[1], norm.shape[0])
        result = norm
    return result


def push_pull(buf, mask):
    h, w, c = buf.shape
    m = mask[:h * w].reshape(h, w)
    if mask.size == 0 or np.all(mask > 0) or not np.any(mask > 0):
        return buf.copy()
    alpha = np.where(m < 0, F(0), np.where(m > 1, F(1), m)).astype(F)
    level = np.concatenate([buf * alpha[..., None], alpha[..., None]], axis=2).astype(F)
    kept = []
    while level.shape[1] >= 2 or level.shape[0] >= 2:
        kept.append(level)
        level = down(level)
    a = level[..., c:]
    with np.errstate(divide='ignore', invalid='ignore'):
        r = np.where(a > F(1e-12), level[..., :c] / a, F(0)).astype(F)
    for p in reversed(kept):
        u = up(r, p.shape[1], p.shape[0])
        alpha = p[..., c:]
        a = np.where(alpha < 1, alpha, F(1)).astype(F)
        with np.errstate(divide='ignore', invalid='ignore'):
            mine = a * (p[..., :c] / alpha)
        r = np.where(a > F(1e-12), mine + (F(1) - a) * u, (F(1) - a) * u).astype(F)
    return np.where((m <= 0)[..., None], r, buf).astype(F)


def main():
    folder = sys.argv[1]
    rng = np.random.default_rng(59113)
    sizes = [(1, 1), (2, 1), (5, 3), (37, 23), (64, 64)]
    n = 0

    def save(name, a):
        np.ascontiguousarray(a, dtype=F).tofile(f'{folder}/{name}.f32')

    for w, h in sizes:
        for c in (1, 3, 4):
            s = rng.uniform(-2, 2, (h, w, c)).astype(F)
            n += 1
            save(f'{n}.in', s)
            save(f'{n}.out', down(s))
            print('down', n, w, h, c)
            for tw, th in ((2 * w, 2 * h), (2 * w + 1, max(2 * h - 1, 1)), (3, 7)):
                n += 1
                save(f'{n}.in', s)
                save(f'{n}.out', up(s, tw, th))
                print('up', n, w, h, c, tw, th)
            n += 1
            # Holes (0 and below), partial and over-full cover, and positive cover.
            mask = rng.choice(np.array([0, -0.5, 0.25, 0.5, 1, 1, 2], F), size=w * h).astype(F)
            if w * h > 1:
                mask[0], mask[-1] = 1, 0
            save(f'{n}.in', s)
            save(f'{n}.mask', mask)
            save(f'{n}.out', push_pull(s, mask))
            print('fill', n, w, h, c)

    # Canvases with tiles on the 2^levels grid, off it, and reaching past the canvas edges.
    canvases = [(1, 1, 0), (2, 1, 1), (5, 3, 1), (37, 23, 2), (64, 64, 3), (64, 64, 1)]
    for cw, ch, levels in canvases:
        for grid in (True, False):
            step = 1 << levels
            tiles = []
            for _ in range(3):
                if grid:
                    x = int(rng.integers(0, max(cw // step, 1) + 1)) * step
                    y = int(rng.integers(0, max(ch // step, 1) + 1)) * step
                    tw = int(rng.integers(1, max(cw // step, 1) + 2)) * step
                    th = int(rng.integers(1, max(ch // step, 1) + 2)) * step
                else:
                    x, y = int(rng.integers(0, cw + 1)), int(rng.integers(0, ch + 1))
                    tw, th = int(rng.integers(1, cw + 8)), int(rng.integers(1, ch + 8))
                img = rng.uniform(-3, 1, (th, tw, 3)).astype(F)
                wt = rng.choice(np.array([-1, 0, 0.25, 1, 1, 1, 3], F), size=(th, tw)).astype(F)
                tiles.append((x, y, img, wt))
            n += 1
            print('blend', n, cw, ch, levels, len(tiles))
            for i, (x, y, img, wt) in enumerate(tiles):
                save(f'{n}.{i}.img', img)
                save(f'{n}.{i}.wt', wt)
                print('tile', x, y, img.shape[1], img.shape[0])
            save(f'{n}.out', blend(cw, ch, levels, tiles))


if __name__ == '__main__':
    main()
