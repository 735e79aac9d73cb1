# Reference values for the tone-curve editor, the grading wheels and the point-colour
# swatches, worked out from their definitions with numpy and colorsys.
# Usage: curve_wheel_ref.py cases.txt
# Each line: "parametric NAME highlights lights darks shadows ss sm sh",
# "wheel NAME h s dx0 dy0 dx dy radius shift ctrl alt" (the grab made at offset dx0, dy0 over
# hue h and saturation s, the pointer now at dx, dy), "swatch NAME L c h" or "disc".
# Prints "NAME values..." lines.
import colorsys
import math
import sys

import numpy as np


def parametric(hl, li, da, sh_amt, ss, sm, sh):
    ss, sm, sh = ss / 100, sm / 100, sh / 100
    regions = [(0, ss, sh_amt), (ss, sm, da), (sm, sh, li), (sh, 1, hl)]
    x = np.arange(65, dtype=np.float64) / 64
    total = np.zeros_like(x)
    for lo, hi, amount in regions:
        c, r = (lo + hi) / 2, 0.75 * (hi - lo) + 0.05
        t = np.clip((x - c) / r, -1, 1)
        total += 0.22 * (amount / 100) * (1 + np.cos(np.pi * t)) / 2
    return np.clip(x + 4 * x * (1 - x) * total, 0, 1)


def round_half_away(v):
    return math.floor(abs(v) + 0.5) * (1 if v >= 0 else -1)


def direction(dx, dy):
    return (math.degrees(math.atan2(-dy, dx)) + 360) % 360


def wheel(h, s, dx0, dy0, dx, dy, radius, shift, ctrl, alt):
    keep_hue, keep_sat, fine = shift, ctrl and not shift, alt
    s0 = min(max(s, 0), 100) if math.isfinite(s) else 0
    h0 = h % 360 if math.isfinite(h) and s0 >= 1 else direction(dx0, dy0)
    h0, s0 = float(np.float32(h0)), float(np.float32(s0))
    a = math.radians(h0)
    if fine:
        vx = radius * s0 / 100 * math.cos(a) + 0.1 * (dx - dx0)
        vy = -radius * s0 / 100 * math.sin(a) + 0.1 * (dy - dy0)
    else:
        vx, vy = dx, dy
    rr = max(radius, 1)
    if keep_hue:
        hue, sat = h0, min(max((vx * math.cos(a) - vy * math.sin(a)) / rr * 100, 0), 100)
    elif keep_sat:
        hue, sat = direction(vx, vy), s0
    else:
        hue, sat = direction(vx, vy), min(math.hypot(vx, vy) / rr * 100, 100)
    return round_half_away(hue), round_half_away(sat)


def xyz_of(x, y):
    return np.array([x / y, 1.0, (1 - x - y) / y])


def to_xyz(r, g, b, w):
    prim = np.column_stack([xyz_of(*r), xyz_of(*g), xyz_of(*b)])
    scale = np.linalg.solve(prim, xyz_of(*w))
    return prim * scale


D65 = (0.3127, 0.3290)
REC2020 = to_xyz((0.708, 0.292), (0.170, 0.797), (0.131, 0.046), D65)
SRGB = to_xyz((0.64, 0.33), (0.30, 0.60), (0.15, 0.06), D65)
# Ottosson's published matrices.
M1 = np.array([[0.8189330101, 0.3618667424, -0.1288597137],
               [0.0329845436, 0.9293118715, 0.0361456387],
               [0.0482003018, 0.2643662691, 0.6338517070]])
M2_INV = np.array([[1, 0.3963377774, 0.2158037573],
                   [1, -0.1055613458, -0.0638541728],
                   [1, -0.0894841775, -1.2914855480]])
LMS_TO_2020 = np.linalg.inv(M1 @ REC2020)
R2020_TO_SRGB = np.linalg.inv(SRGB) @ REC2020


def swatch(L, c, h):
    a, b = c * math.cos(math.radians(h)), c * math.sin(math.radians(h))
    lms = (M2_INV @ np.array([L, a, b])) ** 3
    rgb = np.clip(R2020_TO_SRGB @ (LMS_TO_2020 @ lms), 0, 1)
    enc = np.where(rgb <= 0.0031308, 12.92 * rgb, 1.055 * rgb ** (1 / 2.4) - 0.055)
    return [min(round_half_away(v * 255), 255) for v in enc]


for line in open(sys.argv[1]):
    f = line.split()
    if not f:
        continue
    kind, name, args = f[0], f[1] if len(f) > 1 else "", [float(v) for v in f[2:]]
    if kind == "parametric":
        print(name, " ".join(repr(float(v)) for v in parametric(*args)))
    elif kind == "wheel":
        print(name, *wheel(*args[:7], *(bool(v) for v in args[7:])))
    elif kind == "swatch":
        print(name, *swatch(*args))
    elif kind == "disc":
        out = [153, 153, 153]
        for k in range(1, 13):
            t = k / 12
            for j in range(73):
                rgb = colorsys.hsv_to_rgb((5 * j) / 360, t, 0.6 + 0.4 * t)
                out += [min(max(round(v * 255), 0), 255) for v in rgb]
        print("disc", *out)
