# The linear, radial, luminance-range and colour-range mask shapes of one render, computed in
# float64 from their defining formulas, for checking the pipeline's float32 planes.
#
# The frame: an output pixel centre (x + 0.5, y + 0.5) is flipped in output space, mapped onto
# the crop rectangle of the W × H oriented picture, turned about the picture's centre by
# −angle and divided by (W, H); long-edge units are (u·W, v·H) / max(W, H). OkLab is built
# here from the Rec. 2020 primaries and Ottosson's published matrices.
#
# argv: params.txt image.bin log_l.bin out.bin
#   params.txt lines: "frame W H out_w out_h x0 y0 x1 y1 angle flip_h flip_v",
#   "linear sx sy ex ey", "radial cx cy rx ry angle feather invert",
#   "luminance lo hi lo_feather hi_feather", "exposure ev", "color refine L a b L a b …"
# out.bin: the four planes one after another (float32).
import math
import sys

import numpy as np

params = {}
for line in open(sys.argv[1]):
    f = line.split()
    if f:
        params[f[0]] = [float(v) for v in f[1:]]
W, H, ow, oh, x0, y0, x1, y1, angle, flip_h, flip_v = params["frame"]
ow, oh = int(ow), int(oh)
img = np.fromfile(sys.argv[2], dtype="<f4").astype(np.float64).reshape(oh * ow, 3)
log_l = np.fromfile(sys.argv[3], dtype="<f4").astype(np.float64)
ev = params["exposure"][0]

# Output pixel centres to normalised coordinates.
xs, ys = np.meshgrid(np.arange(ow) + 0.5, np.arange(oh) + 0.5)
xs, ys = xs.ravel(), ys.ravel()
if flip_h:
    xs = ow - xs
if flip_v:
    ys = oh - ys
px = W * x0 + xs * W * (x1 - x0) / ow
py = H * y0 + ys * H * (y1 - y0) / oh
t = -angle * math.pi / 180
c, s = math.cos(t), math.sin(t)
rx_, ry_ = px - W / 2, py - H / 2
u = (W / 2 + c * rx_ - s * ry_) / W
v = (H / 2 + s * rx_ + c * ry_) / H
L = max(W, H)
pu, pv = u * W / L, v * H / L


def sstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3 - 2 * t)


# Linear gradient.
sx, sy, ex, ey = params["linear"]
ax, ay = sx * W / L, sy * H / L
dx, dy = ex * W / L - ax, ey * H / L - ay
n = max(dx * dx + dy * dy, 1e-12)
tt = np.clip(((pu - ax) * dx + (pv - ay) * dy) / n, 0, 1)
linear = 1 - tt * tt * (3 - 2 * tt)

# Radial gradient.
cx, cy, rx, ry, rangle, feather, invert = params["radial"]
qx, qy = pu - cx * W / L, pv - cy * H / L
th = -rangle * math.pi / 180
rx, ry = max(rx, 1e-6), max(ry, 1e-6)
xr = (qx * math.cos(th) - qy * math.sin(th)) / rx
yr = (qx * math.sin(th) + qy * math.cos(th)) / ry
f = min(max(feather / 100, 0), 1)
radial = 1 - sstep(1 - max(f, 0.01), 1, np.sqrt(xr * xr + yr * yr))
if invert:
    radial = 1 - radial

# Luminance range.
lo, hi, lf, hf = params["luminance"]
lf, hf = max(lf, 0.001), max(hf, 0.001)
y = np.clip((log_l + ev + 8) / 12, 0, 1)
luminance = sstep(lo - lf, lo, y) * (1 - sstep(hi, hi + hf, y))

# Colour range in exposure-scaled, c/(1 + c)-compressed OkLab.
prim = {"r": (0.708, 0.292), "g": (0.170, 0.797), "b": (0.131, 0.046)}
wx, wy = 0.3127, 0.3290
cols = np.array([[x / y, 1.0, (1 - x - y) / y] for x, y in prim.values()]).T
white = np.array([wx / wy, 1.0, (1 - wx - wy) / wy])
to_xyz = cols * np.linalg.solve(cols, white)
m1 = np.array([[0.8189330101, 0.3618667424, -0.1288597137],
               [0.0329845436, 0.9293118715, 0.0361456387],
               [0.0482003018, 0.2643662691, 0.6338517070]])
m2 = np.array([[0.2104542553, 0.7936177850, -0.0040720468],
               [1.9779984951, -2.4285922050, 0.4505937099],
               [0.0259040371, 0.7827717662, -0.8086757660]])
refine, *flat = params["color"]
tol = 0.015 + 0.06 * min(max(refine / 100, 0), 1)
cc = img * 2.0 ** ev
cc = cc / (1 + cc)
# The process-wide matrices are float32 values (M1 times the primaries' matrix, then
# rounded; M2 as published, rounded): the formulas' constants are those values.
m1 = (m1 @ to_xyz).astype(np.float32).astype(np.float64)
m2 = m2.astype(np.float32).astype(np.float64)
lab = np.cbrt(cc @ m1.T) @ m2.T
best = np.full(len(lab), np.finfo(np.float32).max, dtype=np.float64)
for k in range(0, len(flat), 3):
    sl, sa, sb = flat[k:k + 3]
    d = np.sqrt((lab[:, 1] - sa) ** 2 + (lab[:, 2] - sb) ** 2 + 0.25 * (lab[:, 0] - sl) ** 2)
    best = np.minimum(best, d)
color = 1 - sstep(0.5 * tol, tol, best)

np.concatenate([linear, radial, luminance, color]).astype("<f4").tofile(sys.argv[4])
