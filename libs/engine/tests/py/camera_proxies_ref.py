"""Reference fit proxies in numpy float32, for the proxy tests.

argv: a folder holding params.json, mosaic.u16, preview.jpg and our results raw.f32,
preview.f32 and clipped.u8. The raw proxy: the crop's photosites scaled to 0 at black and 1 at
white, block means per colour (the block's largest sample where it reaches the clip level),
box means down to the proxy, then the working-colour map. The preview proxy: Pillow's decode
(with the same reduced-scale hint), cut to the crop when it shows the whole active area,
linearised to Rec. 2020 and box-reduced. Prints "ok" or what differs.
"""
import json
import sys

import numpy as np
from PIL import Image

folder = sys.argv[1]
p = json.load(open(f"{folder}/params.json"))
w, h = p["width"], p["height"]
cx, cy, cw, ch = p["crop"]
f, size = p["factor"], p["size"]
mosaic = np.fromfile(f"{folder}/mosaic.u16", dtype=np.uint16).reshape(h, w)

scale = np.float32(1.0) / np.float32(16383.0 - 512.0)
norm = (mosaic.astype(np.float32) - np.float32(512.0)) * scale
region = norm[cy:cy + (ch // f) * f, cx:cx + (cw // f) * f]
J, K = cw // f, ch // f
colour = np.zeros((f, f), dtype=int)
for a in range(f):
    for b in range(f):
        yy, xx = (cy + a) % 2, (cx + b) % 2
        colour[a, b] = 0 if (yy, xx) == (0, 0) else 2 if (yy, xx) == (1, 1) else 1
blocks = region.reshape(K, f, J, f).transpose(0, 2, 1, 3)  # K, J, f, f
binned = np.zeros((K, J, 3), dtype=np.float64)
for c in range(3):
    sel = blocks[:, :, colour == c]
    mean = sel.astype(np.float64).mean(axis=2)
    top = sel.max(axis=2)
    binned[:, :, c] = np.where(top >= np.float32(0.99), top, mean)
binned = binned.astype(np.float32)
clip = (binned >= np.float32(0.99)).any(axis=2).astype(np.float32)


def box(img, ow, oh):
    ih, iw = img.shape[:2]
    assert iw % ow == 0 and ih % oh == 0, (iw, ih, ow, oh)
    fx, fy = iw // ow, ih // oh
    shape = (oh, fy, ow, fx) + img.shape[2:]
    return img.astype(np.float64).reshape(shape).mean(axis=(1, 3)).astype(np.float32)


k = min(size / J, size / K, 1.0)
ow, oh = max(1, round(J * k)), max(1, round(K * k))
raw = box(binned, ow, oh)
flags = (box(clip, ow, oh) > 0).astype(np.uint8)
g = np.exp2(np.float32(p["baseline"]))
gains = np.array(p["gains"], dtype=np.float32) * g
m = np.array(p["matrix"], dtype=np.float64).reshape(3, 3)
cam = (raw * gains).astype(np.float32)
raw = (cam.astype(np.float64) @ m.T).astype(np.float32)

ours_raw = np.fromfile(f"{folder}/raw.f32", dtype=np.float32).reshape(oh, ow, 3)
rel = np.abs(ours_raw.astype(np.float64) - raw) / np.maximum(np.abs(raw), 1e-6)
problems = []
if rel.max() > 1e-6:
    i = np.unravel_index(rel.argmax(), rel.shape)
    bad = int((rel > 1e-6).sum())
    problems.append(f"raw proxy differs by {rel.max():.3g} relative at {i}: {ours_raw[i]} vs {raw[i]} ({bad} values)")
ours_flags = np.fromfile(f"{folder}/clipped.u8", dtype=np.uint8).reshape(oh, ow)
if (ours_flags != flags).any():
    problems.append(f"{int((ours_flags != flags).sum())} clip flags differ")
if flags.sum() == 0:
    problems.append("the reference has no clipped pixel: the fixture lost its bright patch")

im = Image.open(f"{folder}/preview.jpg")
im.draft("RGB", (384, 384))
pv = np.asarray(im.convert("RGB"), dtype=np.float64) / 255.0
ph, pw = pv.shape[:2]
if abs((pw / ph) / (cw / ch) - 1) > 0.02:
    sx, sy = pw / w, ph / h
    rnd = lambda v: int(np.floor(v + 0.5))
    x2, y2, w2, h2 = rnd(sx * cx), rnd(sy * cy), rnd(sx * cw), rnd(sy * ch)
    pv = pv[y2:y2 + h2, x2:x2 + w2]
lin = np.where(pv <= 0.04045, pv / 12.92, ((pv + 0.055) / 1.055) ** 2.4)


def to_xyz(prim, white):
    xyz = np.array([[x / y, 1.0, (1 - x - y) / y] for x, y in prim]).T
    wx, wy = white
    s = np.linalg.solve(xyz, np.array([wx / wy, 1.0, (1 - wx - wy) / wy]))
    return xyz * s


d65 = (0.3127, 0.3290)
srgb = to_xyz([(0.64, 0.33), (0.30, 0.60), (0.15, 0.06)], d65)
rec2020 = to_xyz([(0.708, 0.292), (0.170, 0.797), (0.131, 0.046)], d65)
to2020 = np.linalg.inv(rec2020) @ srgb
ref_prev = box(lin.astype(np.float32), ow, oh)
ours_prev = np.fromfile(f"{folder}/preview.f32", dtype=np.float32).reshape(oh, ow, 3).astype(np.float64)
# Compared as 8-bit sRGB levels: ours back through the inverse matrix and the encoding.
back = np.clip(ours_prev @ np.linalg.inv(to2020).T, 0, 1)
enc = lambda v: np.where(v <= 0.0031308, 12.92 * v, 1.055 * v ** (1 / 2.4) - 0.055) * 255
levels = np.abs(enc(back) - enc(np.clip(ref_prev.astype(np.float64), 0, 1)))
if levels.max() > 1.0:
    i = np.unravel_index(levels.argmax(), levels.shape)
    problems.append(f"preview proxy differs by {levels.max():.3f} levels at {i}")
print("ok" if not problems else "\n".join(problems))
