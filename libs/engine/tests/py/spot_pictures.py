#!/usr/bin/env python3
"""Photos drawn for the spot and red-eye commands' tests, and checks on what they stored.

  dust OUT W H               a smooth sky, 12 soft dark discs on it; prints "disc{k} cx cy r"
                             (pixels) for each
  sources PNG SPOTS          for each line "x y dx dy size" of the file SPOTS (normalised, as
                             the spots store them) prints "source{i} clean mean_in mean_around
                             std_in": the disc of the spot's size at its source against the
                             ring of sky around it (levels of the luma), clean 1 when it keeps
                             clear of every planted disc and of the picture's edges
  faces OUT W H              two skin-toned patches on a blue-grey ground, 8 reddish dots on the
                             first and 3 on the second; prints "face{f} x0 y0 x1 y1", its
                             landmarks "marks{f} ex1 ey1 ex2 ey2 nx ny mx1 my1 mx2 my2" and its
                             dots "dot{f}_{k} cx cy r" (pixels)
  eye OUT W H                skin with one eye at the centre: white, brown iris, red pupil;
                             prints "eye cx cy rx ry pupil" (pixels)
"""
import sys

import numpy as np
from PIL import Image


def sky(w, h):
    # In place where it can be: at 6000 x 4000 each temporary is 200 to 600 MB, and the
    # kernel's zeroing of their pages cost more than the arithmetic.
    y = (np.arange(h, dtype=np.float64) + 0.5)[:, None] / h
    x = (np.arange(w, dtype=np.float64) + 0.5)[None, :] / w
    top = np.array([92.0, 140.0, 198.0])
    bottom = np.array([168.0, 196.0, 226.0])
    t = y + 0.05 * x
    t /= 1.05
    img = t[:, :, None] * (bottom - top)
    img += top
    return img


def dust_discs(w, h):
    """Twelve discs on a 4 × 3 grid, each nudged off its cell's centre."""
    discs = []
    radii = [20, 24, 28, 32, 36, 22, 26, 30, 34, 21, 27, 33]
    for k in range(12):
        col, row = k % 4, k // 4
        cx = (col + 0.5) / 4 * w + ((k * 37) % 11 - 5) * w / 400
        cy = (row + 0.5) / 3 * h + ((k * 53) % 13 - 6) * h / 400
        r = radii[k] * w / 6000
        discs.append((cx, cy, r))
    return discs


def draw_dust(out, w, h):
    img = sky(w, h)
    for k, (cx, cy, r) in enumerate(dust_discs(w, h)):
        x0, x1 = int(cx - r - 2), int(cx + r + 3)
        y0, y1 = int(cy - r - 2), int(cy + r + 3)
        yy, xx = np.mgrid[y0:y1, x0:x1]
        d = np.hypot(xx + 0.5 - cx, yy + 0.5 - cy) / r
        # Full darkening inside half the radius, easing out to none at the edge.
        t = np.clip((d - 0.5) / 0.5, 0.0, 1.0)
        soft = 1.0 - t * t * (3.0 - 2.0 * t)
        img[y0:y1, x0:x1] *= (1.0 - 0.16 * soft)[:, :, None]
        print(f"disc{k} {cx:.3f} {cy:.3f} {r:.3f}")
    np.rint(img, out=img)
    np.clip(img, 0, 255, out=img)
    Image.fromarray(img.astype(np.uint8), "RGB").save(out, compress_level=1)


def luma(rgb):
    return 0.2126 * rgb[:, :, 0] + 0.7152 * rgb[:, :, 1] + 0.0722 * rgb[:, :, 2]


def check_sources(png, spots_file):
    # The luma of each window only, not of the whole photo in float64.
    img = np.asarray(Image.open(png).convert("RGB"))
    h, w = img.shape[:2]
    long_side = max(w, h)
    discs = dust_discs(w, h)
    with open(spots_file) as f:
        rows = [list(map(float, line.split())) for line in f if line.strip()]
    for i, (x, y, dx, dy, size) in enumerate(rows):
        sx, sy = (x + dx) * w, (y + dy) * h
        r = size * long_side
        x0, x1 = int(max(sx - 2 * r - 1, 0)), int(min(sx + 2 * r + 2, w))
        y0, y1 = int(max(sy - 2 * r - 1, 0)), int(min(sy + 2 * r + 2, h))
        yy, xx = np.mgrid[y0:y1, x0:x1]
        d = np.hypot(xx + 0.5 - sx, yy + 0.5 - sy)
        window = luma(img[y0:y1, x0:x1].astype(np.float64))
        inside = window[d <= r]
        around = window[(d > r) & (d <= 2 * r)]
        inside_picture = r <= sx <= w - r and r <= sy <= h - r
        clear = all(np.hypot(sx - cx, sy - cy) > r + cr for cx, cy, cr in discs)
        clean = 1 if inside_picture and clear and inside.size and around.size else 0
        mean_in = inside.mean() if inside.size else 0.0
        mean_around = around.mean() if around.size else 0.0
        std_in = inside.std() if inside.size else 0.0
        print(f"source{i} {clean} {mean_in:.4f} {mean_around:.4f} {std_in:.4f}")


SKIN = np.array([224.0, 172.0, 140.0])
BACKGROUND = np.array([70.0, 90.0, 140.0])
REDDISH = np.array([255.0, 162.0, 140.0])

# Where the dots sit in a face box, as fractions of its width and height: cheeks, the sides
# of the nose and the chin, away from the eyes, brows, nose and mouth.
FIRST_DOTS = [(0.15, 0.55), (0.85, 0.55), (0.22, 0.65), (0.78, 0.65),
              (0.27, 0.5), (0.73, 0.5), (0.3, 0.85), (0.7, 0.85)]
SECOND_DOTS = [(0.15, 0.55), (0.85, 0.55), (0.5, 0.92)]


def landmarks(x0, y0, fw, fh):
    at = [(0.3, 0.36), (0.7, 0.36), (0.5, 0.54), (0.375, 0.74), (0.625, 0.74)]
    return [(x0 + u * fw, y0 + v * fh) for u, v in at]


def draw_faces(out, w, h):
    rng = np.random.default_rng(41)
    img = np.empty((h, w, 3))
    img[:, :] = BACKGROUND
    # Two faces in fractions of the picture.
    faces = [((0.125, 0.1875, 0.375, 0.656), FIRST_DOTS), ((0.5625, 0.234, 0.7875, 0.656), SECOND_DOTS)]
    for f, ((fx0, fy0, fx1, fy1), dots) in enumerate(faces):
        x0, y0, x1, y1 = fx0 * w, fy0 * h, fx1 * w, fy1 * h
        fw, fh = x1 - x0, y1 - y0
        ix0, iy0, ix1, iy1 = int(x0), int(y0), int(x1), int(y1)
        img[iy0:iy1, ix0:ix1] = SKIN + rng.integers(-2, 3, size=(iy1 - iy0, ix1 - ix0, 1))
        print(f"face{f} {x0:.3f} {y0:.3f} {x1:.3f} {y1:.3f}")
        print(f"marks{f} " + " ".join(f"{px:.3f} {py:.3f}" for px, py in landmarks(x0, y0, fw, fh)))
        r = 0.0075 * fw * 1.5
        for k, (u, v) in enumerate(dots):
            cx, cy = x0 + u * fw, y0 + v * fh
            yy, xx = np.mgrid[int(cy - r - 1):int(cy + r + 2), int(cx - r - 1):int(cx + r + 2)]
            inside = np.hypot(xx + 0.5 - cx, yy + 0.5 - cy) <= r
            img[yy[inside], xx[inside]] = REDDISH
            print(f"dot{f}_{k} {cx:.3f} {cy:.3f} {r:.3f}")
    Image.fromarray(np.clip(np.rint(img), 0, 255).astype(np.uint8), "RGB").save(out)


def draw_eye(out, w, h):
    img = np.empty((h, w, 3))
    img[:, :] = SKIN
    cx, cy = w / 2, h / 2
    rx, ry, iris, pupil = 0.034 * w, 0.021 * w, 0.015 * w, 0.0085 * w
    yy, xx = np.mgrid[0:h, 0:w]
    X, Y = xx + 0.5 - cx, yy + 0.5 - cy
    img[(X / rx) ** 2 + (Y / ry) ** 2 <= 1] = [235.0, 232.0, 228.0]
    d = np.hypot(X, Y)
    img[d <= iris] = [110.0, 72.0, 40.0]
    img[d <= pupil] = [205.0, 28.0, 30.0]
    print(f"eye {cx:.3f} {cy:.3f} {rx:.3f} {ry:.3f} {pupil:.3f}")
    Image.fromarray(np.clip(np.rint(img), 0, 255).astype(np.uint8), "RGB").save(out)


def main():
    what = sys.argv[1]
    if what == "dust":
        draw_dust(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif what == "sources":
        check_sources(sys.argv[2], sys.argv[3])
    elif what == "faces":
        draw_faces(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif what == "eye":
        draw_eye(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        sys.exit(f"unknown drawing {what}")


if __name__ == "__main__":
    main()
