"""OpenCV's rotation warpers on random cameras and frame points: the panorama point of the
direction a frame point looks along, for the spherical, cylindrical and plane surfaces.

Usage: pano_warp_ref.py
Prints per point: point KIND SCALE FOCAL CX CY R00 .. R22 PX PY U V, with R world to camera
(OpenCV takes its transpose) and every input as the float32 value OpenCV worked with.
"""
import cv2
import numpy as np

from flower import numbers

rng = np.random.default_rng(59103)


for kind in ('spherical', 'cylindrical', 'plane'):
    for _ in range(40):
        focal = np.float32(rng.uniform(600, 3000))
        w, h = 1200.0, 900.0
        axis = rng.normal(size=3)
        axis /= np.linalg.norm(axis)
        angle = np.deg2rad(rng.uniform(0, 35))
        r, _ = cv2.Rodrigues((axis * angle).reshape(3, 1))
        r = r.astype(np.float32)
        k = np.float32([[focal, 0, w / 2], [0, focal, h / 2], [0, 0, 1]])
        scale = np.float32(focal * rng.uniform(0.7, 1.3))
        warper = cv2.PyRotationWarper(kind, float(scale))
        for _ in range(5):
            p = (float(np.float32(rng.uniform(0, w))), float(np.float32(rng.uniform(0, h))))
            u, v = warper.warpPoint(p, k, r.T.copy())
            print('point', kind, numbers([scale, focal, w / 2, h / 2]), numbers(r), numbers(p), numbers([u, v]))
