# The live brush's upload pixels: alpha = clamp(round(opacity * coverage * 255), 0, 255) in
# 32-bit floats, the overlay colour premultiplied by it with t = c * alpha + 128;
# (t + (t >> 8)) >> 8; alpha 0 is transparent black, 255 the plain colour.
# Usage: brush_upload_ref.py coverage.f32 opacity r g b out.rgba
import sys
import numpy as np

cov = np.fromfile(sys.argv[1], dtype=np.float32)
opacity = np.float32(float(sys.argv[2]))
colour = np.array([int(v) for v in sys.argv[3:6]], dtype=np.uint32)
x = (opacity * cov) * np.float32(255.0)
alpha = np.floor(x.astype(np.float64) + 0.5)  # half away from zero; x is never negative here
alpha = np.clip(alpha, 0, 255).astype(np.uint32)
t = colour[None, :] * alpha[:, None] + 128
rgb = (t + (t >> 8)) >> 8
rgb[alpha == 0] = 0
rgb[alpha == 255] = colour
out = np.concatenate([rgb, alpha[:, None]], axis=1).astype(np.uint8)
out.tofile(sys.argv[6])
