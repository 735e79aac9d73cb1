"""Applies a .cube file with OpenColorIO's CPU processor, trilinear interpolation:
argument 1 is the file, standard input holds one "r g b" per line; prints one "r g b" per line."""
import sys

import PyOpenColorIO as OCIO

config = OCIO.Config.CreateRaw()
transform = OCIO.FileTransform(src=sys.argv[1], interpolation=OCIO.INTERP_LINEAR)
processor = config.getProcessor(transform).getDefaultCPUProcessor()
for line in sys.stdin:
    values = [float(v) for v in line.split()]
    if len(values) == 3:
        print(" ".join(repr(v) for v in processor.applyRGB(values)))
