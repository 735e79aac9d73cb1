"""Colour-chart accuracy of developed pictures: each patch's mean colour against the chart's
true L*a*b* (D50), by CIEDE2000 (scikit-image), after matching the patch's lightness.

usage: chart_delta_e.py TRUTH COLUMNS ROWS NAME:KIND:PATH ...
  TRUTH  a text file of 24 lines "L a b"
  KIND   f32    our float file: width, height (uint32) then RGB floats, linear sRGB
         linear a 16-bit RGB TIFF in linear sRGB
         srgb   a 16- or 8-bit RGB TIFF encoded with the sRGB curve
prints per picture: "NAME mean_de max_de grey_max_ab" then "NAME:patch i de a b" lines.
"""
import sys

import numpy as np
import tifffile
from skimage.color import deltaE_ciede2000, xyz2lab

SRGB_TO_XYZ = np.array([[0.4123908, 0.3575843, 0.1804808],
                        [0.2126390, 0.7151687, 0.0721923],
                        [0.0193308, 0.1191948, 0.9505322]])
BRADFORD = np.array([[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367], [0.0389, -0.0685, 1.0296]])
D65 = np.array([0.3127 / 0.3290, 1.0, (1 - 0.3127 - 0.3290) / 0.3290])
D50 = np.array([0.3457 / 0.3585, 1.0, (1 - 0.3457 - 0.3585) / 0.3585])
# Patches 20..24: the five greys below the white patch, whose own b* is 2.9.
GREYS = range(19, 24)


def adapt(src, dst):
    s, d = BRADFORD @ src, BRADFORD @ dst
    return np.linalg.inv(BRADFORD) @ np.diag(d / s) @ BRADFORD


def load(kind, path):
    if kind == "f32":
        raw = np.fromfile(path, dtype=np.uint32, count=2)
        w, h = int(raw[0]), int(raw[1])
        return np.fromfile(path, dtype=np.float32, offset=8).reshape(h, w, 3).astype(np.float64)
    img = tifffile.imread(path)
    img = img[..., :3].astype(np.float64) / (65535.0 if img.dtype == np.uint16 else 255.0)
    if kind == "srgb":
        img = np.where(img <= 0.04045, img / 12.92, ((img + 0.055) / 1.055) ** 2.4)
    return img


def lab_d50(xyz):
    return xyz2lab(xyz.reshape(1, -1, 3), illuminant="D50", observer="2").reshape(-1, 3)


def main():
    truth = np.loadtxt(sys.argv[1]).reshape(-1, 3)
    cols, rows = int(sys.argv[2]), int(sys.argv[3])
    true_y = np.array([lab_to_y(lab) for lab in truth])
    to_d50 = adapt(D65, D50) @ SRGB_TO_XYZ
    for item in sys.argv[4:]:
        name, kind, path = item.split(":", 2)
        img = load(kind, path)
        h, w = img.shape[:2]
        means = []
        for r in range(rows):
            for c in range(cols):
                # The middle half of the patch, away from demosaicing at its edges.
                y0, y1 = (4 * r + 1) * h // (4 * rows), (4 * r + 3) * h // (4 * rows)
                x0, x1 = (4 * c + 1) * w // (4 * cols), (4 * c + 3) * w // (4 * cols)
                means.append(img[y0:y1, x0:x1].reshape(-1, 3).mean(axis=0))
        xyz = np.array(means) @ to_d50.T
        # Lightness matched: each patch scaled to the true luminance.
        xyz *= (true_y / np.maximum(xyz[:, 1], 1e-9))[:, None]
        lab = lab_d50(xyz)
        de = deltaE_ciede2000(truth, lab)
        grey = max(max(abs(lab[i, 1]), abs(lab[i, 2])) for i in GREYS)
        print(f"{name} {de.mean():.4f} {de.max():.4f} {grey:.4f}")
        for i in range(len(de)):
            print(f"{name}:patch{i + 1} {de[i]:.3f} {lab[i, 1]:.3f} {lab[i, 2]:.3f}")


def lab_to_y(lab):
    fy = (lab[0] + 16) / 116
    return fy ** 3 if fy > 6 / 29 else 3 * (6 / 29) ** 2 * (fy - 4 / 29)


if __name__ == "__main__":
    main()
