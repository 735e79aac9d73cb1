"""Dot products of seeded float32 vector pairs summed as the matching sums them: float32,
index order, starting from -0.0 (a plain loop: np.dot may sum in another order).

Usage: cosine_ref.py OUTDIR. Writes OUTDIR/pairs.f32 (each pair: a then b) and
OUTDIR/manifest.jsonl rows {"n", "offset" (in floats), "bits" (of the sum, or null when the
sum is not finite)}."""

import json
import os
import sys

import numpy as np


def main(out):
    os.makedirs(out, exist_ok=True)
    rng = np.random.default_rng(20270113)
    chunks, rows, offset = [], [], 0
    cases = [(128, 1.0), (512, 1.0), (128, 1e-3), (512, 1e3), (7, 1.0), (1, 1.0), (64, 1e19), (300, 1e-20), (16, 0.0)]
    for n, scale in cases:
        for _ in range(3):
            a = (rng.standard_normal(n) * scale).astype(np.float32)
            b = (rng.standard_normal(n) * scale).astype(np.float32)
            if scale == 0.0:  # negative zeros against positive values: the sum keeps its sign
                a, b = np.full(n, -0.0, np.float32), np.abs(rng.standard_normal(n)).astype(np.float32)
            if n > 7:
                a /= np.float32(np.linalg.norm(a.astype(np.float64))) if scale == 1.0 else np.float32(1)
            s = np.float32(-0.0)
            with np.errstate(over="ignore", invalid="ignore"):
                for x, y in zip(a, b):
                    s = np.float32(s + np.float32(x * y))
            bits = int(np.array([s], np.float32).view(np.uint32)[0]) if np.isfinite(s) else None
            chunks += [a, b]
            rows.append({"n": n, "offset": offset, "bits": bits})
            offset += 2 * n
    np.concatenate(chunks).astype("<f4").tofile(os.path.join(out, "pairs.f32"))
    with open(os.path.join(out, "manifest.jsonl"), "w") as f:
        for r in rows:
            f.write(json.dumps(r) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
