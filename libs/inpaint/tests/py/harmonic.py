"""The exact discrete harmonic fill of a hole, for checking the membrane fill.

Every hole pixel equals the mean of its existing four-neighbours, known pixels fixed: one sparse
linear system per channel, solved with scipy.sparse.linalg.spsolve.

usage: harmonic.py width height channels pixels.f32 hole.u8 out.f32
"""
import sys

import numpy as np
import scipy.sparse
import scipy.sparse.linalg


def fill(plane, hole):
    h, w = plane.shape
    idx = -np.ones((h, w), dtype=np.int64)
    ys, xs = np.nonzero(hole)
    idx[ys, xs] = np.arange(len(ys))
    rows, cols, vals = [], [], []
    rhs = np.zeros(len(ys))
    count = np.zeros(len(ys))
    for dy, dx in ((0, -1), (0, 1), (-1, 0), (1, 0)):
        ny, nx = ys + dy, xs + dx
        inside = (ny >= 0) & (ny < h) & (nx >= 0) & (nx < w)
        count[inside] += 1
        k = np.nonzero(inside)[0]
        nyk, nxk = ny[k], nx[k]
        other = idx[nyk, nxk]
        unknown = other >= 0
        rows.append(k[unknown])
        cols.append(other[unknown])
        vals.append(-np.ones(unknown.sum()))
        np.add.at(rhs, k[~unknown], plane[nyk[~unknown], nxk[~unknown]])
    rows.append(np.arange(len(ys)))
    cols.append(np.arange(len(ys)))
    vals.append(count)
    a = scipy.sparse.csr_matrix((np.concatenate(vals), (np.concatenate(rows), np.concatenate(cols))),
                                shape=(len(ys), len(ys)))
    out = plane.astype(np.float64).copy()
    out[ys, xs] = scipy.sparse.linalg.spsolve(a.tocsc(), rhs)
    return out


def main():
    w, h, c = (int(v) for v in sys.argv[1:4])
    pixels = np.fromfile(sys.argv[4], dtype=np.float32).reshape(h, w, c).astype(np.float64)
    hole = np.fromfile(sys.argv[5], dtype=np.uint8).reshape(h, w) != 0
    out = np.stack([fill(pixels[:, :, k], hole) for k in range(c)], axis=2)
    out.astype(np.float32).tofile(sys.argv[6])


if __name__ == "__main__":
    main()
