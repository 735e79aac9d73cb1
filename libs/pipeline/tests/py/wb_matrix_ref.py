# The working-space white-balance matrix from published constants: the Kim et al. cubic
# Planckian locus in CIE 1960 uv (tint moves along its normal, tint/3000), the Rec. 2020
# primaries with the D65 white, and the Bradford cone matrix (inverted here by numpy).
# argv: cases "at,an,t,n,how" where how is "kelvin" (the white of t, n) or "legacy" (t, n
# relative to the as-shot white: the Bradford cone ratio of (t, n) to 6500 K, tint 0, applied
# to the as-shot white). Prints "m<i> r00 … r22" for each.
import sys

import numpy as np

BRADFORD = np.array([[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367], [0.0389, -0.0685, 1.0296]])
D65 = (0.3127, 0.3290)
PRIMARIES = [(0.708, 0.292), (0.170, 0.797), (0.131, 0.046)]


def kim_xy(t):
    if t <= 4000:
        x = -0.2661239e9 / t**3 - 0.2343589e6 / t**2 + 0.8776956e3 / t + 0.179910
    else:
        x = -3.0258469e9 / t**3 + 2.1070379e6 / t**2 + 0.2226347e3 / t + 0.240390
    if t <= 2222:
        y = -1.1063814 * x**3 - 1.34811020 * x**2 + 2.18555832 * x - 0.20219683
    elif t <= 4000:
        y = -0.9549476 * x**3 - 1.37418593 * x**2 + 2.09137015 * x - 0.16748867
    else:
        y = 3.0817580 * x**3 - 5.87338670 * x**2 + 3.75112997 * x - 0.37001483
    return x, y


def uv_of(x, y):
    d = -2 * x + 12 * y + 3
    return np.array([4 * x / d, 6 * y / d])


def xy_of(uv):
    u, v = uv
    e = 2 * u - 8 * v + 4
    return 3 * u / e, 2 * v / e


def white(t, tint):
    p = uv_of(*kim_xy(t))
    # The tangent of the locus by a small central difference in mired.
    m, h = 1e6 / t, 1e-3
    d = uv_of(*kim_xy(1e6 / (m - h))) - uv_of(*kim_xy(1e6 / (m + h)))
    n = np.array([-d[1], d[0]]) / np.hypot(*d)
    if n[1] < 0:
        n = -n
    return xy_of(p + tint / 3000 * n)


def xyz(xy):
    x, y = xy
    return np.array([x / y, 1.0, (1 - x - y) / y])


def to_xyz():
    p = np.column_stack([xyz(c) for c in PRIMARIES])
    s = np.linalg.solve(p, xyz(D65))
    return p * s


def adapt(src, dst):
    return np.linalg.inv(BRADFORD) @ np.diag((BRADFORD @ xyz(dst)) / (BRADFORD @ xyz(src))) @ BRADFORD


def wb(w):
    m = to_xyz()
    return np.linalg.inv(m) @ adapt(w, D65) @ m


for i, case in enumerate(sys.argv[1:]):
    at, an, t, n, how = case.split(",")
    at, an, t, n = float(at), float(an), float(t), float(n)
    shot = white(at, an)
    if how == "legacy":
        cone = (BRADFORD @ xyz(white(t, n))) * (BRADFORD @ xyz(shot)) / (BRADFORD @ xyz(white(6500, 0)))
        X = np.linalg.inv(BRADFORD) @ cone
        target = (X[0] / X.sum(), X[1] / X.sum())
    else:
        target = white(t, n)
    m = wb(target) @ np.linalg.inv(wb(shot))
    m = m / (0.2627 * m[0].sum() + 0.678 * m[1].sum() + 0.0593 * m[2].sum())
    print(f"m{i} " + " ".join(f"{v:.17g}" for v in m.flatten()))
