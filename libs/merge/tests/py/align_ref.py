"""Frames of a hand-held bracket made from the linear photo, and OpenCV's alignment of them.

Usage: align_ref.py FOLDER
The reference is a crop of the photo; each frame is the same crop of the photo moved by a known
motion with cv2.warpPerspective on floats, and again scaled by 4 (2 EV) and clipped at 1.
Writes FOLDER/reference.f32 and FOLDER/NAME.f32 (float32 RGB, row-major) and prints:
  size W H
  case NAME MOTION truth(9) opencv_error
truth maps reference pixels to the frame's, in our convention (pixel centres at +0.5).
opencv_error: the mean distance over the four corners between truth and OpenCV's estimate
(ORB of 1500 features with the Harris score, a cross-checked Hamming BFMatcher and
findHomography with RANSAC), on the same working images as ours: the grey formula with the
gain that brings the median to 0.18, at full resolution, as 8-bit.
"""
import sys

import cv2
import numpy as np

from flower import about, centred, grey, linear_photo, moved_crop, numbers, similarity

folder = sys.argv[1]
X0, Y0, W, H = 300, 200, 1600, 1100
photo = linear_photo()
reference = np.ascontiguousarray(photo[Y0:Y0 + H, X0:X0 + W])
reference.tofile(f'{folder}/reference.f32')

shift = np.array([[1, 0, 7.3], [0, 1, -4.6], [0, 0, 1]])
turn = about(similarity(0.5, 1.01), W / 2, H / 2)
mild = about(similarity(-0.7, 0.99, 5.0, 3.0), W / 2, H / 2)
mild[2, 0], mild[2, 1] = 1.2e-5, -0.8e-5
mild /= mild[2, 2]


def median_luma(img, clip=1.0):
    px = img.reshape(-1, 3)
    px = px[::max(len(px) // 100000, 1)]
    kept = px[np.nanmax(px, axis=1) < np.float32(0.98) * np.float32(clip)]
    l = np.sort(np.float32(0.25) * kept[:, 0] + np.float32(0.6) * kept[:, 1] + np.float32(0.15) * kept[:, 2])
    return max(float(l[len(l) // 2]), 1e-6) if len(l) else clip


def orb(img, gain):
    g = np.round(grey(img, gain) * 255).astype(np.uint8)
    o = cv2.ORB_create(nfeatures=1500, scoreType=cv2.ORB_HARRIS_SCORE)
    return o.detectAndCompute(g, None)


def corner_error(m, truth):
    c = np.array([[0, 0, 1], [W, 0, 1], [W, H, 1], [0, H, 1]], dtype=np.float64)
    p, q = c @ m.T, c @ truth.T
    return float(np.mean(np.hypot(p[:, 0] / p[:, 2] - q[:, 0] / q[:, 2], p[:, 1] / p[:, 2] - q[:, 1] / q[:, 2])))


print('size', W, H)
l_ref = median_luma(reference)
gain = 0.18 / l_ref
ref_kp, ref_desc = orb(reference, gain)
for motion, m in (('shift', shift), ('turn', turn), ('homography', mild)):
    moved = moved_crop(photo, m, X0, Y0, W, H)
    for bracket in (False, True):
        frame = np.minimum(moved * np.float32(4), np.float32(1)) if bracket else moved
        name = motion + ('_2ev' if bracket else '')
        frame.astype(np.float32).tofile(f'{folder}/{name}.f32')
        kp, desc = orb(frame, gain * l_ref / max(median_luma(frame), 1e-6))
        pairs = cv2.BFMatcher(cv2.NORM_HAMMING, crossCheck=True).match(ref_desc, desc)
        a = np.float32([ref_kp[p.queryIdx].pt for p in pairs])
        b = np.float32([kp[p.trainIdx].pt for p in pairs])
        found, _ = cv2.findHomography(a, b, cv2.RANSAC, 3.0)
        error = corner_error(centred(found), centred(m)) if found is not None else float('inf')
        print('case', name, motion, numbers(centred(m)), repr(error))
