# Reference for export output sharpening: an edge-padded box mean over (2r+1)^2 and the
# float32 unsharp mask, then the write-back rules of 8-bit, 16-bit and float pictures.
# Input lines: "kind width height radius strength v0 v1 ..." (kind u8, u16 or f32; values
# row-major RGB). Output: one line per input, the written-back values or "none".
import sys
import numpy as np

def box(x, r, axis):
    pad = [(0, 0)] * 3
    pad[axis] = (r, r)
    p = np.pad(x, pad, mode="edge")
    n = x.shape[axis]
    acc = np.zeros_like(x)
    for k in range(2 * r + 1):
        acc = acc + (p[:, k:k + n, :] if axis == 1 else p[k:k + n, :, :])
    return acc / np.float32(2 * r + 1)

def away(v):
    return np.sign(v) * np.floor(np.abs(v) + np.float32(0.5))

for line in open(sys.argv[1]):
    f = line.split()
    kind, w, h, r = f[0], int(f[1]), int(f[2]), int(f[3])
    strength = np.float32(float(f[4]))
    x = np.array([float(v) for v in f[5:]], dtype=np.float32).reshape(h, w, 3)
    if w <= 2 or h <= 2:
        print("none")
        continue
    blurred = box(box(x, r, 1), r, 0)
    out = x + (x - blurred) * strength
    if kind == "u8":
        out = np.clip(away(out), 0, 255)
    elif kind == "u16":
        out = np.clip(away(out), 0, 65535)
    else:
        out = np.where(out > 0, out, np.float32(0))
    print(" ".join(repr(float(v)) for v in out.reshape(-1)))
