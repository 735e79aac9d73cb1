"""numpy reference for the camera colour matrix algebra.

Input: one case per line, "name" followed by numbers:
  cm1 cm2 fm1 fm2 cc1 cc2 (9 each, row-major; all NaN = absent), analog balance (3, NaN =
  absent), white x y, weight w of illuminant 1 at that white, neutral (3), weight at the
  white that neutral_to_xy returned, and that white (x y).
Output per case:
  NAME.xyz_to_camera  NAME.camera_to_xyz_d50  NAME.matrix  NAME.gains   (row-major)
  NAME.candidate  the chromaticity of inv(xyz_to_camera) * neutral at the returned white
"""
import sys

import numpy as np

BRADFORD = np.array([[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367], [0.0389, -0.0685, 1.0296]])
D50 = (0.3457, 0.3585)
D65 = (0.3127, 0.3290)


def xyz(x, y):
    return np.array([x / y, 1.0, (1.0 - x - y) / y])


def rgb_to_xyz(prims, white):
    p = np.column_stack([xyz(*c) for c in prims])
    return p * np.linalg.solve(p, xyz(*white))


SRGB_FROM_XYZ = np.linalg.inv(rgb_to_xyz([(0.64, 0.33), (0.30, 0.60), (0.15, 0.06)], D65))
REC2020_FROM_XYZ = np.linalg.inv(rgb_to_xyz([(0.708, 0.292), (0.170, 0.797), (0.131, 0.046)], D65))


def bradford(src, dst):
    if src == dst:
        return np.eye(3)
    a = BRADFORD @ xyz(*src)
    b = BRADFORD @ xyz(*dst)
    return np.linalg.inv(BRADFORD) @ np.diag(b / a) @ BRADFORD


def present(m):
    return None if np.isnan(m).all() else m


def pick(a, b, w):
    if a is not None and b is not None:
        return w * a + (1 - w) * b
    return a if a is not None else b


def solve(case, w, white):
    cm = pick(case["cm1"], case["cm2"], w)
    ab = np.eye(3) if case["ab"] is None else np.diag(case["ab"])
    cc = pick(case["cc1"], case["cc2"], w)
    abcc = ab @ (np.eye(3) if cc is None else cc)
    x2c = SRGB_FROM_XYZ if cm is None else abcc @ cm
    n = x2c @ xyz(*white)
    n = n / n.max() if n.max() > 0 else np.ones(3)

    def cm_path():
        return bradford(white, D50) @ np.linalg.inv(x2c)

    fm = pick(case["fm1"], case["fm2"], w)
    c2x = None
    if cm is not None and fm is not None and abs(np.linalg.det(abcc)) >= 1e-300:
        r = np.linalg.solve(abcc, n)
        if (r > 1e-9).all():
            c2x = fm @ np.diag(1 / r) @ np.linalg.inv(abcc)
    if c2x is None:
        c2x = cm_path()

    q = np.where(n > 1e-9, 1 / np.where(n > 1e-9, n, 1), 1.0)
    g = q / q.min()
    a = REC2020_FROM_XYZ @ bradford(D50, D65) @ c2x @ np.diag(1 / g)
    s = a.sum() / 3
    if abs(s) > 1e-12:
        a = a / s
    return x2c, c2x, a, g


def show(name, values):
    print(name, " ".join(repr(float(v)) for v in np.ravel(values)))


for line in open(sys.argv[1], encoding="utf-8"):
    parts = line.split()
    if not parts:
        continue
    name, v = parts[0], np.array([float(t) for t in parts[1:]])
    case = {}
    for i, key in enumerate(["cm1", "cm2", "fm1", "fm2", "cc1", "cc2"]):
        case[key] = present(v[9 * i:9 * i + 9].reshape(3, 3))
    case["ab"] = present(v[54:57])
    white = (v[57], v[58])
    w = v[59]
    neutral = v[60:63]
    w_end, end = v[63], (v[64], v[65])

    x2c, c2x, a, g = solve(case, w, white)
    show(name + ".xyz_to_camera", x2c)
    show(name + ".camera_to_xyz_d50", c2x)
    show(name + ".matrix", a)
    show(name + ".gains", g)
    x2c_end = solve(case, w_end, end)[0]
    cand = np.linalg.solve(x2c_end, neutral)
    show(name + ".candidate", np.clip(cand[:2] / cand.sum(), 0.1, 0.7))
