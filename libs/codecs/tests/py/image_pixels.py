# image_pixels.py IN OUT [IN OUT ...]: the samples of each IN as another library reads them,
# into OUT as little-endian numbers (16-bit unsigned, or 32-bit float for float TIFFs), in
# RGB(A) or grey(+alpha) order; prints "width height channels" per file.
# PNG goes through Pillow, except 16-bit colour or grey-and-alpha, which Pillow cuts to 8 bits:
# those go through OpenCV. TIFF goes through tifffile; the compressions it needs the
# imagecodecs package for (not in Debian 12) are undone by libtiff's tiffcp first.
import os
import subprocess
import sys
import tempfile

import numpy as np


def read(path):
    if path.endswith((".tif", ".tiff")):
        import tifffile
        try:
            a = tifffile.imread(path)
        except ValueError as e:
            if "imagecodecs" not in str(e):
                raise
            with tempfile.TemporaryDirectory() as d:
                plain = os.path.join(d, "plain.tif")
                subprocess.run(["tiffcp", "-c", "none", path, plain], check=True)
                a = tifffile.imread(plain)
        return a.astype("<f4") if a.dtype.kind == "f" else a.astype("<u2")
    raw = open(path, "rb").read(32)
    bit_depth, colour_type = raw[24], raw[25]
    if bit_depth == 16 and colour_type != 0:
        import cv2
        a = cv2.imread(path, cv2.IMREAD_UNCHANGED)
        if a.ndim == 3 and a.shape[2] >= 3:
            a = a[:, :, [2, 1, 0] + ([3] if a.shape[2] == 4 else [])]
        if colour_type == 4 and a.ndim == 3 and a.shape[2] == 4:
            a = a[:, :, [0, 3]]
        return a.astype("<u2")
    from PIL import Image
    return np.asarray(Image.open(path)).astype("<u2")


args = sys.argv[1:]
for path, out in zip(args[0::2], args[1::2]):
    a = read(path)
    open(out, "wb").write(a.tobytes())
    print(a.shape[1], a.shape[0], 1 if a.ndim == 2 else a.shape[2])
