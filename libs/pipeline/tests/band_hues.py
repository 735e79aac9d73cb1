"""OkLCh hues of the fully saturated sRGB colours at HSV hues 0, 30, 60, 120, 180, 225, 270
and 315 degrees, from linear Rec. 2020, with Ottosson's published OkLab matrices.
Everything in float64 and built here from the primaries; prints "hues h0 ... h7"."""
import numpy as np

M1 = np.array([[0.8189330101, 0.3618667424, -0.1288597137],
               [0.0329845436, 0.9293118715, 0.0361456387],
               [0.0482003018, 0.2643662691, 0.6338517070]])
M2 = np.array([[0.2104542553, 0.7936177850, -0.0040720468],
               [1.9779984951, -2.4285922050, 0.4505937099],
               [0.0259040371, 0.7827717662, -0.8086757660]])


def rgb_to_xyz(r, g, b, w):
    def xyz(c):
        return np.array([c[0] / c[1], 1.0, (1 - c[0] - c[1]) / c[1]])
    p = np.column_stack([xyz(r), xyz(g), xyz(b)])
    s = np.linalg.solve(p, xyz(w))
    return p * s


D65 = (0.3127, 0.3290)
SRGB = rgb_to_xyz((0.64, 0.33), (0.30, 0.60), (0.15, 0.06), D65)
REC2020 = rgb_to_xyz((0.708, 0.292), (0.170, 0.797), (0.131, 0.046), D65)


def decode(v):
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def hsv_colour(deg):
    x = (deg % 360) / 60
    f = 1 - abs(x % 2 - 1)
    return [(1, f, 0), (f, 1, 0), (0, 1, f), (0, f, 1), (f, 0, 1), (1, 0, f)][int(x)]


hues = []
for deg in (0, 30, 60, 120, 180, 225, 270, 315):
    linear_srgb = np.array([decode(v) for v in hsv_colour(deg)])
    rec2020 = np.linalg.solve(REC2020, SRGB @ linear_srgb)
    lab = M2 @ np.cbrt(M1 @ (REC2020 @ rec2020))
    hues.append(np.arctan2(lab[2], lab[1]))
print("hues " + " ".join(repr(float(h)) for h in hues))
