"""Panorama frames of the real photo, and OpenCV's detail pipeline on them.

The linear flower photo (flower.py) is a distant scene: a plane at unit depth seen with focal
length 1000 px about its centre. Four 1200 x 900 frames of focal length 1400 look at it in a
2 x 2 grid, ±15° of yaw and ±11.5° of pitch (about 35 % overlap), rendered with
cv2.warpPerspective; a fifth, of smoothed noise, overlaps none of them (frame 2).
OpenCV then registers all five as its stitching_detailed sample does: work scale for 0.6
megapixels, ORB features, BestOf2NearestMatcher(match_conf 0.3), leaveBiggestComponent
(confidence 1), HomographyBasedEstimator, BundleAdjusterRay (confidence 1).

Usage: pano_frames.py FOLDER
Writes FOLDER/frame-K.f32 (float32 RGB) and prints: size W H; truth K F R00..R22 for the
photo's frames (R world to camera); opencv K M00..M22 for every frame OpenCV placed, M = R K⁻¹
the rays of the frame's pixels in OpenCV's world, pixels in our convention (centres at +0.5),
so that M_b⁻¹ M_a maps frame a's pixels to frame b's.
"""
import sys

import cv2
import numpy as np

from flower import about_x, about_y, linear_photo, numbers

folder = sys.argv[1]
W, H, F, SCENE_F = 1200, 900, 1400.0, 1000.0
LONE = 2


to_ours = np.array([[1, 0, 0.5], [0, 1, 0.5], [0, 0, 1]])
to_cv = np.array([[1, 0, -0.5], [0, 1, -0.5], [0, 0, 1]])

photo = linear_photo()
ph, pw = photo.shape[:2]
k_frame = np.array([[F, 0, W / 2], [0, F, H / 2], [0, 0, 1]])
k_scene = np.array([[SCENE_F, 0, pw / 2], [0, SCENE_F, ph / 2], [0, 0, 1]])

rotations = [about_x(p) @ about_y(y) for p, y in ((-11.5, -15), (-11.5, 15), (11.5, -15), (11.5, 15))]
frames = []
for r in rotations:
    # Frame pixel -> direction -> photo pixel, in our convention, then OpenCV's.
    to_photo = k_scene @ r.T @ np.linalg.inv(k_frame)
    corners = np.array([[0, 0, 1], [W, 0, 1], [0, H, 1], [W, H, 1]], dtype=float).T
    seen = to_photo @ corners
    seen = seen[:2] / seen[2]
    if seen.min() < 0 or seen[0].max() > pw or seen[1].max() > ph:
        raise SystemExit(f'a frame reaches outside the photo: {seen}')
    m = to_cv @ to_photo @ to_ours
    frames.append(np.maximum(cv2.warpPerspective(photo, m, (W, H), flags=cv2.INTER_LINEAR | cv2.WARP_INVERSE_MAP,
                                                 borderMode=cv2.BORDER_REFLECT), 0).astype(np.float32))

rng = np.random.default_rng(59102)
noise = cv2.GaussianBlur(rng.uniform(0, 1, (H, W, 3)).astype(np.float32), (0, 0), 3)
noise = (noise - noise.min()) / (noise.max() - noise.min())
frames.insert(LONE, (0.02 + 0.4 * noise ** 2).astype(np.float32))
for k, img in enumerate(frames):
    np.ascontiguousarray(img).tofile(f'{folder}/frame-{k}.f32')

print('size', W, H)
for k, r in enumerate(rotations):
    print('truth', k if k < LONE else k + 1, repr(F), numbers(r))

# OpenCV's detail pipeline, on 8-bit renderings of the linear frames.
work_scale = min(1.0, np.sqrt(0.6e6 / (W * H)))
images = []
for img in frames:
    small = cv2.resize(img, None, fx=work_scale, fy=work_scale, interpolation=cv2.INTER_LINEAR_EXACT)
    images.append((np.clip(small, 0, 1) ** (1 / 2.2) * 255 + 0.5).astype(np.uint8))
finder = cv2.ORB.create()
features = [cv2.detail.computeImageFeatures2(finder, img) for img in images]
for k, f in enumerate(features):
    f.img_idx = k
matcher = cv2.detail_BestOf2NearestMatcher(False, 0.3)
pairwise = matcher.apply2(features)
matcher.collectGarbage()
kept = cv2.detail.leaveBiggestComponent(features, pairwise, 1.0)
kept = [int(i) for i in np.ravel(kept)]
placed = [features[i] for i in kept]
pairwise = matcher.apply2(placed)
ok, cameras = cv2.detail_HomographyBasedEstimator().apply(placed, pairwise, None)
if not ok:
    raise SystemExit('OpenCV: homography estimation failed')
for c in cameras:
    c.R = c.R.astype(np.float32)
adjuster = cv2.detail_BundleAdjusterRay()
adjuster.setConfThresh(1.0)
adjuster.setRefinementMask(np.ones((3, 3), np.uint8))
ok, cameras = adjuster.apply(placed, pairwise, cameras)
if not ok:
    raise SystemExit('OpenCV: bundle adjustment failed')
scale_up = np.array([[1 / work_scale, 0, 0], [0, 1 / work_scale, 0], [0, 0, 1]])
for i, c in zip(kept, cameras):
    k = scale_up @ c.K().astype(np.float64)
    # Frame pixels (ours) to rays of OpenCV's world: R K⁻¹.
    ray = c.R.astype(np.float64) @ np.linalg.inv(k) @ to_cv
    print('opencv', i, numbers(ray))
