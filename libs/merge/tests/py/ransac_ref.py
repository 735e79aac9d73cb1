"""Synthetic point matches with a known motion, and OpenCV's RANSAC fits of them.

Prints one case a line, every number as repr:
  case NAME MOTION W H N a(2N) b(2N) true(9) cv_homography(9) cv_similarity(9)
MOTION is 'homography' or 'similarity'; the matches carry 0.5 px of noise, and the given share
of them are outliers placed anywhere in the frame. A fit OpenCV does not find is nine NaNs.
"""
import cv2
import numpy as np

W, H, N = 1000.0, 750.0, 200
rng = np.random.default_rng(103)


def similarity(angle, scale, tx, ty):
    c, s = scale * np.cos(angle), scale * np.sin(angle)
    return np.array([[c, -s, tx], [s, c, ty], [0, 0, 1]])


def homography(k):
    m = similarity(0.03 * k, 1.0 + 0.02 * k, 12.0 * k, -7.0 * k)
    m[2, 0], m[2, 1] = 4e-5 * k, -3e-5 * k
    return m / m[2, 2]


def mapped(m, p):
    q = np.c_[p, np.ones(len(p))] @ m.T
    return q[:, :2] / q[:, 2:3]


def flat(m):
    return np.full(9, np.nan) if m is None else np.ravel(m)


for motion in ('homography', 'similarity'):
    for k, outliers in enumerate((0.0, 0.1, 0.25, 0.4, 0.5)):
        m = homography(k + 1) if motion == 'homography' else similarity(0.05 * (k + 1), 1.0 - 0.03 * k, -9.0 * k, 5.0)
        a = rng.uniform((0, 0), (W, H), size=(N, 2))
        b = mapped(m, a) + rng.normal(0, 0.5, size=(N, 2))
        bad = rng.choice(N, int(N * outliers), replace=False)
        b[bad] = rng.uniform((0, 0), (W, H), size=(len(bad), 2))
        cv_h, _ = cv2.findHomography(a, b, cv2.RANSAC, 3.0)
        cv_s, _ = cv2.estimateAffinePartial2D(a, b)
        if cv_s is not None:
            cv_s = np.vstack([cv_s, [0, 0, 1]])
        values = [W, H, N, *np.ravel(a), *np.ravel(b), *np.ravel(m), *flat(cv_h), *flat(cv_s)]
        print('case', f'{motion}_{int(outliers * 100)}', motion, *(repr(float(v)) for v in values))
