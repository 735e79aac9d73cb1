# Real camera data for the camera look tests: twelve linear 16-bit PNGs developed from real
# raws (libjxl-testdata), tiled into one scene, seen by a made-up camera and rendered by a
# made-up camera look, as the camera's embedded JPEG would be.
#
#   camera_real_scene.py scene OUT      writes OUT/mosaic.u16 (768 x 576, RGGB, black 512,
#                                       white 16383), OUT/preview.jpg, OUT/grey.jpg and
#                                       OUT/other.jpg; prints "camera" and nine numbers (XYZ to
#                                       camera under D65) and "neutral" and three
#   camera_real_scene.py deltae W H name a.f32 b.f32 [...]
#                                       CIEDE2000 between float XYZ (D65) pictures of W x H;
#                                       prints "name mean p95" per pair
import glob
import os
import subprocess
import sys

import numpy as np

DATA = "/usr/share/libjxl-testdata/external"
TILE, COLS, ROWS, ENLARGE = 64, 4, 3, 3


def primaries_to_xyz(r, g, b, w):
    cols = []
    for x, y in (r, g, b):
        cols.append([x / y, 1.0, (1 - x - y) / y])
    m = np.array(cols).T
    wx, wy = w
    white = np.array([wx / wy, 1.0, (1 - wx - wy) / wy])
    return m * np.linalg.solve(m, white)


D65 = (0.3127, 0.3290)
REC2020 = primaries_to_xyz((0.708, 0.292), (0.170, 0.797), (0.131, 0.046), D65)
REC709 = primaries_to_xyz((0.64, 0.33), (0.30, 0.60), (0.15, 0.06), D65)
FROM_709 = np.linalg.inv(REC2020) @ REC709


def read16(path):
    out = subprocess.run(["convert", path, "-depth", "16", "rgb:-"], check=True, capture_output=True).stdout
    return np.frombuffer(out, dtype="<u2").reshape(TILE, TILE, 3).astype(np.float64) / 65535.0


def tiles():
    files = sorted(glob.glob(DATA + "/raw.pixls/*_g1*.png")) + sorted(glob.glob(DATA + "/wesaturate/64px/*_g1*.png"))
    files = [f for f in files if "_2020_" in f or "_709_" in f][: COLS * ROWS]
    if len(files) < COLS * ROWS:
        sys.exit("libjxl-testdata is missing: run scripts/install-deps")
    out = []
    for f in files:
        t = read16(f)
        if "_709_" in f:
            t = t @ FROM_709.T
        out.append(np.clip(t, 0, None))
    return out


LEVELS = [0.6, 1.0, 1.6, 0.8, 1.3, 2.2, 0.7, 1.1, 0.9, 1.8, 0.5, 1.4]


def scene_of(ts):
    # Each tile at its own exposure around mid-grey; the brightest clip on the sensor a little.
    ts = [t * (0.14 * k / max(np.median(t @ np.array([0.2627, 0.678, 0.0593])), 1e-6)) for t, k in zip(ts, LEVELS)]
    rows = [np.concatenate(ts[r * COLS:(r + 1) * COLS], axis=1) for r in range(ROWS)]
    s = np.concatenate(rows, axis=0)
    return s.repeat(ENLARGE, axis=0).repeat(ENLARGE, axis=1)


def srgb(v):
    v = np.clip(v, 0, 1)
    return np.where(v <= 0.0031308, 12.92 * v, 1.055 * np.power(v, 1 / 2.4) - 0.055)


def look(scene):
    m = np.array([[1.1, -0.07, -0.03], [-0.03, 1.06, -0.03], [-0.01, -0.06, 1.07]])
    c = np.clip(scene @ m.T, 0, None)
    # Hue twist and saturation in HSV.
    mx, mn = c.max(axis=2), c.min(axis=2)
    sat = np.where(mx > 0, (mx - mn) / np.maximum(mx, 1e-12), 0)
    d = np.maximum(mx - mn, 1e-12)
    r, g, b = c[..., 0], c[..., 1], c[..., 2]
    h = np.where(mx == r, (g - b) / d % 6, np.where(mx == g, (b - r) / d + 2, (r - g) / d + 4)) * 60
    h = (h + 6 * sat) % 360
    sat = np.clip(sat * 1.06, 0, 1)
    hi = (h / 60).astype(int) % 6
    f = h / 60 - np.floor(h / 60)
    p, q, t = mx * (1 - sat), mx * (1 - f * sat), mx * (1 - (1 - f) * sat)
    choices = [(mx, t, p), (q, mx, p), (p, mx, t), (p, q, mx), (t, p, mx), (mx, p, q)]
    out = np.zeros_like(c)
    for k, (a, bb, cc) in enumerate(choices):
        sel = hi == k
        out[..., 0][sel], out[..., 1][sel], out[..., 2][sel] = a[sel], bb[sel], cc[sel]
    # A filmic tone, then the display's primaries and encoding.
    x = out * 1.6
    toned = x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14)
    return srgb(np.clip(toned, 0, None) @ np.linalg.inv(FROM_709).T)


def write_jpeg(rgb, path, gray=False):
    h, w, _ = rgb.shape
    ppm = path + ".ppm"
    with open(ppm, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.write(np.round(rgb * 255).astype(np.uint8).tobytes())
    args = ["convert", ppm] + (["-colorspace", "Gray"] if gray else []) + ["-quality", "92", path]
    subprocess.run(args, check=True)
    os.remove(ppm)


def scene_command(out):
    ts = tiles()
    scene = scene_of(ts)
    camera = np.array([[0.45, 0.13, -0.03], [0.06, 0.9, 0.04], [0.01, 0.14, 0.55]])
    raw = scene @ camera.T
    h, w, _ = raw.shape
    cfa = np.zeros((h, w))
    cfa[0::2, 0::2] = raw[0::2, 0::2, 0]
    cfa[0::2, 1::2] = raw[0::2, 1::2, 1]
    cfa[1::2, 0::2] = raw[1::2, 0::2, 1]
    cfa[1::2, 1::2] = raw[1::2, 1::2, 2]
    samples = np.round(512 + np.clip(cfa, 0, 1) * (16383 - 512)).astype("<u2")
    samples.tofile(os.path.join(out, "mosaic.u16"))
    preview = look(scene)
    write_jpeg(preview, os.path.join(out, "preview.jpg"))
    write_jpeg(preview, os.path.join(out, "grey.jpg"), gray=True)
    other = scene_of(ts[::-1])[::-1, :, :]
    write_jpeg(look(other), os.path.join(out, "other.jpg"))
    xyz_to_camera = camera @ np.linalg.inv(REC2020)
    print("camera", " ".join(repr(float(v)) for v in xyz_to_camera.ravel()))
    print("neutral", " ".join(repr(float(v)) for v in camera.sum(axis=1)))


def deltae_command(w, h, rest):
    from skimage.color import deltaE_ciede2000, xyz2lab

    for i in range(0, len(rest), 3):
        a = np.fromfile(rest[i + 1], dtype="<f4").reshape(h, w, 3).astype(np.float64)
        b = np.fromfile(rest[i + 2], dtype="<f4").reshape(h, w, 3).astype(np.float64)
        keep = np.isfinite(a).all(axis=2) & np.isfinite(b).all(axis=2)
        d = deltaE_ciede2000(xyz2lab(a, illuminant="D65"), xyz2lab(b, illuminant="D65"))[keep]
        print(rest[i], repr(float(d.mean())), repr(float(np.percentile(d, 95))))


if __name__ == "__main__":
    if sys.argv[1] == "scene":
        scene_command(sys.argv[2])
    else:
        deltae_command(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:])
