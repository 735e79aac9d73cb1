"""numpy reference of the image backbone, in float64, from seeded weights.

vit_reference.py DIR   writes DIR/model.safetensors and, for the C++ side to compare:
  rope.ref        the global rotary tables of a 72 x 72 grid at scale 1/3 (cos then sin,
                  5184 x 64 each, float64 of the float32 values);
  window_x.f32    a (1, 72, 72, 16) input, and window.ref / global.ref the outputs of one
                  windowed (24 x 24) and one global layer of width 16 with 2 heads at the
                  token rows listed in layer.rows (every 81st; rows are independent);
  pixels.f32      a (2, 3, 24, 24) input, and vit.ref the output of a scaled backbone (width
                  16, 2 heads, MLP 24, 4 layers with 1 and 3 global, patch 2, grid 12, window 4).
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import numpy_ops  # noqa: E402
import safetensors_write  # noqa: E402
from numpy_ops import gelu, softmax  # noqa: E402


def rope_tables(n, scale, hd):
    freqs = hd // 4
    f = 10000.0 ** (-np.arange(freqs) / freqs)
    pos = np.arange(n, dtype=np.float64)
    ax = np.float32((scale * pos)[:, None] * f[None, :]).astype(np.float64)  # angle per position, frequency
    xs = np.repeat(ax, 2, axis=1)  # each angle twice
    rows = [np.concatenate([xs[x], xs[y]]) for y in range(n) for x in range(n)]
    a = np.array(rows)
    return np.float32(np.cos(a)).astype(np.float64), np.float32(np.sin(a)).astype(np.float64)


def apply_rope(x, cos, sin):
    pairs = x.reshape(x.shape[:-1] + (x.shape[-1] // 2, 2))
    rotated = np.concatenate([-pairs[..., 1:2], pairs[..., 0:1]], axis=-1).reshape(x.shape)
    return x * cos + rotated * sin


def ln(x, g, b):
    return numpy_ops.ln(x, g, b, 1e-6)


class Layer:
    def __init__(self, w, p, width, heads, mlp):
        s = 1 / math.sqrt(width)
        self.width, self.heads = width, heads
        self.proj = {}
        for n in ("q_proj", "k_proj", "v_proj", "o_proj"):
            self.proj[n] = (w.t(p + "attention.%s.weight" % n, (width, width), s), w.t(p + "attention.%s.bias" % n, (width,), 0.1))
        self.n1 = (w.scale(p + "layer_norm1.weight", (width,)), w.t(p + "layer_norm1.bias", (width,), 0.1))
        self.n2 = (w.scale(p + "layer_norm2.weight", (width,)), w.t(p + "layer_norm2.bias", (width,), 0.1))
        self.fc1 = (w.t(p + "mlp.fc1.weight", (mlp, width), s), w.t(p + "mlp.fc1.bias", (mlp,), 0.1))
        self.fc2 = (w.t(p + "mlp.fc2.weight", (width, mlp), 1 / math.sqrt(mlp)), w.t(p + "mlp.fc2.bias", (width,), 0.1))

    def lin(self, name, x):
        wt, b = self.proj[name]
        return x @ wt.T + b

    def attend(self, x, cos, sin, rows=None):
        bp, h, w, c = x.shape
        t = x.reshape(bp, h * w, c)
        hd = c // self.heads

        def split(y):
            return y.reshape(bp, -1, self.heads, hd).transpose(0, 2, 1, 3)

        q = apply_rope(split(self.lin("q_proj", t)), cos, sin)
        k = apply_rope(split(self.lin("k_proj", t)), cos, sin)
        v = split(self.lin("v_proj", t))
        if rows is not None:
            q = q[:, :, rows]
        o = softmax(q @ k.transpose(0, 1, 3, 2) * hd ** -0.5) @ v
        o = o.transpose(0, 2, 1, 3).reshape(bp, -1, c)
        return self.lin("o_proj", o)

    def mlp(self, x):
        h = x @ self.fc1[0].T + self.fc1[1]
        return gelu(h) @ self.fc2[0].T + self.fc2[1]

    def forward(self, x, window, rope, rows=None):
        b, h, w, c = x.shape
        y = ln(x, *self.n1)
        if window:
            s = window
            win = y.reshape(b, h // s, s, w // s, s, c).transpose(0, 1, 3, 2, 4, 5).reshape(-1, s, s, c)
            a = self.attend(win, *rope).reshape(b, h // s, w // s, s, s, c).transpose(0, 1, 3, 2, 4, 5).reshape(b, h * w, c)
            if rows is not None:
                a = a[:, rows]
        else:
            a = self.attend(y, *rope, rows)
        t = x.reshape(b, h * w, c)
        if rows is not None:
            t = t[:, rows]
        t = t + a
        return t + self.mlp(ln(t, *self.n2))


class Backbone:
    """Seeded backbone weights under p: patches, the tiled position table, the norm and the
    layers (those in `globals` attend over the whole grid)."""

    def __init__(self, w, p, width, heads, mlp, layers, globals, patch, grid, window):
        self.width, self.patch, self.grid, self.window, self.globals = width, patch, grid, window, globals
        self.pw = w.t(p + "embeddings.patch_embeddings.projection.weight", (width, 3, patch, patch), 0.5)
        self.pos = w.t(p + "embeddings.position_embeddings", (1, window * window, width), 0.5)
        self.norm = (w.scale(p + "layer_norm.weight", (width,)), w.t(p + "layer_norm.bias", (width,), 0.1))
        self.layers = [Layer(w, p + "layers.%d." % i, width, heads, mlp) for i in range(layers)]
        hd = width // heads
        self.wr, self.gr = rope_tables(window, 1.0, hd), rope_tables(grid, window / grid, hd)

    def forward(self, pixels):
        b, grid, patch, width, window = pixels.shape[0], self.grid, self.patch, self.width, self.window
        patches = pixels.reshape(b, 3, grid, patch, grid, patch).transpose(0, 2, 4, 1, 3, 5).reshape(b, grid * grid, -1)
        t = patches @ self.pw.reshape(width, -1).T
        tiled = np.tile(self.pos.reshape(window, window, width), (grid // window, grid // window, 1))
        t = ln((t + tiled.reshape(1, grid * grid, width)).reshape(b, grid, grid, width), *self.norm)
        for i, layer in enumerate(self.layers):
            g = i in self.globals
            t = layer.forward(t, 0 if g else window, self.gr if g else self.wr).reshape(b, grid, grid, width)
        return t.transpose(0, 3, 1, 2)


def main():
    d = sys.argv[1]
    rng = np.random.default_rng(5)
    w = safetensors_write.Weights(3)

    save, ref = safetensors_write.writers(d)

    cos, sin = rope_tables(72, 24 / 72, 64)
    ref("rope", np.concatenate([cos, sin]))

    # One windowed and one global layer on the real grid and window, width 16.
    x = save("window_x", rng.uniform(-1, 1, size=(1, 72, 72, 16)))
    rows = np.arange(0, 5184, 81)
    np.asarray(rows, dtype="<u4").tofile(os.path.join(d, "layer.rows"))
    win = Layer(w, "layer_w.", 16, 2, 24)
    glob = Layer(w, "layer_g.", 16, 2, 24)
    ref("window", win.forward(x, 24, rope_tables(24, 1.0, 8), rows))
    ref("global", glob.forward(x, 0, rope_tables(72, 24 / 72, 8), rows))

    # A scaled backbone end to end.
    pixels = save("pixels", rng.uniform(-1, 1, size=(2, 3, 24, 24)))
    ref("vit", Backbone(w, "vit.", 16, 2, 24, 4, (1, 3), 2, 12, 4).forward(pixels))

    w.write(os.path.join(d, "model.safetensors"))


if __name__ == "__main__":
    main()
