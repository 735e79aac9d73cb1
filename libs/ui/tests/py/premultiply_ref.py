# Premultiplies straight RGBA8 pixels: alpha 0 gives all zero, 255 is copied, otherwise each
# colour channel becomes round(c * a / 255).
# Usage: premultiply_ref.py in.rgba out.rgba
import sys
import numpy as np

px = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(-1, 4).astype(np.float64)
a = px[:, 3:4]
out = px.copy()
out[:, :3] = np.floor(px[:, :3] * a / 255.0 + 0.5)
out[px[:, 3] == 0] = 0
out.astype(np.uint8).tofile(sys.argv[2])
