"""PSNR in dB between pictures of pages (as a PDF renderer drew them, in any format Pillow
reads) and raw 8-bit RGB samples.

Arguments: width, height, then a picture file and a raw file for each page. Prints
"psnr {value}" for each page in order ("psnr inf" when equal), or fails when a size differs.
One run for all of a document's pages: starting Python with numpy and Pillow costs more than
comparing a page.
"""
import math
import sys

import numpy as np
from PIL import Image


def psnr(drawn_file, raw, w, h):
    drawn = np.asarray(Image.open(drawn_file).convert("RGB"), dtype=np.float64)
    ours = np.fromfile(raw, dtype=np.uint8).reshape(h, w, 3).astype(np.float64)
    if drawn.shape != ours.shape:
        sys.exit(f"{drawn_file} is {drawn.shape[1]} x {drawn.shape[0]}, the page {w} x {h}")
    mse = np.mean((drawn - ours) ** 2)
    return "inf" if mse == 0 else 10 * math.log10(255 * 255 / mse)


def main():
    w, h, files = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
    if not files or len(files) % 2:
        sys.exit("expected a picture and a raw file for each page")
    for drawn_file, raw in zip(files[0::2], files[1::2]):
        print("psnr", psnr(drawn_file, raw, w, h))


main()
