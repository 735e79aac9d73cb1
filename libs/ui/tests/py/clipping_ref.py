# Clipping fractions of RGBA8 pictures as the histogram samples them: every step-th pixel of
# every step-th row, step = ceil(sqrt(pixels / 1e6)); the largest of the red, green and blue
# counts in bin 0 (shadows) and in bin 255 (highlights), each divided by the samples, in
# float32.
# Usage: clipping_ref.py picture.png...   Prints "<file> shadows highlights" per picture.
import math
import sys
import numpy as np
from PIL import Image

for path in sys.argv[1:]:
    px = np.asarray(Image.open(path).convert("RGBA"))
    h, w = px.shape[:2]
    step = max(1, int(math.ceil(math.sqrt(w * h / 1000000.0))))
    s = px[::step, ::step, :3].reshape(-1, 3)
    total = s.shape[0]
    shadows = np.float32(max(int((s[:, c] == 0).sum()) for c in range(3))) / np.float32(total)
    highlights = np.float32(max(int((s[:, c] == 255).sum()) for c in range(3))) / np.float32(total)
    print(path.rsplit("/", 1)[-1], repr(float(np.float32(shadows))), repr(float(np.float32(highlights))))
