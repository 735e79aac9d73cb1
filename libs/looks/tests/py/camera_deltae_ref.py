# CIEDE2000 between two renderings written as float XYZ (D65) TIFFs, through scikit-image.
# Arguments: name a.tif b.tif [name a.tif b.tif ...]; prints "name mean p95 max" per pair.
import sys

import numpy as np
import tifffile
from skimage.color import deltaE_ciede2000, xyz2lab


def delta_e(a_path, b_path):
    a = tifffile.imread(a_path).astype(np.float64)
    b = tifffile.imread(b_path).astype(np.float64)
    return deltaE_ciede2000(xyz2lab(a, illuminant="D65"), xyz2lab(b, illuminant="D65")).ravel()


if __name__ == "__main__":
    args = sys.argv[1:]
    for i in range(0, len(args), 3):
        d = delta_e(args[i + 1], args[i + 2])
        print(args[i], repr(float(d.mean())), repr(float(np.percentile(d, 95))), repr(float(d.max())))
