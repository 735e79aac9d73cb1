"""The real photo of the alignment tests: libjxl-testdata's flower.png (2268 x 1512, BSD-3),
decoded from sRGB into linear float32 RGB, and the helpers the scripts share."""
from pathlib import Path

import numpy as np
from PIL import Image

PHOTO = Path('/usr/share/libjxl-testdata/jxl/flower/flower.png')


def linear_photo():
    if not PHOTO.exists():
        raise SystemExit(f'{PHOTO} is missing: run scripts/install-deps (libjxl-testdata)')
    codes = np.asarray(Image.open(PHOTO).convert('RGB'))
    # The formula on the 256 codes, looked up: the same values as on each of the photo's
    # ten million samples, for a fraction of the time.
    v = np.arange(256, dtype=np.float64) / 255.0
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4).astype(np.float32)[codes]


def grey(rgb, gain=1.0):
    """The working image's formula, in float32 and in its order."""
    r, g, b = rgb[..., 0], rgb[..., 1], rgb[..., 2]
    v = (np.float32(0.25) * r + np.float32(0.6) * g + np.float32(0.15) * b) * np.float32(gain)
    return np.clip(v, 0, 1).astype(np.float32) ** np.float32(0.45454544)


def centred(m):
    """A map in OpenCV's pixel coordinates (centres on integers) in ours (centres at +0.5)."""
    t = np.array([[1, 0, 0.5], [0, 1, 0.5], [0, 0, 1]])
    ti = np.array([[1, 0, -0.5], [0, 1, -0.5], [0, 0, 1]])
    return t @ m @ ti


def about(m, cx, cy):
    """m applied about the point (cx, cy)."""
    t = np.array([[1, 0, cx], [0, 1, cy], [0, 0, 1]])
    ti = np.array([[1, 0, -cx], [0, 1, -cy], [0, 0, 1]])
    return t @ m @ ti


def similarity(degrees, scale, tx=0.0, ty=0.0):
    a = np.deg2rad(degrees)
    c, s = scale * np.cos(a), scale * np.sin(a)
    return np.array([[c, -s, tx], [s, c, ty], [0, 0, 1]])


def moved_crop(photo, m, x0, y0, w, h):
    """The crop (x0, y0, w, h) of the photo moved by m (crop coordinates, OpenCV's convention):
    the crop's point p shows up at m p. Warped whole so that the crop has no empty border."""
    import cv2
    whole = np.array([[1, 0, x0], [0, 1, y0], [0, 0, 1]]) @ m @ np.array([[1, 0, -x0], [0, 1, -y0], [0, 0, 1]])
    out = cv2.warpPerspective(photo, whole, (photo.shape[1], photo.shape[0]), flags=cv2.INTER_LINEAR,
                              borderMode=cv2.BORDER_REFLECT)
    return np.ascontiguousarray(out[y0:y0 + h, x0:x0 + w])


def about_x(deg):
    """The rotation by deg degrees about the x axis."""
    a = np.deg2rad(deg)
    c, s = np.cos(a), np.sin(a)
    return np.array([[1, 0, 0], [0, c, -s], [0, s, c]])


def about_y(deg):
    a = np.deg2rad(deg)
    c, s = np.cos(a), np.sin(a)
    return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])


def numbers(values):
    return ' '.join(repr(float(v)) for v in np.ravel(values))
