# For each line of 16 numbers (four source corners x y, then four destination corners
# u v), solves the 8x8 system of the four-point homography with numpy and prints h0..h7.
import sys

import numpy as np

for line in open(sys.argv[1]):
    v = [float(t) for t in line.split()]
    if not v:
        continue
    src = [(v[2 * i], v[2 * i + 1]) for i in range(4)]
    dst = [(v[8 + 2 * i], v[8 + 2 * i + 1]) for i in range(4)]
    a = []
    b = []
    for (x, y), (u, w) in zip(src, dst):
        a.append([x, y, 1, 0, 0, 0, -u * x, -u * y])
        b.append(u)
        a.append([0, 0, 0, x, y, 1, -w * x, -w * y])
        b.append(w)
    h = np.linalg.solve(np.array(a), np.array(b))
    print(" ".join(repr(float(e)) for e in h))
