"""Fill quality on real photos, beside OpenCV's and G'MIC's inpainting.

prepare DIR: crops (192 px) of the sRGB photos developed from raws in libjxl-testdata and of the camera
  JPEGs in tests/data, each with four test holes (a disc and a brush stroke of radius 4 to 40 px on
  a textured area, top quartile of local gradient energy, and a disc and a stroke on a smooth one,
  bottom quartile), one hole per case. Writes NAME.lin.f32 (linear RGB), NAME.hole.u8 and NAME.png, and the list of
  cases, one "NAME WIDTH HEIGHT SET" a line, to cases.txt.
evaluate DIR: reads NAME.ours.f32 and NAME.membrane.f32 (linear RGB), encodes them to 8-bit
  sRGB, runs cv2.inpaint (Telea and Navier-Stokes, radius 3) and G'MIC's inpaint_matchpatch
  (patch size 7), and prints per set and method the mean PSNR over the hole and the mean SSIM
  over the hole's box grown by 8 px: lines "SET.METHOD PSNR SSIM".
"""
import glob
import os
import subprocess
import sys

import cv2
import numpy as np
from PIL import Image
from skimage.metrics import structural_similarity

TESTDATA = "/usr/share/libjxl-testdata"
CROP = 192
METHODS = ("ours", "membrane", "telea", "ns", "gmic")


def photos(source_dir):
    raws = sorted(glob.glob(os.path.join(TESTDATA, "external/raw.pixls/*_srgb8_*.png")))
    flower = [os.path.join(TESTDATA, "jxl/flower/flower.png")]
    jpegs = sorted(glob.glob(os.path.join(source_dir, "tests/data/exif-samples/jpg/*.jpg")))
    missing = [p for p in raws + flower if not os.path.exists(p)]
    if not raws or missing:
        sys.exit("libjxl-testdata is missing: run scripts/install-deps")
    if not jpegs:
        sys.exit("the camera JPEGs of tests/data/exif-samples are missing")
    return raws + flower + jpegs


def to_linear(srgb8):
    v = srgb8.astype(np.float64) / 255.0
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)


def to_srgb8(linear):
    v = np.clip(linear.astype(np.float64), 0.0, 1.0)
    e = np.where(v <= 0.0031308, v * 12.92, 1.055 * v ** (1 / 2.4) - 0.055)
    return np.clip(np.round(e * 255.0), 0, 255).astype(np.uint8)


def crops(img, rng):
    h, w = img.shape[:2]
    if w < CROP or h < CROP:
        return [img]
    out = []
    for _ in range(2 if w * h > 1_000_000 else 1):
        x = int(rng.integers(0, w - CROP + 1))
        y = int(rng.integers(0, h - CROP + 1))
        out.append(img[y:y + CROP, x:x + CROP])
    return out


def gradient_energy(img):
    g = cv2.cvtColor(img, cv2.COLOR_RGB2GRAY).astype(np.float32)
    gx = cv2.Sobel(g, cv2.CV_32F, 1, 0, ksize=3)
    gy = cv2.Sobel(g, cv2.CV_32F, 0, 1, ksize=3)
    return cv2.blur(gx * gx + gy * gy, (17, 17))


def disc(shape, cx, cy, r):
    yy, xx = np.mgrid[0:shape[0], 0:shape[1]]
    return (xx + 0.5 - cx) ** 2 + (yy + 0.5 - cy) ** 2 <= r * r


def stroke(shape, cx, cy, r, rng):
    mask = np.zeros(shape, np.uint8)
    points = [(cx, cy)]
    angle = rng.uniform(0, 2 * np.pi)
    for _ in range(3):
        angle += rng.uniform(-1.0, 1.0)
        step = rng.uniform(1.5, 3.0) * r
        x, y = points[-1]
        points.append((x + step * np.cos(angle), y + step * np.sin(angle)))
    pts = np.array(points, np.float64)
    pts -= pts.mean(axis=0) - (cx, cy)
    pts = np.round(pts).astype(np.int32)
    cv2.polylines(mask, [pts], False, 1, thickness=max(1, int(round(2 * r))))
    return mask != 0


def place(energy, selected, r, rng):
    h, w = energy.shape
    margin = int(np.ceil(r)) + 2
    ys, xs = np.nonzero(selected[margin:h - margin, margin:w - margin])
    if len(ys) == 0:
        return None
    k = int(rng.integers(0, len(ys)))
    return xs[k] + margin + 0.5, ys[k] + margin + 0.5


def prepare(out_dir, source_dir):
    rng = np.random.default_rng(20261229)
    names = []
    for path in photos(source_dir):
        img = np.asarray(Image.open(path).convert("RGB"))
        base = os.path.splitext(os.path.basename(path))[0]
        for ci, crop in enumerate(crops(img, rng)):
            crop = np.ascontiguousarray(crop)
            h, w = crop.shape[:2]
            energy = gradient_energy(crop)
            q1, q3 = np.quantile(energy, [0.25, 0.75])
            r_max = min(40.0, min(w, h) / 5.0)
            for set_name, selected in (("textured", energy >= q3), ("smooth", energy <= q1)):
                # A disc and a stroke in each set of every crop.
                for shape in ("disc", "stroke"):
                    r = float(rng.uniform(4.0, r_max)) if shape == "disc" else float(rng.uniform(4.0, max(4.0, r_max / 3)))
                    at = place(energy, selected, r, rng)
                    if at is None:
                        continue
                    hole = disc(crop.shape[:2], at[0], at[1], r) if shape == "disc" else stroke(crop.shape[:2], at[0], at[1], r, rng)
                    hole[:2, :] = hole[-2:, :] = False  # leave whole patches along the edges
                    hole[:, :2] = hole[:, -2:] = False
                    if not hole.any():
                        continue
                    name = f"{base}-{ci}-{set_name}-{shape}"
                    to_linear(crop).astype(np.float32).tofile(os.path.join(out_dir, name + ".lin.f32"))
                    hole.astype(np.uint8).tofile(os.path.join(out_dir, name + ".hole.u8"))
                    Image.fromarray(crop).save(os.path.join(out_dir, name + ".png"))
                    names.append(f"{name} {w} {h} {set_name}")
    with open(os.path.join(out_dir, "cases.txt"), "w") as f:
        f.write("\n".join(names) + "\n")


def gmic_fills(out_dir, cases):
    # One G'MIC run for every case: most of a run's processor time is its start (loading its
    # libraries), not the fill. Each case starts from an empty list and the same seed, as a run
    # of its own would: its PatchMatch starts from random offsets, and a fixed seed makes its
    # score the same each run.
    # On one thread: on these small images G'MIC's threads mostly wait for each other (about
    # 15 times the time and 60 times the processor time of one thread).
    commands = ["gmic", "-v", "-"]
    for name, hole in cases:
        mask_path = os.path.join(out_dir, name + ".mask.png")
        Image.fromarray(hole.astype(np.uint8) * 255).save(mask_path)
        commands += ["srand", "0", os.path.join(out_dir, name + ".png"), mask_path, "inpaint_matchpatch[0]", "[1],7",
                     "keep[0]", "output", os.path.join(out_dir, name + ".gmic.png"), "remove"]
    subprocess.run(commands, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=dict(os.environ, OMP_NUM_THREADS="1"))
    return {name: np.asarray(Image.open(os.path.join(out_dir, name + ".gmic.png")).convert("RGB")) for name, _ in cases}


def scores(crop, filled, hole):
    d = crop.astype(np.float64)[hole] - filled.astype(np.float64)[hole]
    mse = float(np.mean(d * d))
    psnr = 99.0 if mse == 0 else 10.0 * np.log10(255.0 * 255.0 / mse)
    ys, xs = np.nonzero(hole)
    h, w = hole.shape
    y0, y1 = max(0, ys.min() - 8), min(h, ys.max() + 9)
    x0, x1 = max(0, xs.min() - 8), min(w, xs.max() + 9)
    ssim = structural_similarity(crop[y0:y1, x0:x1], filled[y0:y1, x0:x1], channel_axis=2, data_range=255)
    return psnr, float(ssim)


def evaluate(out_dir):
    results = {}
    with open(os.path.join(out_dir, "cases.txt")) as f:
        cases = [line.split() for line in f if line.strip()]
    loaded = []
    for name, w, h, set_name in cases:
        w, h = int(w), int(h)
        crop = np.asarray(Image.open(os.path.join(out_dir, name + ".png")).convert("RGB"))
        hole = np.fromfile(os.path.join(out_dir, name + ".hole.u8"), dtype=np.uint8).reshape(h, w) != 0
        loaded.append((name, w, h, set_name, crop, hole))
    gmic = gmic_fills(out_dir, [(name, hole) for name, _, _, _, _, hole in loaded])
    for name, w, h, set_name, crop, hole in loaded:
        mask8 = hole.astype(np.uint8) * 255
        filled = {
            "ours": to_srgb8(np.fromfile(os.path.join(out_dir, name + ".ours.f32"), np.float32).reshape(h, w, 3)),
            "membrane": to_srgb8(np.fromfile(os.path.join(out_dir, name + ".membrane.f32"), np.float32).reshape(h, w, 3)),
            "telea": cv2.inpaint(crop, mask8, 3, cv2.INPAINT_TELEA),
            "ns": cv2.inpaint(crop, mask8, 3, cv2.INPAINT_NS),
            "gmic": gmic[name],
        }
        for method in METHODS:
            # Known pixels must come back as they were (8-bit round trip of the linear values).
            out = filled[method]
            if method in ("ours", "membrane") and not np.array_equal(out[~hole], crop[~hole]):
                sys.exit(f"{name}: {method} changed known pixels")
            results.setdefault((set_name, method), []).append(scores(crop, out, hole))
    for (set_name, method), values in sorted(results.items()):
        v = np.array(values)
        print(f"{set_name}.{method} {v[:, 0].mean():.4f} {v[:, 1].mean():.5f} {len(values)}")


def main():
    if sys.argv[1] == "prepare":
        prepare(sys.argv[2], sys.argv[3])
    else:
        evaluate(sys.argv[2])


if __name__ == "__main__":
    main()
