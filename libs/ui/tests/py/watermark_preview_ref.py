#!/usr/bin/python3
"""The composed watermark preview against two exports of the same photo at its size, one with
the mark and one without. Prints "mean" (the mean absolute difference of the preview and the
marked export, over every channel of every pixel), "box" (the same of the preview and the
unmarked export inside the mark's box: the pixels where the two exports differ) and the box."""
import sys

import numpy
from PIL import Image


def rgb(path):
    with Image.open(path) as picture:
        return numpy.asarray(picture.convert("RGB"), dtype=numpy.float64)


def main():
    preview, marked, plain = (rgb(p) for p in sys.argv[1:4])
    if preview.shape != marked.shape or preview.shape != plain.shape:
        sys.exit(f"sizes differ: {preview.shape} {marked.shape} {plain.shape}")
    mark = numpy.abs(marked - plain).max(axis=2) > 24
    if not mark.any():
        sys.exit("the two exports do not differ: no mark was drawn")
    ys, xs = numpy.nonzero(mark)
    y0, y1, x0, x1 = ys.min(), ys.max() + 1, xs.min(), xs.max() + 1
    print("mean", numpy.abs(preview - marked).mean())
    print("box", numpy.abs(preview[y0:y1, x0:x1] - plain[y0:y1, x0:x1]).mean())
    print("where", x0, y0, x1 - x0, y1 - y0)


if __name__ == "__main__":
    main()
