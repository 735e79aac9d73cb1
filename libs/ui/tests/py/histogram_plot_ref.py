# The histogram box's plot worked out again from the histograms: each bin the mean of the
# bins within two of it, the peak of red, green and blue over bins 2 to 253 (at least 1), the
# square-root scaled heights in float32, and the grey test.
# Usage: histogram_plot_ref.py cases.txt top bottom
# The file holds per case a line with its name, then four lines of 256 counts (r, g, b, luma).
# Prints "<name>.<what> values..." lines.
import sys
import numpy as np

lines = [l.split() for l in open(sys.argv[1]) if l.strip()]
top, bottom = np.float32(sys.argv[2]), np.float32(sys.argv[3])
for k in range(0, len(lines), 5):
    name = lines[k][0]
    bins = np.array([[int(v) for v in lines[k + 1 + c]] for c in range(4)], dtype=np.float64)
    smooth = np.empty_like(bins)
    for i in range(256):
        lo, hi = max(i - 2, 0), min(i + 2, 255)
        smooth[:, i] = bins[:, lo:hi + 1].sum(axis=1) / (hi - lo + 1)
    inner = smooth[:3, 2:254]
    peak = max(1.0, float(np.nanmax(inner)))
    r, g, b = smooth[0], smooth[1], smooth[2]
    ratio = float((np.abs(r - g) + np.abs(g - b)).sum()) / max(float(g.sum()), 1.0)
    for c, ch in enumerate("rgbl"):
        print(f"{name}.smooth.{ch}", " ".join(repr(float(v)) for v in smooth[c]))
        scaled = np.minimum(np.sqrt(smooth[c] / peak), 1.0).astype(np.float32)
        y = bottom - (bottom - top) * scaled
        print(f"{name}.y.{ch}", " ".join(repr(float(v)) for v in y.astype(np.float32)))
    print(f"{name}.peak", repr(peak))
    print(f"{name}.ratio", repr(ratio))
    print(f"{name}.neutral", 1 if ratio < 0.02 else 0)
