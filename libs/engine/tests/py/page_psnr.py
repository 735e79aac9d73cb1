"""PSNR in dB between a PNG (as a PDF renderer drew a page) and raw 8-bit RGB samples.

Arguments: PNG file, raw file, width, height. Prints "psnr {value}" ("psnr inf" when equal)
or fails when the sizes differ.
"""
import math
import sys

import numpy as np
from PIL import Image


def main():
    png, raw, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    drawn = np.asarray(Image.open(png).convert("RGB"), dtype=np.float64)
    ours = np.fromfile(raw, dtype=np.uint8).reshape(h, w, 3).astype(np.float64)
    if drawn.shape != ours.shape:
        sys.exit(f"the PNG is {drawn.shape[1]} x {drawn.shape[0]}, the page {w} x {h}")
    mse = np.mean((drawn - ours) ** 2)
    print("psnr", "inf" if mse == 0 else 10 * math.log10(255 * 255 / mse))


main()
