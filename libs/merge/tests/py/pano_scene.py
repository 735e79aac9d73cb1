"""Panorama views of the real photo for the stitcher's end-to-end tests, OpenCV's stitcher on
the same views, and the scores of both.

The scene is flower.py's linear flower.png as a distant plane, seen with focal length 1000 px
about its centre, as in pano_frames.py. The views are W x H with focal length F, turned by
known rotations (R world to camera).

  pano_scene.py scene DIR        writes flower.f32 (the linear photo) and room.f32 (hdr_room.py's
                                 scene-linear truth) as float32 RGB; prints "flower W H" and
                                 "room W H"
  pano_scene.py views DIR N      N = 3 or 5 views in a row; view 1 is 1.4 times brighter and
                                 vignetted. Writes view_K.png (16-bit, linear, gAMA 1.0),
                                 view_K.dng (LinearRaw) and view_K_srgb.png (8-bit sRGB);
                                 prints "size W H" and "truth K F R00 .. R22"
  pano_scene.py stitch DIR N     the views as PNGs only (view_K.png, view_K_srgb.png; no DNG)
                                 and OpenCV's stitch of them (below), in one run: what the
                                 stitcher's own test reads; prints what both steps print
  pano_scene.py brackets DIR     two positions x three brackets (-2, 0, +2 EV) as LinearRaw
                                 DNGs bracket_P_E.dng with their exposure times
  pano_scene.py opencv DIR N     OpenCV's detail pipeline on the 8-bit views, with the steps of
                                 its stitching_detailed sample (ORB, BestOf2NearestMatcher,
                                 HomographyBasedEstimator, BundleAdjusterRay, horizontal wave
                                 correction, spherical warper, GainCompensator,
                                 GraphCutSeamFinder, MultiBandBlender) at full composing
                                 resolution. Writes opencv.png, opencv_owner.u8 (the seam
                                 masks' owner per panorama pixel, 255 for none),
                                 opencv_scene_grad.f32 (the owner's own gradient) and prints
                                 "opencv K M00 .. M22" (M = R K^-1, frame pixels in our
                                 convention to rays) and "opencv_size W H"
  pano_scene.py score DIR PW PH FS
                                 reads ours.f32 (linear RGB, PW x PH), ours_owner.u8 and
                                 ours_scene_grad.f32 (|grad log L| of the owning frame's own
                                 picture) and prints "seams ours V E N" and "seams opencv V E N":
                                 V the mean |grad log L| on the N seam pixels (owner changes to
                                 the right or below) over its mean on all owned pixels, E the
                                 seam mean over the owning frames' own gradient there
  pano_scene.py look DIR OUTDIR  writes ours.png and opencv.png (sRGB) to OUTDIR to look at
"""
import subprocess
import sys
from pathlib import Path

import cv2
import numpy as np
import tifffile

from flower import about_x, about_y, linear_photo, numbers
from hdr_room import dng_tags, truth, write_png

W, H, F, SCENE_F = 1000, 700, 1150.0, 1000.0
to_ours = np.array([[1, 0, 0.5], [0, 1, 0.5], [0, 0, 1]])
to_cv = np.array([[1, 0, -0.5], [0, 1, -0.5], [0, 0, 1]])
TIMES = {-2: '1/256', 0: '1/64', 2: '1/16'}


def rotations(n):
    if n == 3:
        return [about_y(y) for y in (-17, 0, 17)]
    if n == 5:
        return [about_x(p) @ about_y(y) for p, y in ((1.5, -24), (-1, -12), (0, 0), (1, 12), (-1.5, 24))]
    if n == 2:
        return [about_y(y) for y in (-12, 12)]
    raise SystemExit(f'no set of {n} views')


def render(photo, r):
    ph, pw = photo.shape[:2]
    k_frame = np.array([[F, 0, W / 2], [0, F, H / 2], [0, 0, 1]])
    k_scene = np.array([[SCENE_F, 0, pw / 2], [0, SCENE_F, ph / 2], [0, 0, 1]])
    to_photo = k_scene @ r.T @ np.linalg.inv(k_frame)
    corners = np.array([[0, 0, 1], [W, 0, 1], [0, H, 1], [W, H, 1]], dtype=float).T
    seen = to_photo @ corners
    seen = seen[:2] / seen[2]
    if seen.min() < 0 or seen[0].max() > pw or seen[1].max() > ph:
        raise SystemExit(f'a view reaches outside the photo: {seen}')
    m = to_cv @ to_photo @ to_ours
    return np.maximum(cv2.warpPerspective(photo, m, (W, H), flags=cv2.INTER_LINEAR | cv2.WARP_INVERSE_MAP,
                                          borderMode=cv2.BORDER_REFLECT), 0).astype(np.float64)


def vignetted(img, gain):
    ys, xs = np.mgrid[0:H, 0:W]
    r2 = ((xs + 0.5 - W / 2) ** 2 + (ys + 0.5 - H / 2) ** 2) / ((W / 2) ** 2 + (H / 2) ** 2)
    return img * gain * (1 - 0.3 * r2)[..., None]


def quantised(v):
    return np.round(np.clip(v, 0, 1) * 65535).astype(np.uint16)


def srgb8(v):
    v = np.clip(v, 0, 1)
    e = np.where(v <= 0.0031308, 12.92 * v, 1.055 * v ** (1 / 2.4) - 0.055)
    return np.round(e * 255).astype(np.uint8)


def srgb8_of_16(q):
    """srgb8(q / 65535) of 16-bit samples, by the formula on the 65536 codes."""
    return srgb8(np.arange(65536) / 65535.0)[q]


def write_dng(path, pixels):
    tifffile.imwrite(path, pixels, photometric=34892, planarconfig='contig', extratags=dng_tags())


def set_exposures(items):
    """Writes each (DNG path, exposure time) pair's tags in one exiftool run: a run a file spent
    most of its processor time starting exiftool."""
    commands = []
    for path, time in items:
        commands += [f'-ExposureTime={time}', str(path), '-execute']
    subprocess.run(['exiftool', *commands[:-1], '-common_args', '-q', '-overwrite_original', '-FNumber=8', '-ISO=100'],
                   check=True)


def scene(folder):
    for name, img in (('flower', linear_photo()), ('room', truth())):
        np.ascontiguousarray(img, dtype=np.float32).tofile(folder / f'{name}.f32')
        print(name, img.shape[1], img.shape[0])


def views(folder, n, dng=True):
    photo = linear_photo()
    print('size', W, H)
    dngs = []
    for k, r in enumerate(rotations(n)):
        img = render(photo, r)
        if k == 1:
            img = vignetted(img, 1.4)
        q = quantised(img)
        write_png(folder / f'view_{k}.png', q)
        if dng:
            write_dng(folder / f'view_{k}.dng', q)
            dngs.append((folder / f'view_{k}.dng', TIMES[0]))
        cv2.imwrite(str(folder / f'view_{k}_srgb.png'), srgb8_of_16(q)[..., ::-1])
        print('truth', k, repr(F), numbers(r))
    if dngs:
        set_exposures(dngs)


def brackets(folder):
    photo = linear_photo()
    dngs = []
    for p, r in enumerate(rotations(2)):
        img = render(photo, r)
        for ev in (-2, 0, 2):
            write_dng(folder / f'bracket_{p}_{ev}.dng', quantised(img * 2.0 ** ev))
            dngs.append((folder / f'bracket_{p}_{ev}.dng', TIMES[ev]))
    set_exposures(dngs)


def opencv(folder, n):
    full = [cv2.imread(str(folder / f'view_{k}_srgb.png')) for k in range(n)]
    work_scale = min(1.0, np.sqrt(0.6e6 / (W * H)))
    seam_scale = min(1.0, np.sqrt(0.1e6 / (W * H)))
    seam_work_aspect = seam_scale / work_scale
    finder = cv2.ORB.create()
    features, seam_images = [], []
    for k, img in enumerate(full):
        work = cv2.resize(img, None, fx=work_scale, fy=work_scale, interpolation=cv2.INTER_LINEAR_EXACT)
        f = cv2.detail.computeImageFeatures2(finder, work)
        f.img_idx = k
        features.append(f)
        seam_images.append(cv2.resize(img, None, fx=seam_scale, fy=seam_scale, interpolation=cv2.INTER_LINEAR_EXACT))
    matcher = cv2.detail_BestOf2NearestMatcher(False, 0.3)
    pairwise = matcher.apply2(features)
    matcher.collectGarbage()
    kept = [int(i) for i in np.ravel(cv2.detail.leaveBiggestComponent(features, pairwise, 1.0))]
    if len(kept) != n:
        raise SystemExit(f'OpenCV kept {kept}')
    ok, cameras = cv2.detail_HomographyBasedEstimator().apply(features, pairwise, None)
    if not ok:
        raise SystemExit('OpenCV: homography estimation failed')
    for c in cameras:
        c.R = c.R.astype(np.float32)
    adjuster = cv2.detail_BundleAdjusterRay()
    adjuster.setConfThresh(1.0)
    adjuster.setRefinementMask(np.ones((3, 3), np.uint8))
    ok, cameras = adjuster.apply(features, pairwise, cameras)
    if not ok:
        raise SystemExit('OpenCV: bundle adjustment failed')
    warped_scale = float(np.median([c.focal for c in cameras]))
    rmats = cv2.detail.waveCorrect([np.copy(c.R) for c in cameras], cv2.detail.WAVE_CORRECT_HORIZ)
    for c, r in zip(cameras, rmats):
        c.R = r

    # Seams at seam scale.
    warper = cv2.PyRotationWarper('spherical', warped_scale * seam_work_aspect)
    corners, masks_warped, images_warped, sizes = [], [], [], []
    for img, c in zip(seam_images, cameras):
        k = c.K().astype(np.float32)
        k[0, 0] *= seam_work_aspect
        k[0, 2] *= seam_work_aspect
        k[1, 1] *= seam_work_aspect
        k[1, 2] *= seam_work_aspect
        corner, warped = warper.warp(img, k, c.R, cv2.INTER_LINEAR, cv2.BORDER_REFLECT)
        corners.append(corner)
        sizes.append((warped.shape[1], warped.shape[0]))
        images_warped.append(warped.astype(np.float32))
        mask = 255 * np.ones((img.shape[0], img.shape[1]), np.uint8)
        _, mask_w = warper.warp(mask, k, c.R, cv2.INTER_NEAREST, cv2.BORDER_CONSTANT)
        masks_warped.append(mask_w)
    compensator = cv2.detail.ExposureCompensator_createDefault(cv2.detail.ExposureCompensator_GAIN)
    compensator.feed(corners=corners, images=[w.astype(np.uint8) for w in images_warped], masks=masks_warped)
    seam_finder = cv2.detail_GraphCutSeamFinder('COST_COLOR')
    masks_umat = [cv2.UMat(m) for m in masks_warped]
    found = seam_finder.find(images_warped, corners, masks_umat)
    masks_warped = [np.asarray((m if found is None else f).get()) for m, f in
                    zip(masks_umat, found if found is not None else masks_umat)]

    # Composition at full resolution.
    compose_work_aspect = 1.0 / work_scale
    warper = cv2.PyRotationWarper('spherical', warped_scale * compose_work_aspect)
    blender = None
    placed = []
    for idx, (img, c) in enumerate(zip(full, cameras)):
        k = c.K().astype(np.float32)
        k[0, 0] *= compose_work_aspect
        k[0, 2] *= compose_work_aspect
        k[1, 1] *= compose_work_aspect
        k[1, 2] *= compose_work_aspect
        corner, warped = warper.warp(img, k, c.R, cv2.INTER_LINEAR, cv2.BORDER_REFLECT)
        mask = 255 * np.ones((img.shape[0], img.shape[1]), np.uint8)
        _, mask_w = warper.warp(mask, k, c.R, cv2.INTER_NEAREST, cv2.BORDER_CONSTANT)
        compensator.apply(idx, corners[idx], warped, mask_w)
        dilated = cv2.dilate(masks_warped[idx], None)
        seam_mask = cv2.resize(dilated, (mask_w.shape[1], mask_w.shape[0]), 0, 0, cv2.INTER_LINEAR_EXACT)
        mask_w = cv2.bitwise_and(seam_mask, mask_w)
        placed.append((corner, warped, mask_w))
        # Frame pixels in our convention to rays of OpenCV's world, at full size.
        ray = c.R.astype(np.float64) @ np.linalg.inv(k.astype(np.float64)) @ to_cv
        print('opencv', idx, numbers(ray))
    x0 = min(p[0][0] for p in placed)
    y0 = min(p[0][1] for p in placed)
    x1 = max(p[0][0] + p[1].shape[1] for p in placed)
    y1 = max(p[0][1] + p[1].shape[0] for p in placed)
    blend_width = np.sqrt((x1 - x0) * (y1 - y0)) * 5 / 100
    bands = int(np.ceil(np.log(blend_width) / np.log(2.0)) - 1.0)
    blender = cv2.detail_MultiBandBlender(0, bands)
    blender.prepare((x0, y0, x1 - x0, y1 - y0))
    owner = np.full((y1 - y0, x1 - x0), 255, np.uint8)
    scene_grad = np.zeros((y1 - y0, x1 - x0), np.float32)
    for idx, (corner, warped, mask_w) in enumerate(placed):
        blender.feed(cv2.UMat(warped.astype(np.int16)), mask_w, corner)
        ox, oy = corner[0] - x0, corner[1] - y0
        region = owner[oy:oy + mask_w.shape[0], ox:ox + mask_w.shape[1]]
        mine = (mask_w > 0) & (region == 255)
        region[mine] = idx
        g = log_gradient(srgb_to_linear(np.asarray(warped)[..., ::-1]))
        scene_grad[oy:oy + mask_w.shape[0], ox:ox + mask_w.shape[1]][mine] = g[mine]
    result, result_mask = blender.blend(None, None)
    result = np.clip(result, 0, 255).astype(np.uint8)
    result = np.asarray(result.get() if hasattr(result, 'get') else result)
    result_mask = np.asarray(result_mask.get() if hasattr(result_mask, 'get') else result_mask)
    owner[result_mask == 0] = 255
    cv2.imwrite(str(folder / 'opencv.png'), result)
    owner.tofile(folder / 'opencv_owner.u8')
    scene_grad.tofile(folder / 'opencv_scene_grad.f32')
    print('opencv_size', x1 - x0, y1 - y0)


def log_gradient(linear_rgb):
    """|grad log L| by forward differences, the last row and column repeating."""
    lum = 0.2126 * linear_rgb[..., 0] + 0.7152 * linear_rgb[..., 1] + 0.0722 * linear_rgb[..., 2]
    ll = np.log(np.maximum(lum, 1e-6))
    gx = np.diff(ll, axis=1, append=ll[:, -1:])
    gy = np.diff(ll, axis=0, append=ll[-1:, :])
    return np.hypot(gx, gy)


def seam_visibility(linear_rgb, owner, scene_grad):
    """As the blender's photo test measures it, the mean |grad log L| on the seam over its mean
    on all owned pixels; and the same seam mean over the owning frame's own gradient there,
    which does not favour seams that run through smooth parts."""
    g = log_gradient(linear_rgb)[:-1, :-1]
    o = owner[:-1, :-1]
    right, below = owner[:-1, 1:], owner[1:, :-1]
    # Pixels whose 2 x 2 neighbourhood is owned throughout.
    owned = (o != 255) & (right != 255) & (below != 255) & (owner[1:, 1:] != 255)
    seam = owned & ((o != right) | (o != below))
    scene = scene_grad[:-1, :-1]
    return float(g[seam].mean() / g[owned].mean()), float(g[seam].mean() / scene[seam].mean()), int(seam.sum())


def srgb_to_linear(v8):
    """8-bit sRGB codes to linear, by the formula on the 256 codes."""
    if v8.dtype != np.uint8:
        raise SystemExit(f'8-bit codes expected, not {v8.dtype}')
    v = np.arange(256, dtype=np.float64) / 255.0
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)[v8]


def score(folder, pw, ph):
    ours = np.fromfile(folder / 'ours.f32', dtype='<f4').reshape(ph, pw, 3).astype(np.float64)
    ours_owner = np.fromfile(folder / 'ours_owner.u8', dtype=np.uint8).reshape(ph, pw)
    ours_scene = np.fromfile(folder / 'ours_scene_grad.f32', dtype='<f4').reshape(ph, pw)
    theirs = cv2.imread(str(folder / 'opencv.png'))[..., ::-1]
    owner = np.fromfile(folder / 'opencv_owner.u8', dtype=np.uint8).reshape(theirs.shape[:2])
    their_scene = np.fromfile(folder / 'opencv_scene_grad.f32', dtype='<f4').reshape(theirs.shape[:2])
    v, excess, count = seam_visibility(ours, ours_owner, ours_scene)
    print('seams ours', v, excess, count)
    v, excess, count = seam_visibility(srgb_to_linear(theirs), owner, their_scene)
    print('seams opencv', v, excess, count)


def look(folder, out, pw, ph):
    Path(out).mkdir(parents=True, exist_ok=True)
    ours = np.fromfile(folder / 'ours.f32', dtype='<f4').reshape(ph, pw, 3).astype(np.float64)
    cv2.imwrite(str(Path(out) / 'pano_ours.png'), srgb8(ours)[..., ::-1])
    cv2.imwrite(str(Path(out) / 'pano_opencv.png'), cv2.imread(str(folder / 'opencv.png')))


if __name__ == '__main__':
    what, folder = sys.argv[1], Path(sys.argv[2])
    if what == 'scene':
        scene(folder)
    elif what == 'views':
        views(folder, int(sys.argv[3]))
    elif what == 'stitch':
        # One start-up of Python and OpenCV for both steps, and no DNGs the test never reads.
        views(folder, int(sys.argv[3]), dng=False)
        opencv(folder, int(sys.argv[3]))
    elif what == 'brackets':
        brackets(folder)
    elif what == 'opencv':
        opencv(folder, int(sys.argv[3]))
    elif what == 'score':
        score(folder, int(sys.argv[3]), int(sys.argv[4]))
    elif what == 'look':
        look(folder, sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
    else:
        raise SystemExit(f'unknown step {what}')
