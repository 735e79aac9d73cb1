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
    # Squared errors as integers: exact, and without a big photo's float64 temporaries, whose
    # page faults cost more than the sums.
    ref = np.asarray(Image.open(sys.argv[2]).convert("RGB"), dtype=np.int32)
    for path in sys.argv[3:]:
        diff = np.asarray(Image.open(path).convert("RGB"), dtype=np.int32) - ref
        mse = int(np.einsum("ijk,ijk->", diff, diff, dtype=np.int64)) / diff.size
        print(os.path.basename(path), 10 * np.log10(255.0 * 255.0 / mse))
