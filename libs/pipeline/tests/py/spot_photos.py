"""Healing dark discs on real photos, beside OpenCV's Telea inpainting.

prepare DIR SOURCE_DIR: the camera JPEGs of tests/data/exif-samples/jpg and libjxl-testdata's
  flower, each marked with dark discs of radius 3 to 30 px (as many of those radii as fit the
  photo, apart from each other and the edges). Writes NAME.clean.npy, NAME.marked.npy,
  NAME.marked.f32 (linear RGB of the marked photo), NAME.discs ("CX CY R" a line, pixels) and
  the list of cases, "NAME WIDTH HEIGHT" a line, to cases.txt.
evaluate DIR: reads NAME.ours.f32 and NAME.fixed.f32 (linear RGB; healed from automatic
  sources, and from a fixed offset of 2.5 radii to the right), encodes them to 8-bit sRGB, runs cv2.inpaint
  (Telea, radius 3) on the marked photo with the discs as mask, and prints for the marked
  photo itself, both heals and Telea the mean PSNR and the mean SSIM (the SSIM map averaged over the
  disc) against the clean photo, per set ("thumbs": the camera JPEGs, about 100 px wide;
  "photos": the larger ones) and disc radius: lines "SET.RADIUS.METHOD PSNR SSIM COUNT", RADIUS
  "all" for every disc of the set.
"""
import glob
import os
import sys

import cv2
import numpy as np
from PIL import Image
from skimage.metrics import structural_similarity

# The sRGB encoding both ways, as the inpainting's quality script has it.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../inpaint/tests/py"))
from fill_quality import to_linear, to_srgb8  # noqa: E402

FLOWER = "/usr/share/libjxl-testdata/jxl/flower/flower.png"
RADII = (3, 5, 8, 12, 20, 30)
METHODS = ("marked", "fixed", "ours", "telea")


def photos(source_dir):
    if not os.path.exists(FLOWER):
        sys.exit("libjxl-testdata is missing: run scripts/install-deps")
    jpegs = sorted(glob.glob(os.path.join(source_dir, "tests/data/exif-samples/jpg/*.jpg")))
    if not jpegs:
        sys.exit("the camera JPEGs of tests/data/exif-samples are missing")
    return jpegs + [FLOWER]


def disc_mask(shape, cx, cy, r):
    """The pixels whose centres lie within r of (cx, cy). Only the disc's box is measured, on
    the same pixel numbers: a grid of the whole photo for each disc was most of the time."""
    mask = np.zeros(shape[:2], bool)
    x0, x1 = max(int(np.floor(cx - r)) - 1, 0), min(int(np.ceil(cx + r)) + 2, shape[1])
    y0, y1 = max(int(np.floor(cy - r)) - 1, 0), min(int(np.ceil(cy + r)) + 2, shape[0])
    if x0 < x1 and y0 < y1:
        yy, xx = np.mgrid[y0:y1, x0:x1]
        mask[y0:y1, x0:x1] = (xx + 0.5 - cx) ** 2 + (yy + 0.5 - cy) ** 2 <= r * r
    return mask


def place_discs(w, h, rng):
    """Disc centres on pixel centres, at least two radii from the edges and from each other."""
    discs = []
    for r in RADII:
        if 8 * r > min(w, h):
            continue
        for _ in range(200):
            cx = int(rng.integers(2 * r, w - 2 * r)) + 0.5
            cy = int(rng.integers(2 * r, h - 2 * r)) + 0.5
            if all(np.hypot(cx - x, cy - y) > 2.5 * (r + q) for x, y, q in discs):
                discs.append((cx, cy, r))
                break
    return discs


def prepare(out_dir, source_dir):
    rng = np.random.default_rng(20261229)
    names = []
    for path in photos(source_dir):
        clean = np.asarray(Image.open(path).convert("RGB"))
        h, w = clean.shape[:2]
        discs = place_discs(w, h, rng)
        if not discs:
            continue
        marked = clean.copy()
        for cx, cy, r in discs:
            m = disc_mask(clean.shape[:2], cx, cy, r)
            marked[m] = (marked[m].astype(np.float64) * 0.12 + 4).astype(np.uint8)
        name = os.path.splitext(os.path.basename(path))[0]
        # For the evaluation's own reading only: the same samples, without deflating them.
        np.save(os.path.join(out_dir, name + ".clean.npy"), clean)
        np.save(os.path.join(out_dir, name + ".marked.npy"), marked)
        to_linear(marked).astype(np.float32).tofile(os.path.join(out_dir, name + ".marked.f32"))
        with open(os.path.join(out_dir, name + ".discs"), "w") as f:
            f.write("".join(f"{cx} {cy} {r}\n" for cx, cy, r in discs))
        names.append(f"{name} {w} {h}")
    with open(os.path.join(out_dir, "cases.txt"), "w") as f:
        f.write("\n".join(names) + "\n")


def disc_scores(clean, out, mask, ssim_map):
    d = clean[mask].astype(np.float64) - out[mask].astype(np.float64)
    mse = float(np.mean(d * d))
    psnr = 99.0 if mse == 0 else 10.0 * np.log10(255.0 * 255.0 / mse)
    return psnr, float(ssim_map[mask].mean())


def evaluate(out_dir):
    results = {}
    with open(os.path.join(out_dir, "cases.txt")) as f:
        cases = [line.split() for line in f if line.strip()]
    for name, w, h in cases:
        w, h = int(w), int(h)
        clean = np.load(os.path.join(out_dir, name + ".clean.npy"))
        marked = np.load(os.path.join(out_dir, name + ".marked.npy"))
        with open(os.path.join(out_dir, name + ".discs")) as f:
            discs = [tuple(float(v) for v in line.split()) for line in f if line.strip()]
        masks = [disc_mask((h, w), cx, cy, r) for cx, cy, r in discs]
        hole = np.zeros((h, w), bool)
        for m in masks:
            hole |= m
        filled = {
            "ours": to_srgb8(np.fromfile(os.path.join(out_dir, name + ".ours.f32"), np.float32).reshape(h, w, 3)),
            "fixed": to_srgb8(np.fromfile(os.path.join(out_dir, name + ".fixed.f32"), np.float32).reshape(h, w, 3)),
            "telea": cv2.inpaint(marked, hole.astype(np.uint8) * 255, 3, cv2.INPAINT_TELEA),
            "marked": marked,
        }
        set_name = "thumbs" if max(w, h) <= 100 else "photos"
        for method in METHODS:
            _, ssim_map = structural_similarity(clean, filled[method], channel_axis=2, data_range=255, full=True)
            ssim_map = ssim_map.mean(axis=2)
            for (cx, cy, r), mask in zip(discs, masks):
                s = disc_scores(clean, filled[method], mask, ssim_map)
                results.setdefault((set_name, int(r), method), []).append(s)
                results.setdefault((set_name, 0, method), []).append(s)
    for (set_name, radius, method), values in sorted(results.items()):
        v = np.array(values)
        label = "all" if radius == 0 else str(radius)
        print(f"{set_name}.{label}.{method} {v[:, 0].mean():.4f} {v[:, 1].mean():.5f} {len(values)}")


if __name__ == "__main__":
    {"prepare": lambda: prepare(sys.argv[2], sys.argv[3]), "evaluate": lambda: evaluate(sys.argv[2])}[sys.argv[1]]()
