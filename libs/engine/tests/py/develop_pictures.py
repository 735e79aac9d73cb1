"""Pictures the develop commands' tests measure, and the measures of their renders.

  horizon OUT W H ANGLE     sky over sea, the horizon turned by ANGLE degrees (anticlockwise)
  grid OUT W H              a line grid seen by a tilted camera (cv2.warpPerspective)
  flat OUT W H              flat mid grey
  greycard OUT W H R G B    a grey card among coloured patches, all lit by a light of that
                            linear RGB colour (the cast); the card fills the middle third
  patches OUT [R G B ...]   flat sRGB patches in a row, 96 px each (six of its own when no
                            colours are given); prints "patch i x y r g b"
  level RAW W H             the horizon angle (degrees, anticlockwise) of an RGBA8 render
  parallel RAW W H          the spread (degrees) of the long near-vertical and near-horizontal
                            lines of an RGBA8 render, found by OpenCV's segment detector
  oklch R G B [R G B ...]   OkLCh (L, C, hue in degrees) of 8-bit sRGB colours through linear
                            Rec. 2020 and XYZ, from the published OkLab matrices
"""
import math
import sys

import numpy as np
from PIL import Image


def save(path, rgb):
    Image.fromarray(np.clip(np.rint(rgb * 255.0), 0, 255).astype(np.uint8), "RGB").save(path)


def horizon(path, w, h, angle):
    # Drawn four times larger, then reduced: a smooth edge. A band of rows at a time: the
    # whole picture's float64 temporaries at once cost more in page faults than the drawing.
    k = 4
    t = math.radians(angle)
    small = np.empty((h, w, 3))
    band = 32
    for r0 in range(0, h, band):
        r1 = min(h, r0 + band)
        ys, xs = np.mgrid[r0 * k:r1 * k, 0:w * k].astype(np.float64) / k
        # Signed distance below the horizon line through the centre, rising to the right for
        # a positive angle.
        d = (ys - h / 2) * math.cos(t) + (xs - w / 2) * math.sin(t)
        sky = np.stack([0.55 + 0.2 * ys / h, 0.7 + 0.1 * ys / h, 0.9 + 0 * ys], -1)
        sea = np.stack([0.1 + 0 * ys, 0.22 + 0 * ys, 0.3 + 0 * ys], -1)
        # Swell lines parallel to the horizon.
        swell = (np.mod(d, h / 12.0) < h / 80.0) & (d > h / 20.0)
        sea = np.where(swell[..., None], sea + 0.18, sea)
        big = np.where((d < 0)[..., None], sky, sea)
        small[r0:r1] = big.reshape(r1 - r0, k, w, k, 3).mean(axis=(1, 3))
    save(path, small)


def grid(path, w, h):
    import cv2
    img = np.full((h, w, 3), 235, np.uint8)
    step = min(w, h) // 8
    for x in range(step // 2, w, step):
        cv2.line(img, (x, 0), (x, h - 1), (20, 20, 20), 3, cv2.LINE_AA)
    for y in range(step // 2, h, step):
        cv2.line(img, (0, y), (w - 1, y), (20, 20, 20), 3, cv2.LINE_AA)
    # A camera tilted up: the top of the grid narrower than its bottom.
    src = np.float32([[0, 0], [w, 0], [w, h], [0, h]])
    inset = 0.12 * w
    dst = np.float32([[inset, 0.04 * h], [w - inset, 0.04 * h], [w, h], [0, h]])
    H = cv2.getPerspectiveTransform(src, dst)
    warped = cv2.warpPerspective(img, H, (w, h), flags=cv2.INTER_CUBIC, borderValue=(235, 235, 235))
    Image.fromarray(warped, "RGB").save(path)


def flat(path, w, h):
    save(path, np.full((h, w, 3), 0.46))


def greycard(path, w, h, cast):
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float64)
    # Linear reflectances: coloured squares around a grey card of 20 %.
    colours = np.array([[0.45, 0.08, 0.06], [0.06, 0.3, 0.08], [0.05, 0.08, 0.4], [0.5, 0.4, 0.05]])
    index = ((xs // (w / 6)).astype(int) + (ys // (h / 4)).astype(int)) % len(colours)
    scene = colours[index]
    card = (abs(xs - w / 2) < w / 6) & (abs(ys - h / 2) < h / 6)
    scene[card] = 0.2
    lit = scene * np.array(cast)
    encoded = np.where(lit <= 0.0031308, lit * 12.92, 1.055 * np.power(np.maximum(lit, 0.0031308), 1 / 2.4) - 0.055)
    save(path, encoded)


PATCHES = [(200, 60, 50), (255, 128, 0), (70, 160, 80), (40, 90, 200), (180, 90, 170), (120, 120, 120)]


def patches(path, colours):
    colours = colours or PATCHES
    side = 96
    img = np.zeros((side, side * len(colours), 3), np.uint8)
    for i, c in enumerate(colours):
        img[:, i * side:(i + 1) * side] = c
        print("patch%d" % i, (i + 0.5) / len(colours), 0.5, *c)
    Image.fromarray(img, "RGB").save(path)


def read_raw(path, w, h):
    data = np.fromfile(path, np.uint8).reshape(h, w, 4)
    return data[..., :3].astype(np.float64) / 255.0


def level(path, w, h):
    rgb = read_raw(path, w, h)
    lum = rgb @ np.array([0.2126, 0.7152, 0.0722])
    mid = 0.5 * (np.percentile(lum, 95) + np.percentile(lum, 5))
    xs, ys = [], []
    for x in range(int(w * 0.1), int(w * 0.9)):
        col = lum[:, x]
        below = np.nonzero(col < mid)[0]
        if len(below) == 0 or below[0] == 0:
            continue
        y = below[0]
        # Sub-pixel crossing between rows y - 1 and y.
        a, b = col[y - 1], col[y]
        xs.append(x)
        ys.append(y - 1 + (a - mid) / (a - b))
    slope = np.polyfit(xs, ys, 1)[0]
    print("angle", math.degrees(math.atan(-slope)))


def parallel(path, w, h):
    """Each grid line is fitted whole (cv2.fitLine over its detected pieces); the spread of
    the fitted angles is printed for the near-vertical and the near-horizontal lines."""
    import cv2
    grey = cv2.cvtColor((read_raw(path, w, h) * 255).astype(np.uint8), cv2.COLOR_RGB2GRAY)
    lines = cv2.createLineSegmentDetector().detect(grey)[0]
    pieces = {"vertical": [], "horizontal": []}
    for x0, y0, x1, y1 in lines.reshape(-1, 4):
        if math.hypot(x1 - x0, y1 - y0) < 20:
            continue
        if abs(y1 - y0) > abs(x1 - x0):
            # Where the piece's line crosses the middle row names the grid line.
            at = x0 + (h / 2 - y0) * (x1 - x0) / (y1 - y0)
            pieces["vertical"].append((at, (x0, y0, x1, y1)))
        else:
            at = y0 + (w / 2 - x0) * (y1 - y0) / (x1 - x0)
            pieces["horizontal"].append((at, (x0, y0, x1, y1)))
    for name, found in pieces.items():
        found.sort()
        groups, last = [], None
        for at, seg in found:
            if last is None or at - last > 8:
                groups.append([])
            groups[-1].append(seg)
            last = at
        angles = []
        span = h if name == "vertical" else w
        for segs in groups:
            pts = []
            for x0, y0, x1, y1 in segs:
                n = max(2, int(math.hypot(x1 - x0, y1 - y0)))
                pts += [(x0 + (x1 - x0) * i / (n - 1), y0 + (y1 - y0) * i / (n - 1)) for i in range(n)]
            pts = np.float32(pts)
            extent = np.ptp(pts[:, 1] if name == "vertical" else pts[:, 0])
            if extent < 0.5 * span:
                continue
            vx, vy, _, _ = cv2.fitLine(pts, cv2.DIST_L2, 0, 0.01, 0.01).ravel()
            a = math.degrees(math.atan2(vy, vx)) % 180.0
            angles.append(a if name == "vertical" or a < 90 else a - 180)
        print(name, len(angles), (max(angles) - min(angles)) if len(angles) > 1 else -1)


def primaries_to_xyz(r, g, b, white):
    def xyz(x, y):
        return np.array([x / y, 1.0, (1 - x - y) / y])
    m = np.stack([xyz(*r), xyz(*g), xyz(*b)], 1)
    s = np.linalg.solve(m, xyz(*white))
    return m * s


def oklch(values):
    d65 = (0.3127, 0.3290)
    srgb_xyz = primaries_to_xyz((0.64, 0.33), (0.30, 0.60), (0.15, 0.06), d65)
    rec_xyz = primaries_to_xyz((0.708, 0.292), (0.170, 0.797), (0.131, 0.046), d65)
    m1 = np.array([[0.8189330101, 0.3618667424, -0.1288597137],
                   [0.0329845436, 0.9293118715, 0.0361456387],
                   [0.0482003018, 0.2643662691, 0.6338517070]])
    m2 = np.array([[0.2104542553, 0.7936177850, -0.0040720468],
                   [1.9779984951, -2.4285922050, 0.4505937099],
                   [0.0259040371, 0.7827717662, -0.8086757660]])
    for i in range(0, len(values), 3):
        v = np.array(values[i:i + 3], np.float64) / 255.0
        lin = np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)
        rec = np.linalg.solve(rec_xyz, srgb_xyz @ lin)
        lab = m2 @ np.cbrt(m1 @ (rec_xyz @ rec))
        hue = math.degrees(math.atan2(lab[2], lab[1])) % 360.0
        print("oklch%d" % (i // 3), lab[0], math.hypot(lab[1], lab[2]), hue)


def main(argv):
    what = argv[1]
    if what == "horizon":
        horizon(argv[2], int(argv[3]), int(argv[4]), float(argv[5]))
    elif what == "grid":
        grid(argv[2], int(argv[3]), int(argv[4]))
    elif what == "flat":
        flat(argv[2], int(argv[3]), int(argv[4]))
    elif what == "greycard":
        greycard(argv[2], int(argv[3]), int(argv[4]), [float(a) for a in argv[5:8]])
    elif what == "patches":
        v = [int(a) for a in argv[3:]]
        patches(argv[2], [tuple(v[i:i + 3]) for i in range(0, len(v), 3)])
    elif what == "level":
        level(argv[2], int(argv[3]), int(argv[4]))
    elif what == "parallel":
        parallel(argv[2], int(argv[3]), int(argv[4]))
    elif what == "oklch":
        oklch([float(a) for a in argv[2:]])
    else:
        raise SystemExit("unknown request " + what)


if __name__ == "__main__":
    main(sys.argv)
