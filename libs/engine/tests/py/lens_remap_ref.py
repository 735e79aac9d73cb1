"""Reference for the lens-geometry resampling of a binned raw: each output pixel's sensor-block
centre goes through the radial model k0 + r^2 (k1 + r^2 (k2 + r^2 k3)) about the optical centre
and the binned image is sampled bilinearly there (pixel centres at + 0.5), NaN outside.

argv: a folder with params.json, in.f32 (the binned image) and out.f32 (ours). Prints "ok" or
the largest difference.
"""
import json
import sys

import numpy as np

folder = sys.argv[1]
p = json.load(open(f"{folder}/params.json"))
w, h, f = p["w"], p["h"], p["factor"]
aw, ah = p["aw"], p["ah"]
ox, oy = p["origin"]
k0, k1, k2, k3 = p["k"]
img = np.fromfile(f"{folder}/in.f32", dtype=np.float32).reshape(h, w, 3)
ours = np.fromfile(f"{folder}/out.f32", dtype=np.float32).reshape(h, w, 3)

c = np.array([(aw - 1) * p["centre"][0], (ah - 1) * p["centre"][1]])
corners = np.array([[0, 0], [aw - 1, 0], [0, ah - 1], [aw - 1, ah - 1]], dtype=np.float64)
R = max(np.hypot(*(corners - c).T).max(), 1e-9)
ys, xs = np.mgrid[0:h, 0:w].astype(np.float64)
px, py = ox + (xs + 0.5) * f - 0.5, oy + (ys + 0.5) * f - 0.5
dx, dy = px - c[0], py - c[1]
r2 = (dx * dx + dy * dy) / (R * R)
k = k0 + r2 * (k1 + r2 * (k2 + r2 * k3))
nx = (c[0] + dx * k + 0.5 - ox) / f
ny = (c[1] + dy * k + 0.5 - oy) / f
inside = (nx >= 0.5) & (nx <= w - 0.5) & (ny >= 0.5) & (ny <= h - 0.5)

X, Y = nx.astype(np.float32) - 0.5, ny.astype(np.float32) - 0.5
x0, y0 = np.floor(X), np.floor(Y)
tx, ty = (X - x0)[..., None], (Y - y0)[..., None]
c0 = np.clip(x0, 0, w - 1).astype(int)
c1 = np.clip(x0 + 1, 0, w - 1).astype(int)
r0 = np.clip(y0, 0, h - 1).astype(int)
r1 = np.clip(y0 + 1, 0, h - 1).astype(int)
top = img[r0, c0] + tx * (img[r0, c1] - img[r0, c0])
bottom = img[r1, c0] + tx * (img[r1, c1] - img[r1, c0])
ref = np.where(inside[..., None], top + ty * (bottom - top), np.nan)

problems = []
if (np.isnan(ref) != np.isnan(ours)).any():
    problems.append(f"{int((np.isnan(ref) != np.isnan(ours)).sum())} samples differ in having a source")
if inside.all() or not inside.any():
    problems.append("the case should leave some pixels without a source")
both = ~np.isnan(ref) & ~np.isnan(ours)
diff = np.abs(ref[both] - ours[both]).max() if both.any() else 0
if diff > 1e-5:
    problems.append(f"largest difference {diff:.3g}")
print("ok" if not problems else "\n".join(problems))
