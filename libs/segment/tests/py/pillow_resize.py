"""Pillow's bilinear resize of each channel in mode "F", rounded like 8-bit values.

pillow_resize.py DIR W H SIDE   DIR/rgb.u8 holds W x H packed RGB bytes; writes DIR/pillow.f32,
                                three planes of SIDE x SIDE in -1 ... 1.
"""
import os
import sys

import numpy as np
from PIL import Image

d, w, h, side = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rgb = np.fromfile(os.path.join(d, "rgb.u8"), dtype=np.uint8).reshape(h, w, 3)
planes = []
for c in range(3):
    f = Image.fromarray(rgb[:, :, c].astype(np.float32), mode="F").resize((side, side), Image.BILINEAR)
    s = np.asarray(f, dtype=np.float64)
    v = np.clip(np.sign(s) * np.floor(np.abs(s) + 0.5), 0, 255)
    planes.append(((v / 255 - 0.5) * 2).astype(np.float32))
np.stack(planes).tofile(os.path.join(d, "pillow.f32"))
