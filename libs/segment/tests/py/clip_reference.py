"""numpy reference of the text encoder, in float64, from seeded weights.

clip_reference.py DIR   writes DIR/model.safetensors (a scaled encoder under "text.": width
16, 2 heads, MLP 24, 2 layers, the full 49408-row token table and 32 positions) and
clip.ref, the encoder's output (1, 32, 16) for the ids and mask of clip.ids (32 uint32 ids,
then 32 mask bytes).
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import numpy_ops  # noqa: E402
import safetensors_write  # noqa: E402
from numpy_ops import gelu, softmax  # noqa: E402

WIDTH, HEADS, MLP, LAYERS, VOCAB, CONTEXT = 16, 2, 24, 2, 49408, 32
LOWEST = -3.4028234663852886e38


def ln(x, g, b):
    return numpy_ops.ln(x, g, b, 1e-5)


class Layer:
    def __init__(self, w, p):
        s = 1 / math.sqrt(WIDTH)
        self.proj = {n: (w.t(p + "self_attn.%s.weight" % n, (WIDTH, WIDTH), s), w.t(p + "self_attn.%s.bias" % n, (WIDTH,), 0.1))
                     for n in ("q_proj", "k_proj", "v_proj", "out_proj")}
        self.n1 = (w.scale(p + "layer_norm1.weight", (WIDTH,)), w.t(p + "layer_norm1.bias", (WIDTH,), 0.1))
        self.n2 = (w.scale(p + "layer_norm2.weight", (WIDTH,)), w.t(p + "layer_norm2.bias", (WIDTH,), 0.1))
        self.fc1 = (w.t(p + "mlp.fc1.weight", (MLP, WIDTH), s), w.t(p + "mlp.fc1.bias", (MLP,), 0.1))
        self.fc2 = (w.t(p + "mlp.fc2.weight", (WIDTH, MLP), 1 / math.sqrt(MLP)), w.t(p + "mlp.fc2.bias", (WIDTH,), 0.1))

    def lin(self, name, x):
        wt, b = self.proj[name]
        return x @ wt.T + b

    def forward(self, x, bias):
        hd = WIDTH // HEADS

        def split(y):
            return y.reshape(1, -1, HEADS, hd).transpose(0, 2, 1, 3)

        h = ln(x, *self.n1)
        q, k, v = (split(self.lin(n, h)) for n in ("q_proj", "k_proj", "v_proj"))
        o = softmax(q @ k.transpose(0, 1, 3, 2) * hd ** -0.5 + bias) @ v
        x = x + self.lin("out_proj", o.transpose(0, 2, 1, 3).reshape(1, -1, WIDTH))
        h = ln(x, *self.n2) @ self.fc1[0].T + self.fc1[1]
        return x + gelu(h) @ self.fc2[0].T + self.fc2[1]


def main():
    d = sys.argv[1]
    w = safetensors_write.Weights(7)
    p = "text."
    # the same order of construction as the encoder's
    layers = [Layer(w, p + "encoder.layers.%d." % i) for i in range(LAYERS)]
    tokens = w.t(p + "embeddings.token_embedding.weight", (VOCAB, WIDTH), 0.5)
    positions = w.t(p + "embeddings.position_embedding.weight", (CONTEXT, WIDTH), 0.5)
    final = (w.scale(p + "final_layer_norm.weight", (WIDTH,)), w.t(p + "final_layer_norm.bias", (WIDTH,), 0.1))

    ids = [49406, 320, 1237, 49405, 7, 49407] + [49407] * 26
    mask = [k <= 5 for k in range(CONTEXT)]
    with open(os.path.join(d, "clip.ids"), "wb") as f:
        f.write(np.asarray(ids, dtype="<u4").tobytes() + bytes(mask))

    bias = np.full((CONTEXT, CONTEXT), LOWEST)
    for i in range(CONTEXT):
        for j in range(i + 1):
            if mask[j]:
                bias[i, j] = 0.0
    x = (tokens[ids] + positions)[None]
    for layer in layers:
        x = layer.forward(x, bias)
    np.asarray(ln(x, *final), dtype=np.float64).tofile(os.path.join(d, "clip.ref"))
    w.write(os.path.join(d, "model.safetensors"))


if __name__ == "__main__":
    main()
