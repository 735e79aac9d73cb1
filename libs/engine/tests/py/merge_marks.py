"""The merge preview's marks done with numpy: the ghost mask's red tint, then the crop's outline.

merge_marks.py picture.rgba W H mask.f32 MW MH x y w h out.rgba
(an empty crop: x y w h all "-")."""
import sys

import numpy as np

picture_path, W, H, mask_path, MW, MH, x, y, w, h, out_path = sys.argv[1:]
W, H, MW, MH = int(W), int(H), int(MW), int(MH)
img = np.fromfile(picture_path, dtype=np.uint8).reshape(H, W, 4).copy()
mask = np.fromfile(mask_path, dtype=np.float32).reshape(MH, MW)

cols = np.minimum(MW - 1, ((np.arange(W, dtype=np.float64) + 0.5) / W * MW).astype(np.int64))
rows = np.minimum(MH - 1, ((np.arange(H, dtype=np.float64) + 0.5) / H * MH).astype(np.int64))
sample = mask[rows[:, None], cols[None, :]]
t = np.clip(sample, np.float32(0), np.float32(1)).astype(np.float32) * np.float32(0.6)
on = t > np.float32(0.01)
one = np.float32(1)
rgb = img[:, :, :3].astype(np.float32)
r = np.minimum(np.float32(255), t * np.float32(255) + (one - t) * rgb[:, :, 0])
g = np.minimum(np.float32(255), (one - t) * rgb[:, :, 1])
b = np.minimum(np.float32(255), (one - t) * rgb[:, :, 2])
for channel, value in ((0, r), (1, g), (2, b)):
    img[:, :, channel] = np.where(on, value.astype(np.uint8), img[:, :, channel])

if x != "-":
    x, y, w, h = float(x), float(y), float(w), float(h)
    y0, y1 = int(y * H), min(H, int((y + h) * H))
    x0, x1 = int(x * W), min(W, int((x + w) * W))
    if y0 < y1 and x0 < x1:
        img[y0, x0:x1] = 255
        img[y1 - 1, x0:x1] = 255
        img[y0 + 1:y1 - 1, x0] = 255
        img[y0 + 1:y1 - 1, x1 - 1] = 255

img.tofile(out_path)
