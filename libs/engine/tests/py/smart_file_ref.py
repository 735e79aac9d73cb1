"""Independent reading of a smart-preview file and of its scale.

  smart_file_ref.py file PATH     -> "keys k1 k2 ...", "size W H", "jpeg FORMAT MODE PROGRESSIVE"
  smart_file_ref.py scale RAW N   -> the scale of N float32 RGB pixels in RAW, as a float32 repr
"""
import io
import json
import math
import sys

import numpy as np
from PIL import Image


def read_file(path):
    data = open(path, "rb").read()
    first = data.index(b"\n")
    second = data.index(b"\n", first + 1)
    assert data[:first + 1] == b"BNSP1\n"[: first + 1] and data[:6] == b"BNSP1\n", data[:6]
    header = json.loads(data[6:second].decode("utf-8"), object_pairs_hook=lambda pairs: pairs)
    jpeg = data[second + 1:]
    im = Image.open(io.BytesIO(jpeg))
    im.load()
    print("keys", " ".join(k for k, _ in header))
    values = dict(header)
    print("size", values["w"], values["h"], im.size[0], im.size[1])
    print("jpeg", im.format, im.mode, 1 if im.info.get("progressive") or im.info.get("progression") else 0)
    open(path + ".jpg", "wb").write(jpeg)


def scale(raw, n):
    px = np.fromfile(raw, dtype=np.float32, count=3 * n).reshape(n, 3)
    with np.errstate(invalid="ignore"):
        peak = np.fmax(np.fmax(px[:, 0], px[:, 1]), px[:, 2])
    finite = peak[np.isfinite(peak)]
    if finite.size == 0:
        s = np.float32(1.0)
    else:
        k = min(finite.size - 1, math.floor(finite.size * 0.9995))
        s = max(np.partition(finite, k)[k], np.float32(1.0))
    print("scale", repr(float(np.float32(s))))


if sys.argv[1] == "file":
    read_file(sys.argv[2])
else:
    scale(sys.argv[2], int(sys.argv[3]))
