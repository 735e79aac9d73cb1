"""Seeded float32 weights, written as a safetensors file (no safetensors package in Debian)."""
import json
import os
import struct

import numpy as np


def write(path, tensors):
    header, blobs, at = {}, [], 0
    for name in sorted(tensors):
        data = np.ascontiguousarray(tensors[name], dtype="<f4").tobytes()
        header[name] = {"dtype": "F32", "shape": list(np.shape(tensors[name])), "data_offsets": [at, at + len(data)]}
        blobs.append(data)
        at += len(data)
    text = json.dumps(header).encode()
    with open(path, "wb") as f:
        f.write(struct.pack("<Q", len(text)))
        f.write(text)
        for b in blobs:
            f.write(b)


class Weights:
    """Seeded uniform weights, kept by name as stored (float32) and handed out as float64."""

    def __init__(self, seed):
        self.rng = np.random.default_rng(seed)
        self.all = {}

    def t(self, name, shape, scale=0.5):
        a = self.rng.uniform(-scale, scale, size=shape).astype(np.float32)
        self.all[name] = a
        return a.astype(np.float64)

    def scale(self, name, shape):
        a = (1 + self.rng.uniform(-0.2, 0.2, size=shape)).astype(np.float32)
        self.all[name] = a
        return a.astype(np.float64)

    def linear(self, name, d_in, d_out):
        w, b = self.t(name + ".weight", (d_out, d_in)), self.t(name + ".bias", (d_out,))
        return lambda x: x @ w.T + b

    def write(self, path):
        write(path, self.all)


def writers(folder):
    """save(name, a) writes a float32 input NAME.f32 and returns it as float64; ref(name, a)
    writes a float64 reference NAME.ref."""
    def save(name, a):
        a = np.asarray(a, dtype=np.float32)
        a.tofile(os.path.join(folder, name + ".f32"))
        return a.astype(np.float64)

    def ref(name, a):
        np.asarray(a, dtype=np.float64).tofile(os.path.join(folder, name + ".ref"))
    return save, ref
