"""Brackets of a real HDR photo for the HDR merge's tests, and the scores of the merges.

The truth T is libjxl-testdata's hdr_room.png (16-bit HLG BT.2020, 676 x 449, BSD-3) made
scene-linear with the HLG inverse OETF; a bracket at k EV is clip(T x 2^k x G, 0, 1) quantised
to 16 bits, written as a LinearRaw DNG (tifffile, as libs/raw/tests/py/make_dngs.py writes
them; exposure times set by exiftool) and as a 16-bit PNG marked linear (gAMA 1.0).

Usage:
  hdr_room.py make DIR    writes truth.f32 (T x G), the brackets plain_*.dng and plain_*.png,
                          moved_p2.dng (the +2 EV frame moved by a known turn and shift before
                          clipping) and ghost_*.dng (a bright disc moving between the frames);
                          prints "size W H", "move" with the motion in our pixel convention
                          and "times" with the exposure times
  hdr_room.py score DIR [LOOK_DIR]
                          scores the merges the test wrote (ours_*.f32, mask_*.f32) against
                          the truth, beside OpenCV's Debevec merge of 8-bit copies with one
                          global scale fitted; with LOOK_DIR, writes pictures to look at there
                          (ours and OpenCV's Mertens fusion of the ghost brackets)
  hdr_room.py tint PLAIN.png TINTED.png
                          compares two previews of the ghost brackets' merge: prints "tint",
                          the share of the pixels inside the discs that are redder in TINTED
                          and the share of those far from the discs that differ at all
"""
import subprocess
import sys
from pathlib import Path

import cv2
import numpy as np
import tifffile

PHOTO = Path('/usr/share/libjxl-testdata/jxl/hdr_room.png')
G = 2.0
EVS = (-2, 0, 2)
NAMES = {-2: 'm2', 0: '0', 2: 'p2'}
TIME = {-2: '1/256', 0: '1/64', 2: '1/16'}
DISCS = ((220, 345), (300, 300), (400, 355))  # the disc's centre in the -2, 0 and +2 EV frames
DISC_RADIUS = 40
DISC_LEVEL = 0.45  # in T x G


def truth():
    if not PHOTO.exists():
        raise SystemExit(f'{PHOTO} is missing: run scripts/install-deps (libjxl-testdata)')
    bgr = cv2.imread(str(PHOTO), cv2.IMREAD_UNCHANGED)
    e = bgr[..., ::-1].astype(np.float64) / 65535.0
    a, b, c = 0.17883277, 0.28466892, 0.55991073
    lin = np.where(e <= 0.5, e * e / 3.0, (np.exp((e - c) / a) + b) / 12.0)
    return (lin * G).astype(np.float32)


def quantised(scene, ev):
    v = np.clip(scene.astype(np.float64) * 2.0 ** ev, 0.0, 1.0)
    return np.round(v * 65535).astype(np.uint16)


def dng_tags():
    return [
        (50706, 'B', 4, (1, 4, 0, 0), True),
        (254, 'I', 1, (0,), True),
        (271, 's', 0, 'Tifffile', True),
        (272, 's', 0, 'Test Camera', True),
        (50717, 'I', 1, (65535,), True),
        (50721, 'i', 18, (1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1), True),  # ColorMatrix1 identity
        (50778, 'H', 1, (21,), True),
        (50728, '2I', 3, (1, 1, 1, 1, 1, 1), True),  # AsShotNeutral 1, 1, 1
    ]


def write_dng(path, pixels):
    tifffile.imwrite(path, pixels, photometric=34892, planarconfig='contig', extratags=dng_tags())


def set_exposures(items):
    """Writes each (DNG path, EV) pair's tags in one exiftool run: a run a file spent most of its
    processor time starting exiftool."""
    commands = []
    for path, ev in items:
        commands += [f'-ExposureTime={TIME[ev]}', str(path), '-execute']
    subprocess.run(['exiftool', *commands[:-1], '-common_args', '-q', '-overwrite_original', '-FNumber=8', '-ISO=100'],
                   check=True)


def write_png(path, pixels):
    ok, data = cv2.imencode('.png', pixels[..., ::-1].copy())
    assert ok
    data = bytearray(data.tobytes())
    # A gAMA chunk of 1.0 right after IHDR: the samples are linear.
    import struct
    import zlib
    body = b'gAMA' + struct.pack('>I', 100000)
    chunk = struct.pack('>I', 4) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)
    Path(path).write_bytes(bytes(data[:33]) + chunk + bytes(data[33:]))


def moved(scene, m):
    """The scene moved by m (OpenCV's pixel convention): its point p shows up at m p."""
    h, w = scene.shape[:2]
    return cv2.warpAffine(scene, m[:2], (w, h), flags=cv2.INTER_CUBIC, borderMode=cv2.BORDER_REFLECT)


def motion():
    h, w = 449, 676
    a = np.deg2rad(0.6)
    turn = np.array([[np.cos(a), -np.sin(a), 0], [np.sin(a), np.cos(a), 0], [0, 0, 1]])
    at = np.array([[1, 0, w / 2], [0, 1, h / 2], [0, 0, 1]]) @ turn @ np.array([[1, 0, -w / 2], [0, 1, -h / 2], [0, 0, 1]])
    return np.array([[1, 0, 6.4], [0, 1, -3.8], [0, 0, 1]]) @ at


def centred(m):
    """A map in OpenCV's pixel coordinates (centres on integers) in ours (centres at +0.5)."""
    return np.array([[1, 0, 0.5], [0, 1, 0.5], [0, 0, 1]]) @ m @ np.array([[1, 0, -0.5], [0, 1, -0.5], [0, 0, 1]])


def with_disc(scene, centre):
    out = scene.copy()
    y, x = np.mgrid[0:scene.shape[0], 0:scene.shape[1]]
    out[(x - centre[0]) ** 2 + (y - centre[1]) ** 2 <= DISC_RADIUS ** 2] = DISC_LEVEL
    return out


def make(out):
    t = truth()
    h, w = t.shape[:2]
    t.tofile(out / 'truth.f32')
    dngs = []
    for ev in EVS:
        q = quantised(t, ev)
        write_dng(out / f'plain_{NAMES[ev]}.dng', q)
        write_png(out / f'plain_{NAMES[ev]}.png', q)
        write_dng(out / f'ghost_{NAMES[ev]}.dng', quantised(with_disc(t, DISCS[EVS.index(ev)]), ev))
        dngs += [(out / f'plain_{NAMES[ev]}.dng', ev), (out / f'ghost_{NAMES[ev]}.dng', ev)]
    m = motion()
    write_dng(out / 'moved_p2.dng', quantised(moved(t, m), 2))
    dngs.append((out / 'moved_p2.dng', 2))
    set_exposures(dngs)
    print('size', w, h)
    print('move', ' '.join(repr(float(v)) for v in centred(m).ravel()))
    print('times', ' '.join(TIME[ev] for ev in EVS))


def read_f32(path, w, h, channels=3):
    return np.fromfile(path, dtype='<f4').reshape(h, w, channels) if channels > 1 else \
        np.fromfile(path, dtype='<f4').reshape(h, w)


def log_errors(ours, truth, mask):
    with np.errstate(divide='ignore', invalid='ignore'):
        e = np.abs(np.log2(ours[mask] / truth[mask]))
    e = np.where(np.isfinite(e), e, 10.0)
    return float(np.median(e)), float(np.percentile(e, 99))


def joint_range(t):
    """Pixels some bracket records: the brightest above 1/200 in every channel, the darkest
    below 0.95 in every channel."""
    return (t.min(axis=-1) * 4 >= 0.005) & (t.max(axis=-1) / 4 <= 0.95)


def srgb8(linear):
    v = np.clip(linear, 0, 1)
    s = np.where(v <= 0.0031308, v * 12.92, 1.055 * v ** (1 / 2.4) - 0.055)
    return np.round(s * 255).astype(np.uint8)


def debevec(frames8, times):
    cal = cv2.createCalibrateDebevec()
    bgr = [f[..., ::-1].copy() for f in frames8]
    response = cal.process(bgr, times)
    return cv2.createMergeDebevec().process(bgr, times, response)[..., ::-1].astype(np.float64)


def fitted(theirs, t, mask):
    with np.errstate(divide='ignore', invalid='ignore'):
        r = np.log2(t[mask] / theirs[mask])
    return theirs * 2.0 ** np.median(r[np.isfinite(r)])


def viewable(linear):
    v = np.clip(linear, 0, None)
    return srgb8(v / (1 + v) * 1.6)


def score(out, look):
    t = np.fromfile(out / 'truth.f32', dtype='<f4').reshape(449, 676, 3).astype(np.float64)
    h, w = t.shape[:2]
    joint = joint_range(t)
    for name in ('ours_plain_off', 'ours_plain_on', 'ours_png_off'):
        if (out / f'{name}.f32').exists():
            print('score', name, *log_errors(read_f32(out / f'{name}.f32', w, h), t, joint))
    times = np.array([1 / 256, 1 / 64, 1 / 16], dtype=np.float32)
    frames8 = [srgb8(np.clip(t * 2.0 ** ev, 0, 1)) for ev in EVS]
    theirs = fitted(debevec(frames8, times), t, joint)
    print('score opencv_debevec', *log_errors(theirs, t, joint))

    if (out / 'ours_moved.f32').exists():
        # Pixels whose place in the moved frame lies 3 pixels or more inside it.
        m = motion()
        y, x = np.mgrid[0:h, 0:w]
        px = m[0, 0] * x + m[0, 1] * y + m[0, 2]
        py = m[1, 0] * x + m[1, 1] * y + m[1, 2]
        inside = (px >= 3) & (px <= w - 4) & (py >= 3) & (py <= h - 4)
        print('score ours_moved', *log_errors(read_f32(out / 'ours_moved.f32', w, h), t, joint & inside))
        # What resampling alone costs: the moved scene brought back bilinearly, as the merge
        # brings the frame back.
        back = cv2.warpAffine(moved(t.astype(np.float32), m), m[:2], (w, h),
                              flags=cv2.INTER_LINEAR | cv2.WARP_INVERSE_MAP).astype(np.float64)
        print('score resampled_scene', *log_errors(back, t, joint & inside))

    if not (out / 'ghost_ref.f32').exists():
        return
    y, x = np.mgrid[0:h, 0:w]
    near = np.zeros((h, w), bool)
    path = np.zeros((h, w), bool)
    for cx, cy in DISCS:
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        path |= d2 <= (DISC_RADIUS - 6) ** 2
        near |= d2 <= (DISC_RADIUS + 40) ** 2
    ref = np.fromfile(out / 'ghost_ref.f32', dtype='<f4').reshape(h, w, 3).astype(np.float64)
    g = read_f32(out / 'mask_medium.f32', w, h, 1)
    for i, (cx, cy) in enumerate(DISCS):
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        inner = d2 <= (DISC_RADIUS - 6) ** 2
        print('disc', i, 'mask_min', float(g[inner].min()), 'mask_median', float(np.median(g[inner])),
              'ref', float(np.median(ref[inner].max(axis=-1))))
    for level in ('medium', 'none'):
        merged = read_f32(out / f'ghost_{level}.f32', w, h)
        med, p99 = log_errors(merged, ref, path & (ref.max(axis=-1) < 0.8) & (ref.min(axis=-1) > 0.004))
        mask_file = out / f'mask_{level}.f32'
        if mask_file.exists():
            g = read_f32(mask_file, w, h, 1)
            print('ghost', level, 'path_mask_min', float(g[path].min()), 'far_mask_p99',
                  float(np.percentile(g[~near], 99)), 'far_mask_max', float(g[~near].max()),
                  'path_error_median', med, 'path_error_p99', p99)
        else:
            print('ghost', level, 'path_error_median', med, 'path_error_p99', p99)
    if look:
        look.mkdir(parents=True, exist_ok=True)
        ghosts = [srgb8(np.clip(with_disc(t, DISCS[i]) * 2.0 ** ev, 0, 1)) for i, ev in enumerate(EVS)]
        fusion = cv2.createMergeMertens().process([f[..., ::-1].copy() for f in ghosts])
        cv2.imwrite(str(look / 'hdr_ghost_mertens.png'), np.clip(fusion * 255, 0, 255).astype(np.uint8))
        for level in ('medium', 'none'):
            merged = read_f32(out / f'ghost_{level}.f32', w, h)
            cv2.imwrite(str(look / f'hdr_ghost_ours_{level}.png'), viewable(merged)[..., ::-1])
        cv2.imwrite(str(look / 'hdr_truth.png'), viewable(t)[..., ::-1])


def tint(plain_path, tinted_path):
    plain = cv2.imread(plain_path, cv2.IMREAD_UNCHANGED)[..., 2::-1].astype(np.int32)
    tinted = cv2.imread(tinted_path, cv2.IMREAD_UNCHANGED)[..., 2::-1].astype(np.int32)
    h, w = plain.shape[:2]
    scale = w / 676.0
    y, x = np.mgrid[0:h, 0:w]
    inside = np.zeros((h, w), bool)
    near = np.zeros((h, w), bool)
    for cx, cy in DISCS:
        d2 = (x - cx * scale) ** 2 + (y - cy * scale) ** 2
        inside |= d2 <= ((DISC_RADIUS - 6) * scale) ** 2
        near |= d2 <= ((DISC_RADIUS + 40) * scale) ** 2
    redder = (tinted[..., 0] - tinted[..., 1]) > (plain[..., 0] - plain[..., 1])
    differs = (tinted != plain).any(axis=-1)
    print('tint', float(redder[inside].mean()), float(differs[~near].mean()), w, h)


if __name__ == '__main__':
    if sys.argv[1] == 'make':
        make(Path(sys.argv[2]))
    elif sys.argv[1] == 'tint':
        tint(sys.argv[2], sys.argv[3])
    else:
        score(Path(sys.argv[2]), Path(sys.argv[3]) if len(sys.argv) > 3 else None)
