"""Crops of the linear photo for the feature tests, and OpenCV's Harris corners on them.

Usage: features_ref.py FOLDER
Writes FOLDER/{base,shifted,warped}.f32 (float32 RGB, row-major, W x H) and prints:
  size W H
  motion NAME m(9)      the map from base pixels to the other image's, in our convention
  opencv NAME R         repeatability of goodFeaturesToTrack(useHarrisDetector=True)
Repeatability: the share of base corners, mapped at least 32 px inside the other image, that
have a corner of the other image within 1.5 px.
"""
import sys

import cv2
import numpy as np

from flower import about, centred, grey, linear_photo, moved_crop, numbers, similarity

folder = sys.argv[1]
X0, Y0, W, H = 400, 300, 1100, 800
SHIFT = (13, -9)
INSET = 32  # beyond the 22-pixel margin of the corner search
photo = linear_photo()

base = np.ascontiguousarray(photo[Y0:Y0 + H, X0:X0 + W])
shifted = np.ascontiguousarray(photo[Y0 - SHIFT[1]:Y0 - SHIFT[1] + H, X0 - SHIFT[0]:X0 - SHIFT[0] + W])
mild = about(similarity(1.0, 1.02), W / 2, H / 2)
mild[2, 0], mild[2, 1] = 1.5e-5, -1e-5
mild /= mild[2, 2]
warped = moved_crop(photo, mild, X0, Y0, W, H)
for name, img in (('base', base), ('shifted', shifted), ('warped', warped)):
    img.astype(np.float32).tofile(f'{folder}/{name}.f32')

shift = np.array([[1, 0, SHIFT[0]], [0, 1, SHIFT[1]], [0, 0, 1]], dtype=np.float64)
print('size', W, H)
print('motion shifted', numbers(centred(shift)))
print('motion warped', numbers(centred(mild)))


def corners(img):
    g = grey(img)
    pts = cv2.goodFeaturesToTrack(g, maxCorners=1500, qualityLevel=0.01, minDistance=3, blockSize=3,
                                  useHarrisDetector=True, k=0.04)
    return pts.reshape(-1, 2).astype(np.float64)


def repeatability(a, b, m):
    q = np.c_[a, np.ones(len(a))] @ m.T
    q = q[:, :2] / q[:, 2:3]
    inside = (q[:, 0] >= INSET) & (q[:, 0] <= W - INSET) & (q[:, 1] >= INSET) & (q[:, 1] <= H - INSET)
    q = q[inside]
    d = np.sqrt(((q[:, None, :] - b[None, :, :]) ** 2).sum(-1)).min(1)
    return float((d <= 1.5).mean())


ours_base = corners(base)
for name, img, m in (('shifted', shifted, shift), ('warped', warped, mild)):
    print('opencv', name, repeatability(ours_base, corners(img), m))
