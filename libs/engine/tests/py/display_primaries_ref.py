"""Primaries of display profiles as Pillow's ImageCms reads them, for the working space's white.

Pillow gives each primary's XYZ in the profile connection space (D50); Bradford adaptation to
D65 gives the chromaticities relative to the working space's white.
Usage: display_primaries_ref.py PROFILE...   Output per profile: "name rx ry gx gy bx by".
"""
import sys
from pathlib import Path

import numpy as np
from PIL import ImageCms

BRADFORD = np.array([[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367], [0.0389, -0.0685, 1.0296]])


def white(x, y):
    return np.array([x / y, 1.0, (1 - x - y) / y])


def adapt(src, dst):
    s, d = BRADFORD @ white(*src), BRADFORD @ white(*dst)
    return np.linalg.inv(BRADFORD) @ np.diag(d / s) @ BRADFORD


D50_TO_D65 = adapt((0.3457, 0.3585), (0.3127, 0.3290))

for path in sys.argv[1:]:
    p = ImageCms.getOpenProfile(path).profile
    out = [Path(path).name]
    for primary in (p.red_primary, p.green_primary, p.blue_primary):
        xyz = D50_TO_D65 @ np.array(primary[0])
        s = xyz.sum()
        out += [f'{xyz[0] / s:.6f}', f'{xyz[1] / s:.6f}']
    print(' '.join(out))
