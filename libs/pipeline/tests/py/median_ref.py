# The separable sliding median of a float32 plane, rows then columns, with the edges
# repeated (numpy's edge padding) and 2r + 1 taps, for r = 1 … rmax: each window is sorted
# by numpy and its middle element taken.
# argv: in.bin width height rmax out.bin (out: the rmax results one after another, float32)
import sys

import numpy as np
from numpy.lib.stride_tricks import sliding_window_view

src, w, h, rmax, dst = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
a = np.fromfile(src, dtype="<f4").reshape(h, w)
out = []
for r in range(1, rmax + 1):
    rows = np.sort(sliding_window_view(np.pad(a, ((0, 0), (r, r)), mode="edge"), 2 * r + 1, axis=1), axis=-1)[..., r]
    cols = np.sort(sliding_window_view(np.pad(rows, ((r, r), (0, 0)), mode="edge"), 2 * r + 1, axis=0), axis=-1)[..., r]
    out.append(cols.astype("<f4").ravel())
np.concatenate(out).tofile(dst)
