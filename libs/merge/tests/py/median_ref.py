"""Images for median_luma and numpy's answer on the same subsample.

Usage: median_ref.py FOLDER
Writes FOLDER/NAME.f32 (float32 RGB) and prints: case NAME W H CLIP MEDIAN (MEDIAN as float.hex).
Every s-th pixel from the first, s = max(count // 100000, 1); a pixel counts when its largest
channel that is a number is below 0.98 × clip; the upper median of their luminances, at least
1e-6, or clip when none counts.
"""
import sys
import warnings

import numpy as np

folder = sys.argv[1]
rng = np.random.default_rng(104)


def median_luma(img, clip):
    px = img.reshape(-1, 3)
    px = px[::max(len(px) // 100000, 1)]
    with warnings.catch_warnings():
        warnings.simplefilter('ignore', RuntimeWarning)  # all-NaN pixels: dropped below
        top = np.nanmax(px, axis=1)
    kept = px[top < np.float32(0.98) * np.float32(clip)]
    l = np.sort(np.float32(0.25) * kept[:, 0] + np.float32(0.6) * kept[:, 1] + np.float32(0.15) * kept[:, 2])
    return max(l[len(l) // 2], np.float32(1e-6)) if len(l) else np.float32(clip)


cases = []
# 640 x 480: every third pixel; a fifth of them bright, a few channels not a number.
img = rng.uniform(0, 1.3, size=(480, 640, 3)).astype(np.float32)
img[rng.random((480, 640)) < 0.01, 1] = np.nan
img[rng.random((480, 640)) < 0.002] = np.nan
cases.append(('noisy', img, 1.0))
# The same at a clip of 0.6: more pixels excluded.
cases.append(('low_clip', img, 0.6))
# 1000 x 450 (s = 4), dark with an even count of kept samples.
dark = (rng.gamma(2.0, 0.02, size=(450, 1000, 3))).astype(np.float32)
cases.append(('dark', dark, 0.995))
# Every pixel at or above 0.98 × clip.
cases.append(('all_clipped', np.full((300, 400, 3), 0.98, dtype=np.float32), 1.0))
for name, image, clip in cases:
    image.tofile(f'{folder}/{name}.f32')
    h, w = image.shape[:2]
    print('case', name, w, h, repr(float(clip)), float(median_luma(image, clip)).hex())
