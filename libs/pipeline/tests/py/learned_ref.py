# References for the learned mask shapes.
#   box in.bin width height k out.bin      means of k × k blocks of an 8-bit plane, blocks
#                                          clipped at the right and bottom edges (float32 out)
#   grid in.bin side x0 y0 x1 y1 pts.bin out.bin
#                                          bilinear logits of a side × side float32 grid whose
#                                          cell centres sit at (i + 0.5)/side across the
#                                          rectangle, border cells beyond it, at (u, v) pairs
import math
import sys

import numpy as np

mode = sys.argv[1]
if mode == "box":
    w, h, k = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    a = np.fromfile(sys.argv[2], dtype=np.uint8).reshape(h, w).astype(np.float64)
    bh, bw = max(-(-h // k), 1), max(-(-w // k), 1)
    out = np.zeros((bh, bw))
    for j in range(bh):
        for i in range(bw):
            out[j, i] = a[j * k:(j + 1) * k, i * k:(i + 1) * k].mean()
    out.astype("<f4").tofile(sys.argv[6])
elif mode == "grid":
    side = int(sys.argv[3])
    x0, y0, x1, y1 = (float(v) for v in sys.argv[4:8])
    g = np.fromfile(sys.argv[2], dtype="<f4").astype(np.float64).reshape(side, side)
    pts = np.fromfile(sys.argv[8], dtype="<f8").reshape(-1, 2)
    out = []
    for u, v in pts:
        fx = min(max((u - x0) / (x1 - x0) * side - 0.5, 0), side - 1)
        fy = min(max((v - y0) / (y1 - y0) * side - 0.5, 0), side - 1)
        c0, r0 = math.floor(fx), math.floor(fy)
        c1, r1 = min(c0 + 1, side - 1), min(r0 + 1, side - 1)
        tx, ty = fx - c0, fy - r0
        top = g[r0, c0] * (1 - tx) + g[r0, c1] * tx
        bottom = g[r1, c0] * (1 - tx) + g[r1, c1] * tx
        out.append(top * (1 - ty) + bottom * ty)
    np.array(out).astype("<f4").tofile(sys.argv[9])
