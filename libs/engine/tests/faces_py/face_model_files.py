"""Writes the small face-model files the model commands are tried with.

Usage: face_model_files.py OUT.onnx KIND [SEED]
  recogniser  [1, 3, 16, 16] -> Flatten -> Gemm with seeded weights -> [1, 32]
  constant    the same shapes, zero weights: every picture gives the same embedding
  narrow      the same input, output [1, 4]: too few values for a recogniser
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tiny_recogniser import save_gemm  # noqa: E402


def main():
    out, kind = sys.argv[1], sys.argv[2]
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    rng = np.random.default_rng(seed)
    dim = 4 if kind == "narrow" else 32
    weights = rng.standard_normal((3 * 16 * 16, dim)).astype(np.float32)
    bias = (rng.standard_normal(dim) * 0.1 + 0.5).astype(np.float32)
    if kind == "constant":
        weights[:] = 0
    elif kind not in ("recogniser", "narrow"):
        sys.exit("unknown kind " + kind)
    save_gemm(out, weights, bias, "face_model")


main()
