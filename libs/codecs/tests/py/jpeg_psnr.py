# ppm SRC DST: writes SRC (any picture Pillow reads) as an 8-bit RGB PPM.
# psnr REF FILE...: one line per FILE, its base name and its PSNR against REF, both decoded by
# Pillow as 8-bit RGB.
import os
import sys

import numpy as np
from PIL import Image

if sys.argv[1] == "ppm":
    Image.open(sys.argv[2]).convert("RGB").save(sys.argv[3])
else:
    ref = np.asarray(Image.open(sys.argv[2]).convert("RGB"), dtype=np.float64)
    for path in sys.argv[3:]:
        img = np.asarray(Image.open(path).convert("RGB"), dtype=np.float64)
        mse = np.mean((img - ref) ** 2)
        print(os.path.basename(path), 10 * np.log10(255.0 * 255.0 / mse))
