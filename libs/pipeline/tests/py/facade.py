# A drawn facade (a grid of dark windows on a lit wall) seen by a camera turned by a known
# rotation, warped with OpenCV: the camera's picture of the upright facade is
# K·R·K⁻¹ in centred units (long side −1..1, focal length 1.5), R = Rz(roll)·Rx(pitch)·Ry(yaw).
# argv: output path, pitch, yaw, roll in degrees. Writes the 1024 × 768 picture as
# little-endian float32 rows and prints "size w h" and "correction r00 … r22", the rotation
# that undoes the camera's turn (Rᵀ).
import math
import sys

import cv2
import numpy as np

out_path = sys.argv[1]
pitch, yaw, roll = (math.radians(float(v)) for v in sys.argv[2:5])
F = 1.5
W, H = 1024, 768
UNIT = W / 2  # pixels per centred unit

# The facade covers centred units x in [-2, 2], y in [-1.5, 1.5], so the turned view is
# filled to its corners.
CW, CH = 4 * int(UNIT), 3 * int(UNIT)
canvas = np.full((CH, CW), 0.55, np.float32)
def to_canvas(x, y):
    return int(round(x * UNIT + CW / 2)), int(round(y * UNIT + CH / 2))
step_x, step_y = 0.22, 0.30
for i in range(-9, 10):
    for j in range(-5, 6):
        x0, y0 = i * step_x - 0.07, j * step_y - 0.10
        cv2.rectangle(canvas, to_canvas(x0, y0), to_canvas(x0 + 0.14, y0 + 0.20), 0.12, thickness=-1)

def rx(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[1, 0, 0], [0, c, -s], [0, s, c]])
def ry(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])
def rz(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]])

R = rz(roll) @ rx(pitch) @ ry(yaw)
K = np.diag([F, F, 1.0])
centred = K @ R @ np.linalg.inv(K)
from_canvas = np.linalg.inv(np.array([[UNIT, 0, CW / 2], [0, UNIT, CH / 2], [0, 0, 1]]))
to_out = np.array([[UNIT, 0, W / 2], [0, UNIT, H / 2], [0, 0, 1]])
M = to_out @ centred @ from_canvas
picture = cv2.warpPerspective(canvas, M, (W, H), flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_REPLICATE)
rng = np.random.default_rng(11)
picture = picture + rng.normal(0.0, 0.01, picture.shape).astype(np.float32)
picture.astype("<f4").tofile(out_path)
print("size", W, H)
print("correction", *("%.17g" % v for v in R.T.flatten()))
