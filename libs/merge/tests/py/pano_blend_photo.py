"""Two overlapping crops of the real photo (flower.py's linear flower.png, 2268 x 1512) for the
blender, as the stitch driver prepares them: natural logs of the colour (floored at 1e-6), tiles
on the 128-pixel grid of 7 levels in a canvas padded to 2304 x 1536, coverage for the hole fill
and 0/1 seam weights with the seam at column 1152. The second crop is 1.5 times brighter and
vignetted.

  make FOLDER      writes A.img/B.img (tile logs, 3 floats), A.cov/B.cov, A.seam/B.seam
                   (1 float) and prints the geometry
  measure FOLDER   reads ours.f32 (the blended logs of the photo's 2268 x 1512), blends the same
                   crops and seam masks with OpenCV's detail_MultiBandBlender (7 bands) and
                   prints the seam visibility of both: the mean |grad log L| on the seam
                   columns over its mean on the whole photo
"""
import sys

import numpy as np

from flower import linear_photo

F = np.float32
LEVELS, SEAM = 7, 1152
A_X, A_W = 0, 1408           # crop A: photo columns [0, 1408)
B_X = 896                    # crop B: photo columns [896, 2268)
PAD_W, PAD_H = 2304, 1536
SCALE = 2000.0               # logs as 16-bit integers for OpenCV


def crops():
    photo = linear_photo()
    h, w = photo.shape[:2]
    a = photo[:, A_X:A_X + A_W]
    b = photo[:, B_X:].astype(np.float64)
    bh, bw = b.shape[:2]
    ys, xs = np.mgrid[0:bh, 0:bw]
    r2 = ((xs + 0.5 - bw / 2) ** 2 + (ys + 0.5 - bh / 2) ** 2) / ((bw / 2) ** 2 + (bh / 2) ** 2)
    b = (b * 1.5 * (1 - 0.35 * r2)[..., None]).astype(F)
    return w, h, a, b


def logs(v):
    return np.log(np.maximum(v, F(1e-6))).astype(F)


def make(folder):
    w, h, a, b = crops()
    print('photo', w, h, 'levels', LEVELS, 'canvas', PAD_W, PAD_H, 'seam', SEAM)
    for name, x, crop in (('A', A_X, a), ('B', B_X, b)):
        tw = A_W if name == 'A' else PAD_W - B_X
        img = np.zeros((PAD_H, tw, 3), F)
        cov = np.zeros((PAD_H, tw), F)
        ch, cw = crop.shape[:2]
        img[:ch, :cw] = logs(crop)
        cov[:ch, :cw] = 1
        cols = x + np.arange(tw)
        winner = cols < SEAM if name == 'A' else cols >= SEAM
        seam = (cov * winner[None, :]).astype(F)
        img.tofile(f'{folder}/{name}.img.f32')
        cov.tofile(f'{folder}/{name}.cov.f32')
        seam.tofile(f'{folder}/{name}.seam.f32')
        print('tile', name, x, 0, tw, PAD_H)


def visibility(log_rgb):
    rgb = np.exp(log_rgb.astype(np.float64))
    lum = 0.2126 * rgb[..., 0] + 0.7152 * rgb[..., 1] + 0.0722 * rgb[..., 2]
    ll = np.log(np.maximum(lum, 1e-6))
    gx = ll[:-1, 1:] - ll[:-1, :-1]
    gy = ll[1:, :-1] - ll[:-1, :-1]
    g = np.hypot(gx, gy)
    return g[:, SEAM - 2:SEAM + 1].mean() / g.mean()


def measure(folder):
    import cv2
    w, h, a, b = crops()
    ours = np.fromfile(f'{folder}/ours.f32', dtype=F).reshape(h, w, 3)
    blender = cv2.detail_MultiBandBlender(0, LEVELS, cv2.CV_32F)
    blender.prepare((0, 0, w, h))
    for x, crop in ((A_X, a), (B_X, b)):
        cols = x + np.arange(crop.shape[1])
        winner = cols < SEAM if x == A_X else cols >= SEAM
        mask = np.repeat(np.where(winner, 255, 0).astype(np.uint8)[None, :], crop.shape[0], axis=0)
        img = np.clip(np.rint(logs(crop) * SCALE), -32767, 32767).astype(np.int16)
        blender.feed(img, mask, (x, 0))
    result, _ = blender.blend(None, None)
    theirs = result.astype(F) / F(SCALE)
    hard = np.where(np.arange(w)[None, :, None] < SEAM, logs(np.pad(a, ((0, 0), (0, w - A_W), (0, 0)))),
                    logs(np.pad(b, ((0, 0), (B_X, 0), (0, 0)))))
    print('ours', visibility(ours))
    print('opencv', visibility(theirs))
    print('unblended', visibility(hard))


if __name__ == '__main__':
    {'make': make, 'measure': measure}[sys.argv[1]](sys.argv[2])
