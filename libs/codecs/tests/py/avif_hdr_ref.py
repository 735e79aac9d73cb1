# avif_hdr_ref.py IN PNG MODE: IN holds little-endian 32-bit RGB floats (linear, 1.0 = 203
# cd/m²); PNG is avifdec's 16-bit RGB decode; MODE is pq or hlg. Prints the largest and the mean
# difference, in 10-bit codes, between the decoded signal and BT.2100's (HLG after the inverse
# system gamma for a 1000 cd/m² display), computed in float64.
import sys

import cv2
import numpy as np

x = np.fromfile(sys.argv[1], dtype="<f4").astype(np.float64).reshape(-1, 3)
got = cv2.imread(sys.argv[2], cv2.IMREAD_UNCHANGED)[:, :, ::-1].reshape(-1, 3).astype(np.float64) / 65535
x = np.where(np.isfinite(x), np.maximum(np.nan_to_num(x, nan=0.0), 0.0), 0.0)
if sys.argv[3] == "pq":
    y = np.minimum(x * 203.0 / 10000.0, 1.0)
    m1, m2 = 2610 / 16384, 2523 / 4096 * 128
    c1, c2, c3 = 3424 / 4096, 2413 / 4096 * 32, 2392 / 4096 * 32
    p = y**m1
    ref = ((c1 + c2 * p) / (1 + c3 * p)) ** m2
else:
    ed = x * 0.203
    yd = np.minimum(ed @ np.array([0.2627, 0.678, 0.0593]), 1.0)
    with np.errstate(divide="ignore"):
        k = np.where(yd > 0, yd ** (-1 / 6), 0.0)
    e = np.clip(ed * k[:, None], 0.0, 1.0)
    a, b, c = 0.17883277, 0.28466892, 0.55991073
    with np.errstate(invalid="ignore", divide="ignore"):
        ref = np.where(e <= 1 / 12, np.sqrt(3 * e), a * np.log(np.maximum(12 * e - b, 1e-12)) + c)
    ref = np.clip(ref, 0.0, 1.0)
d = np.abs(got - ref) * 1023
print(f"{d.max():.3f} {d.mean():.3f}")
