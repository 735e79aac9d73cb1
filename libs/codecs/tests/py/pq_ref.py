# pq_ref.py IN OUT: IN holds little-endian 32-bit floats (linear, 1.0 = 203 cd/m²); OUT gets
# their 16-bit PQ codes (SMPTE ST 2084 as ITU-R BT.2100 gives it), computed in float64.
import sys

import numpy as np

x = np.fromfile(sys.argv[1], dtype="<f4").astype(np.float64)
with np.errstate(invalid="ignore"):
    nits = np.where(np.isfinite(x), np.maximum(np.nan_to_num(x, nan=0.0), 0.0) * 203.0, 0.0)
y = np.minimum(nits / 10000.0, 1.0)
m1, m2 = 2610 / 16384, 2523 / 4096 * 128
c1, c2, c3 = 3424 / 4096, 2413 / 4096 * 32, 2392 / 4096 * 32
p = y ** m1
e = ((c1 + c2 * p) / (1 + c3 * p)) ** m2
np.clip(np.floor(e * 65535 + 0.5), 0, 65535).astype("<u2").tofile(sys.argv[2])
