"""Reference resize with Pillow (mode "F", 32-bit float planes).

usage: pillow_resize.py IN.raw W H OUT.raw W2 H2 FILTER
IN.raw holds W*H little-endian float32 values row-major; FILTER is "triangle" (Pillow's
BILINEAR, the tent filter of support 1) or "lanczos3" (Pillow's LANCZOS, a = 3).
Writes W2*H2 float32 values to OUT.raw.
"""
import sys

import numpy as np
from PIL import Image

src, w, h, dst, w2, h2, name = sys.argv[1:8]
w, h, w2, h2 = int(w), int(h), int(w2), int(h2)
filters = {"triangle": Image.BILINEAR, "lanczos3": Image.LANCZOS}
data = np.fromfile(src, dtype="<f4")
assert data.size == w * h, (data.size, w, h)
img = Image.fromarray(data.reshape(h, w), mode="F")
out = img.resize((w2, h2), resample=filters[name])
np.asarray(out, dtype="<f4").tofile(dst)
