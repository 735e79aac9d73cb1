#!/usr/bin/python3
"""Turns the first photo of the realistic catalog (lightroom_catalogs.py OUTDIR) into a DNG:
a small valid mosaic written by tifffile beside the catalog's CR2, and the catalog's rows of
that file and image renamed to it (the log is checkpointed into the catalog on the way).

usage: lightroom_dng_original.py OUTDIR"""
import os
import sqlite3
import sys

import numpy as np
import tifffile

out = sys.argv[1]
folder = os.path.join(out, "Photos", "2024", "06 Paris")
y, x = np.mgrid[0:48, 0:64]
mosaic = ((x * 53 + y * 97) % 4096 * 16).astype(np.uint16)
# DNG version 1.4, the mosaic's 2 by 2 pattern RGGB, white and black levels, the camera's name.
tags = [(50706, "B", 4, (1, 4, 0, 0), True), (254, "I", 1, (0,), True), (271, "s", 0, "Tifffile", True), (272, "s", 0, "Test Camera", True),
        (33421, "H", 2, (2, 2), True), (33422, "B", 4, (0, 1, 1, 2), True), (50717, "I", 1, (65535,), True),
        (50714, "H", 1, (256,), True)]
tifffile.imwrite(os.path.join(folder, "IMG_0001.DNG"), mosaic, photometric=32803, extratags=tags)
con = sqlite3.connect(os.path.join(out, "Main.lrcat"))
con.execute("UPDATE AgLibraryFile SET extension = 'DNG', idx_filename = 'IMG_0001.DNG' WHERE id_local = 21")
con.execute("UPDATE Adobe_images SET fileFormat = 'DNG' WHERE id_local = 1")
con.commit()
con.close()
