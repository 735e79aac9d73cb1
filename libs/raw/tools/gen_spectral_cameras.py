#!/usr/bin/python3
"""Derives the built-in camera colour records from measured spectral sensitivities.

Usage: /usr/bin/python3 libs/raw/tools/gen_spectral_cameras.py [DATA_DIR] > libs/raw/src/spectral_cameras.cpp
DATA_DIR is the camera-spectral data folder (the one holding data/camera/, data/cmf/,
data/training/); by default libs/raw/data/camera-spectral beside this script.

For each camera and each calibration illuminant (CIE A, CIE D65):
  * the 190 training reflectances are integrated under the illuminant with the CIE 1931
    observer (XYZ, scaled so the perfect white has Y = 1) and with the camera's R, G, B
    sensitivities (camera RGB, white-balanced by the camera's response to the illuminant);
  * colour matrix: a 3x3 N from balanced camera RGB to XYZ with N * (1,1,1) = XYZ of the
    illuminant, minimising the sum of CIE 1976 Lab distances (Lab relative to the illuminant's
    white); the colour matrix is inv(N * diag(1 / camera white)), scaled so that the
    illuminant white maps to a camera neutral whose largest component is 1;
  * forward matrix: the same fit against the XYZ Bradford-adapted to D50, with
    FM * (1,1,1) = XYZ of D50 and Lab relative to D50.
The fits start from the white-constrained least-squares solution and run BFGS to a tight
tolerance. Values are written rounded to six decimals and at most six significant digits.
"""
import json
import os
import sys

import numpy as np

CAMERAS = [
    ("ARRI", ["D21"]),
    ("Arashi Vision", ["Insta360 X5"]),
    ("Canon", ["Digital Rebel XTi", "EOS-1D X Mark II", "EOS-1Ds Mark III", "EOS-1Ds Mark II", "EOS 100D",
               "EOS 200D", "EOS 200D II", "EOS 5DS", "EOS 5D", "EOS 5D Mark III", "EOS 5D Mark II",
               "EOS 5D Mark IV", "EOS 600D", "EOS M", "EOS R10", "EOS R5", "EOS R5m2", "EOS R6", "EOS R6m2",
               "EOS RP", "EOS R", "PowerShot S90"]),
    ("Fujifilm", ["GFX 100", "X-T3", "X-T4"]),
    ("Hasselblad", ["L1D-20c", "L2D-20c"]),
    ("Nikon", ["D200", "D3300", "D5100", "D5300", "D7000", "D700", "D70", "D800E", "D810", "D850", "Z f"]),
    ("Panasonic", ["DC-GX9"]),
    ("Sony", ["DSC-RX100M4", "ILCE-6400", "ILCE-7CM2", "ILCE-7M3", "ILCE-7M4", "ILCE-7RM2", "ILCE-7RM3",
              "ILCE-7RM4", "ILCE-7SM2", "ILCE-7SM3", "ILCE-9"]),
]

WL = np.arange(380, 781, 5)

# CIE standard illuminant D65, 380..780 nm in 5 nm steps (CIE 15 table).
D65_SPD = np.array([
    49.9755, 52.3118, 54.6482, 68.7015, 82.7549, 87.1204, 91.486, 92.4589, 93.4318, 90.057, 86.6823,
    95.7736, 104.865, 110.936, 117.008, 117.41, 117.812, 116.336, 114.861, 115.392, 115.923, 112.367,
    108.811, 109.082, 109.354, 108.578, 107.802, 106.296, 104.79, 106.239, 107.689, 106.047, 104.405,
    104.225, 104.046, 102.023, 100.0, 98.1671, 96.3342, 96.0611, 95.788, 92.2368, 88.6856, 89.3459,
    90.0062, 89.8026, 89.5991, 88.6489, 87.6987, 85.4936, 83.2886, 83.4939, 83.6992, 81.863, 80.0268,
    80.1207, 80.2146, 81.2462, 82.2778, 80.281, 78.2842, 74.0027, 69.7213, 70.6652, 71.6091, 72.979,
    74.349, 67.9765, 61.604, 65.7448, 69.8856, 72.4863, 75.087, 69.3398, 63.5927, 55.0054, 46.4182,
    56.6118, 66.8054, 65.0941, 63.3828])

# CIE standard illuminant A from its defining formula.
A_SPD = 100.0 * (560.0 / WL) ** 5 * (np.exp(1.435e7 / (2848.0 * 560.0)) - 1.0) / (np.exp(1.435e7 / (2848.0 * WL)) - 1.0)

BRADFORD = np.array([[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367], [0.0389, -0.0685, 1.0296]])
D50 = np.array([0.3457 / 0.3585, 1.0, (1.0 - 0.3457 - 0.3585) / 0.3585])


def spectral(path):
    with open(path, encoding="utf-8") as f:
        main = json.load(f)["spectral_data"]["data"]["main"]
    return np.array([main[str(w)] for w in WL], dtype=float)


def bradford(src, dst):
    a = BRADFORD @ src
    b = BRADFORD @ dst
    return np.linalg.inv(BRADFORD) @ np.diag(b / a) @ BRADFORD


def lab(xyz, white):
    r = xyz / white[:, None]
    e = (6.0 / 29.0) ** 3
    f = np.where(r > e, np.cbrt(r), r / (3.0 * (6.0 / 29.0) ** 2) + 4.0 / 29.0)
    return np.stack([116.0 * f[1] - 16.0, 500.0 * (f[0] - f[1]), 200.0 * (f[1] - f[2])])


def with_row_sums(p, sums):
    m = np.zeros((3, 3))
    m[:, :2] = p.reshape(3, 2)
    m[:, 2] = sums - m[:, :2].sum(axis=1)
    return m


def constrained_lsq(inputs, outputs, a, b):
    """M minimising |M inputs - outputs|^2 subject to M a = b (row by row)."""
    gi = np.linalg.inv(inputs @ inputs.T)
    m0 = outputs @ inputs.T @ gi
    lam = (b - m0 @ a) / (a @ gi @ a)
    return m0 + np.outer(lam, gi @ a)


def bfgs(f, p):
    def grad(q):
        g = np.empty_like(q)
        for k in range(q.size):
            hi = q.copy()
            lo = q.copy()
            hi[k] += 1e-7
            lo[k] -= 1e-7
            g[k] = (f(hi) - f(lo)) / 2e-7
        return g

    h = np.eye(p.size) * 1e-4
    g = grad(p)
    fp = f(p)
    for _ in range(5000):
        d = -h @ g
        t = 1.0
        while f(p + t * d) > fp + 1e-4 * t * (g @ d) and t > 1e-14:
            t *= 0.5
        s = t * d
        pn = p + s
        gn = grad(pn)
        y = gn - g
        fn = f(pn)
        if np.abs(s).max() < 1e-12:
            return pn
        if y @ s > 1e-20:
            rho = 1.0 / (y @ s)
            i = np.eye(p.size)
            h = (i - rho * np.outer(s, y)) @ h @ (i - rho * np.outer(y, s)) + rho * np.outer(s, s)
        p, g, fp = pn, gn, fn
    return p


def fit(balanced, target, white):
    """3x3 from balanced camera RGB to XYZ, rows summing to white, minimal sum of Lab distances."""
    ref = lab(target, white)
    start = constrained_lsq(balanced, target, np.ones(3), white)
    cost = lambda p: np.sqrt(((lab(with_row_sums(p, white) @ balanced, white) - ref) ** 2).sum(axis=0)).sum()
    return with_row_sums(bfgs(cost, start[:, :2].ravel()), white)


def matrices(cam, cmf, training, spd):
    weighted = training * spd[:, None]
    white_xyz = cmf.T @ spd
    xyz = cmf.T @ weighted / white_xyz[1]
    white = white_xyz / white_xyz[1]
    cam_white = cam.T @ spd
    balanced = (cam.T @ weighted) / cam_white[:, None]
    neutral = cam_white / cam_white.max()

    n = fit(balanced, xyz, white)
    cm = np.linalg.inv(n @ np.diag(1.0 / neutral))
    cm = cm / (cm @ white).max()
    fm = fit(balanced, bradford(white, D50) @ xyz, D50)
    return cm, fm


def fmt(m):
    return "{{" + ", ".join(number(v) for v in m.ravel()) + "}}"


def number(v):
    """At most six decimals and at most six significant digits."""
    t = "%.6g" % round(float(v), 6)
    return "0" if t == "-0" else t


def main():
    if len(sys.argv) > 2:
        sys.exit("usage: gen_spectral_cameras.py [DATA_DIR]")
    default = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "camera-spectral")
    root = (sys.argv[1] if len(sys.argv) == 2 else default).rstrip("/") + "/data/"
    cmf = spectral(root + "cmf/cmf_1931.json")
    training = spectral(root + "training/training_spectral.json")
    out = sys.stdout
    out.write("""\
// Generated by libs/raw/tools/gen_spectral_cameras.py; do not edit. Regenerate from the
// repository root (it reads libs/raw/data/camera-spectral):
//   /usr/bin/python3 libs/raw/tools/gen_spectral_cameras.py > libs/raw/src/spectral_cameras.cpp
//
// Colour and forward matrices (CIE A, CIE D65) fitted from camera spectral sensitivities,
// the CIE 1931 observer and a 190-patch training set published with the RAW to ACES utility
// (AcademySoftwareFoundation/rawtoaces-data, release v1.1.0). That data is licensed under the
// Apache License, Version 2.0 (http://www.apache.org/licenses/LICENSE-2.0); the matrices below
// are derived from it.
#include "spectral_cameras.h"

namespace zorva::raw::spectral {

const std::array<Camera, CAMERA_COUNT> CAMERAS{{
""")
    for make, models in CAMERAS:
        for model in models:
            cam = spectral(root + "camera/%s_%s_380_780_5.json" % (make.replace(" ", "_"), model.replace(" ", "_")))
            cm1, fm1 = matrices(cam, cmf, training, A_SPD)
            cm2, fm2 = matrices(cam, cmf, training, D65_SPD)
            out.write('    {"%s", "%s",\n' % (make, model))
            out.write("     Mat3{%s},\n     Mat3{%s},\n" % (fmt(cm1), fmt(cm2)))
            out.write("     Mat3{%s},\n     Mat3{%s}},\n" % (fmt(fm1), fmt(fm2)))
    out.write("}};\n\n}  // namespace zorva::raw::spectral\n")


if __name__ == "__main__":
    main()
