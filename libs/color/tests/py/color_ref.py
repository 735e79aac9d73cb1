"""Independent references for zorva_color, computed in double precision with numpy.

Prints lines "name v0 v1 ...":
  dec        the 256 sRGB decoding values, IEC 61966-2-1 (piecewise, exponent 2.4)
  enc        the 16384 encoding-table codes round(255 * encode((i/16383)^2)) in double
  srgb_xyz   sRGB RGB->XYZ from the chromaticities (row-major), solved with numpy
  rec2020_xyz
  bradford   Bradford D65->D50 (row-major), inverse of M by numpy
  d50_from_d65  the Bradford matrix applied to the XYZ of D65
  rgb_to_lms OkLab M1 times Rec.2020 RGB->XYZ
"""
import numpy as np


def srgb_decode(x):
    return np.where(x <= 0.04045, x / 12.92, ((x + 0.055) / 1.055) ** 2.4)


def srgb_encode(c):
    return np.where(c <= 0.0031308, 12.92 * c, 1.055 * np.power(c, 1 / 2.4) - 0.055)


def xyz_of(x, y):
    return np.array([x / y, 1.0, (1 - x - y) / y])


def rgb_to_xyz(prims, white):
    p = np.column_stack([xyz_of(*c) for c in prims])
    s = np.linalg.solve(p, xyz_of(*white))
    return p * s


def show(name, values):
    print(name, " ".join(repr(float(v)) for v in np.ravel(values)))


codes = np.arange(256) / 255.0
show("dec", srgb_decode(codes))
t = np.arange(16384) / 16383.0
enc = np.floor(srgb_encode(t * t) * 255.0 + 0.5)
show("enc", np.clip(enc, 0, 255))

D65 = (0.3127, 0.3290)
D50 = (0.3457, 0.3585)
srgb = rgb_to_xyz([(0.64, 0.33), (0.30, 0.60), (0.15, 0.06)], D65)
rec2020 = rgb_to_xyz([(0.708, 0.292), (0.170, 0.797), (0.131, 0.046)], D65)
show("srgb_xyz", srgb)
show("rec2020_xyz", rec2020)

M = np.array([[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367], [0.0389, -0.0685, 1.0296]])
src = M @ xyz_of(*D65)
dst = M @ xyz_of(*D50)
brad = np.linalg.inv(M) @ np.diag(dst / src) @ M
show("bradford", brad)
show("d50_from_d65", brad @ xyz_of(*D65))

M1 = np.array([[0.8189330101, 0.3618667424, -0.1288597137],
               [0.0329845436, 0.9293118715, 0.0361456387],
               [0.0482003018, 0.2643662691, 0.6338517070]])
show("rgb_to_lms", M1 @ rec2020)
