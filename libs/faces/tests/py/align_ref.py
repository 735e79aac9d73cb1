"""References of the face alignment: least-squares similarities by numpy's lstsq and OpenCV's
estimateAffinePartial2D, and resampled pictures by cv2.warpAffine (bilinear, edges repeated)
and by a float32 numpy transcription of the supersampling resampler.

Usage: align_ref.py OUTDIR. Writes smooth.rgb and noise.rgb (64 x 48 pictures, packed RGB: OpenCV
is met on the smooth one, whose steps of a 1/32 pixel change little; the transcription on seeded
noise, where every sample counts), one .rgb file per warp case and OUTDIR/manifest.jsonl: rows {"kind": "fit", "from", "to",
"lstsq", "opencv"} (points as [x, y] lists, transforms as [a, b, tx, ty]) and rows
{"kind": "warp", "picture", "t", "size", "k", "file", "by"}."""

import json
import math
import os
import sys

import cv2
import numpy as np

W, H = 64, 48


def picture():
    y, x = np.mgrid[0:H, 0:W].astype(np.float64)
    r = 128 + 100 * np.sin(x / 7.0) * np.cos(y / 9.0)
    g = 40 + 3 * x + 1.5 * y
    b = 200 - 2 * x + 60 * np.sin((x + y) / 11.0)
    return np.clip(np.round(np.stack([r, g, b], axis=-1)), 0, 255).astype(np.uint8)


def fits(rng):
    rows = []
    for n in range(40):
        src = rng.uniform(0, 200, (5, 2))
        angle = rng.uniform(-math.pi, math.pi)
        scale = math.exp(rng.uniform(math.log(0.05), math.log(20)))
        a, b = scale * math.cos(angle), scale * math.sin(angle)
        t = rng.uniform(-300, 300, 2)
        dst = np.stack([a * src[:, 0] - b * src[:, 1] + t[0], b * src[:, 0] + a * src[:, 1] + t[1]], axis=1)
        dst += rng.normal(0, 0.5 * scale, dst.shape)
        src = src.astype(np.float32)
        dst = dst.astype(np.float32)
        s64, d64 = src.astype(np.float64), dst.astype(np.float64)
        m = np.zeros((10, 4))
        m[0::2] = np.stack([s64[:, 0], -s64[:, 1], np.ones(5), np.zeros(5)], axis=1)
        m[1::2] = np.stack([s64[:, 1], s64[:, 0], np.zeros(5), np.ones(5)], axis=1)
        lsq = np.linalg.lstsq(m, d64.reshape(-1), rcond=None)[0]
        cv, _ = cv2.estimateAffinePartial2D(src, dst, method=cv2.RANSAC, ransacReprojThreshold=1e9)
        rows.append({"kind": "fit", "from": src.tolist(), "to": dst.tolist(), "lstsq": lsq.tolist(),
                     "opencv": [cv[0, 0], cv[1, 0], cv[0, 2], cv[1, 2]]})
    return rows


def supersampled(pic, t, size):
    """The resampler step by step in float32."""
    f = np.float32
    a, b, tx, ty = (f(v) for v in t)
    ow, oh = size
    inv = f(1) / np.sqrt(a * a + b * b)
    k = int(min(4, max(1, math.ceil(inv)))) if np.isfinite(inv) else 1
    v = a * a + b * b
    kf = f(k)
    ys, xs = np.mgrid[0:oh, 0:ow].astype(np.float32)
    total = np.zeros((oh, ow, 3), np.float32)
    p = pic.astype(np.float32)
    for i in range(k):
        for j in range(k):
            X = xs + (f(j) + f(0.5)) / kf - f(0.5)
            Y = ys + (f(i) + f(0.5)) / kf - f(0.5)
            dx, dy = X - tx, Y - ty
            sx, sy = (a * dx + b * dy) / v, (a * dy - b * dx) / v
            x0, y0 = np.floor(sx), np.floor(sy)
            fx, fy = (sx - x0)[..., None], (sy - y0)[..., None]
            c0 = np.clip(x0, 0, W - 1).astype(int)
            c1 = np.clip(x0 + 1, 0, W - 1).astype(int)
            r0 = np.clip(y0, 0, H - 1).astype(int)
            r1 = np.clip(y0 + 1, 0, H - 1).astype(int)
            one = f(1)
            total += (one - fy) * ((one - fx) * p[r0, c0] + fx * p[r0, c1]) + fy * ((one - fx) * p[r1, c0] + fx * p[r1, c1])
    out = total / f(k * k)
    return np.clip(np.sign(out) * np.floor(np.abs(out) + f(0.5)), 0, 255).astype(np.uint8), k


def similarity(scale, degrees, tx, ty):
    r = math.radians(degrees)
    return [scale * math.cos(r), scale * math.sin(r), tx, ty]


def main(out):
    os.makedirs(out, exist_ok=True)
    rng = np.random.default_rng(20270111)
    smooth = picture()
    smooth.tofile(os.path.join(out, "smooth.rgb"))
    noise = rng.integers(0, 256, (H, W, 3), dtype=np.uint8)
    noise.tofile(os.path.join(out, "noise.rgb"))
    rows = fits(rng)
    cases = [
        # scale >= 1: one sample per pixel, against OpenCV
        (similarity(1, 0, 0, 0), (40, 30)),
        (similarity(1, 0, -7.25, 3.5), (50, 40)),
        (similarity(1.7, 23, -10, -4), (56, 56)),
        (similarity(2.5, -140, 120, 90), (64, 64)),
        (similarity(1.2, 179, 80, 60), (48, 40)),
        (similarity(3.0, 90, 20, -30), (32, 48)),
        # shrinking: 2 to 4 samples per axis, against the transcription
        (similarity(0.5, 0, 0, 0), (32, 24)),
        (similarity(0.45, 37, 10, -5), (30, 30)),
        (similarity(0.3, -100, 25, 20), (20, 24)),
        (similarity(0.26, 160, 18, 15), (17, 13)),
        (similarity(0.1, 45, 3, 2), (9, 9)),
    ]
    for n, (t, size) in enumerate(cases):
        t = [float(np.float32(v)) for v in t]
        k = supersampled(smooth, t, size)[1]
        pic = smooth if k == 1 else noise
        mine = supersampled(pic, t, size)[0]
        if k == 1:
            m = np.array([[t[0], -t[1], t[2]], [t[1], t[0], t[3]]], np.float64)
            ref = cv2.warpAffine(pic, m, size, flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_REPLICATE)
            by = "opencv"
        else:
            ref, by = mine, "numpy"
        path = os.path.join(out, "warp%d.rgb" % n)
        np.ascontiguousarray(ref).tofile(path)
        rows.append({"kind": "warp", "picture": "smooth" if k == 1 else "noise", "t": t, "size": list(size), "k": k, "file": path, "by": by})
    with open(os.path.join(out, "manifest.jsonl"), "w") as f:
        for r in rows:
            f.write(json.dumps(r) + "\n")
    print("rows", len(rows))


if __name__ == "__main__":
    main(sys.argv[1])
