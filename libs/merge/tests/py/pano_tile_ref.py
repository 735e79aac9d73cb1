"""A numpy transcription of the panorama's tile rendering, for comparison with ours.

Usage: pano_tile_ref.py FRAME.f32 W H OUT.f32 PROJECTION FS X0 Y0 B PW PH F CX CY R00 .. R22
FRAME.f32 is float32 RGB, W x H; R is the camera's world-to-camera rotation. Prints
"none" or "box X Y WIDTH HEIGHT" and writes OUT.f32: per tile pixel r, g, b, weight (float32).
The geometry is in float64, the colour in float32, as the tiles are made.
"""
import sys

import numpy as np

args = sys.argv[1:]
frame_path, wf, hf, out_path, projection = args[0], int(args[1]), int(args[2]), args[3], args[4]
fs, x0, y0 = (float(v) for v in args[5:8])
b, pw, ph = (int(v) for v in args[8:11])
f, cx, cy = (float(v) for v in args[11:14])
r = np.array([float(v) for v in args[14:23]]).reshape(3, 3)
image = np.fromfile(frame_path, dtype=np.float32).reshape(hf, wf, 3)


def forward(d):
    dx, dy, dz = d
    if projection == 'cylindrical':
        rr = np.hypot(dx, dz)
        return None if rr < 1e-12 else (fs * np.arctan2(dx, dz), fs * dy / rr)
    if projection == 'perspective':
        return None if dz <= 1e-6 else (fs * dx / dz, fs * dy / dz)
    rr = np.sqrt(dx * dx + dy * dy + dz * dz)
    return None if rr < 1e-12 else (fs * np.arctan2(dx, dz), fs * np.arcsin(np.clip(dy / rr, -1, 1)))


def inverse(x, y):
    a, c = x / fs, y / fs
    if projection == 'cylindrical':
        return np.stack([np.sin(a), c, np.cos(a)])
    if projection == 'perspective':
        return np.stack([a, c, np.ones_like(a)])
    return np.stack([np.sin(a) * np.cos(c), np.sin(c), np.cos(a) * np.cos(c)])


# The outline: 33 points per edge, t = k / 32: (t w, 0), (t w, h), (0, t h), (w, t h).
points = []
for k in range(33):
    t = k / 32
    points += [(t * wf, 0.0), (t * wf, float(hf)), (0.0, t * hf), (float(wf), t * hf)]
xs, ys = [], []
for px, py in points:
    q = forward(r.T @ np.array([(px - cx) / f, (py - cy) / f, 1.0]))
    if q is None:
        print('none')
        sys.exit(0)
    xs.append(q[0] - x0)
    ys.append(q[1] - y0)
m = 2.0 * b
left = b * (int(max(min(xs) - m, 0)) // b)
top = b * (int(max(min(ys) - m, 0)) // b)
right = min(pw, b * -(-int(min(pw, max(max(xs) + m, 0))) // b))
bottom = min(ph, b * -(-int(min(ph, max(max(ys) + m, 0))) // b))
if right <= left or bottom <= top:
    print('none')
    sys.exit(0)
tw, th = right - left, bottom - top

cols, rows = np.meshgrid(np.arange(left, right, dtype=np.float64), np.arange(top, bottom, dtype=np.float64))
d = inverse(x0 + (cols + 0.5), y0 + (rows + 0.5))
q = np.einsum('ij,jhw->ihw', r, d)
with np.errstate(divide='ignore', invalid='ignore'):
    sx = cx + f * q[0] / q[2]
    sy = cy + f * q[1] / q[2]
    inside = (q[2] > 1e-9) & (sx >= 0) & (sy >= 0) & (sx <= wf) & (sy <= hf)
sx = np.where(inside, sx, 0.0)
sy = np.where(inside, sy, 0.0)

u = np.clip(sx, -1, wf + 1).astype(np.float32) - np.float32(0.5)
v = np.clip(sy, -1, hf + 1).astype(np.float32) - np.float32(0.5)
fu, fv = np.floor(u), np.floor(v)
i0 = np.clip(fu.astype(np.int64), 0, wf - 1)
i1 = np.clip(fu.astype(np.int64) + 1, 0, wf - 1)
j0 = np.clip(fv.astype(np.int64), 0, hf - 1)
j1 = np.clip(fv.astype(np.int64) + 1, 0, hf - 1)
fx = (u - fu)[..., None]
fy = (v - fv)[..., None]
p00, p10, p01, p11 = image[j0, i0], image[j0, i1], image[j1, i0], image[j1, i1]
upper = p00 + fx * (p10 - p00)
lower = p01 + fx * (p11 - p01)
colour = np.where(inside[..., None], upper + fy * (lower - upper), np.float32(0)).astype(np.float32)
weight = np.maximum((1 - np.abs(2 * sx / wf - 1)) * (1 - np.abs(2 * sy / hf - 1)), 1e-6)
weight = np.where(inside, weight, 0.0).astype(np.float32)

np.concatenate([colour, weight[..., None]], axis=2).astype(np.float32).tofile(out_path)
print('box', left, top, tw, th)
