"""Reads a DNG's main image with tifffile and writes its samples, row-major and interleaved,
as little-endian 16-bit words (a float file's as 32-bit floats) to OUTPUT.

Usage: dng_samples.py INPUT OUTPUT
"""
import sys

import numpy as np
import tifffile

with tifffile.TiffFile(sys.argv[1]) as tif:
    data = tif.pages[0].asarray()
kind = '<f4' if data.dtype.kind == 'f' else '<u2'
np.ascontiguousarray(data).astype(kind).tofile(sys.argv[2])
print(data.dtype, *data.shape)
