"""numpy reference of the click tracker, in float64, from seeded weights.

tracker_reference.py DIR   writes DIR/model.safetensors, a scaled tracker under
"tracker_model." (width 32, 8 heads, MLP 48, a 6 x 6 image embedding, a network input of 84),
and beside it
  level_0.f32 … level_2.f32   the neck's levels (1, 32, 24, 24), (1, 32, 12, 12), (1, 32, 6, 6);
  NAME.ref                    float64 values: image_pe; finest, middle; and for the click sets
                              one (a single include click) and two (an include and an exclude
                              click): {set}_sparse, {set}_block0_q, {set}_block0_k,
                              {set}_block1_q, {set}_block1_k, {set}_hs, {set}_masks, {set}_iou,
                              {set}_score, {set}_chosen (the index) and {set}_logits.
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import numpy_ops  # noqa: E402
import safetensors_write  # noqa: E402
from numpy_ops import conv, gelu, relu, sdpa, up2  # noqa: E402

D, HEADS, MLP, GRID, INPUT = 32, 8, 48, 6, 84
ROOT = "tracker_model."
TWO_PI = np.float32(6.2831855)
CLICKS = {"one": [(0.3, 0.6, True)], "two": [(0.3, 0.6, True), (0.8, 0.1, False)]}


def sigmoid(x):
    return 1 / (1 + np.exp(-x))


class Net:
    def __init__(self, w):
        self.w = w

    def lin(self, name, d_in, d_out):
        wt = self.w.t(name + ".weight", (d_out, d_in), 1 / math.sqrt(d_in))
        b = self.w.t(name + ".bias", (d_out,), 0.1)
        return lambda x: x @ wt.T + b

    def norm(self, name, width=D, eps=1e-5):
        g, b = self.w.scale(name + ".weight", (width,)), self.w.t(name + ".bias", (width,), 0.1)
        return lambda x: numpy_ops.ln(x, g, b, eps)

    def attention(self, p, inner):
        q, k, v = (self.lin(p + s, D, inner) for s in ("q_proj", "k_proj", "v_proj"))
        o = self.lin(p + "o_proj", inner, D)
        hd = inner // HEADS

        def split(y):
            return y.reshape(1, -1, HEADS, hd).transpose(0, 2, 1, 3)

        def f(xq, xk, xv):
            a = sdpa(split(q(xq)), split(k(xk)), split(v(xv)), None, hd ** -0.5)
            return o(a.transpose(0, 2, 1, 3).reshape(1, -1, inner))
        return f

    def ffn(self, p, d_in, hidden, d_out, layers, sig):
        hidden_layers = [self.lin(p + "layers.%d" % i, hidden, hidden) for i in range(layers - 2)]
        first, last = self.lin(p + "proj_in", d_in, hidden), self.lin(p + "proj_out", hidden, d_out)

        def f(x):
            x = relu(first(x))
            for h in hidden_layers:
                x = relu(h(x))
            x = last(x)
            return sigmoid(x) if sig else x
        return f


def fourier(g, u, v):
    a = ((2 * u - 1) * g[0] + (2 * v - 1) * g[1]) * float(TWO_PI)
    return np.concatenate([np.sin(a), np.cos(a)])


class Block:
    def __init__(self, n, p, first):
        self.first = first
        self.self_attn = n.attention(p + "self_attn.", D)
        self.n1 = n.norm(p + "layer_norm1")
        self.t2i = n.attention(p + "cross_attn_token_to_image.", D // 2)
        self.n2 = n.norm(p + "layer_norm2")
        self.mlp = n.ffn(p + "mlp.", D, MLP, D, 2, False)
        self.n3, self.n4 = n.norm(p + "layer_norm3"), n.norm(p + "layer_norm4")
        self.i2t = n.attention(p + "cross_attn_image_to_token.", D // 2)

    def forward(self, q, k, qp, kp):
        if self.first:
            q = self.self_attn(q, q, q)
        else:
            q = q + self.self_attn(q + qp, q + qp, q)
        q = self.n1(q)
        q = self.n2(q + self.t2i(q + qp, k + kp, k))
        q = self.n3(q + self.mlp(q))
        k = self.n4(k + self.i2t(k + kp, q + qp, q))
        return q, k


def best_of_three(iou):
    i = 1 if iou[1] > iou[2] else 2
    return i if iou[i] > iou[3] else 3


def main():
    d = sys.argv[1]
    rng = np.random.default_rng(11)
    w = safetensors_write.Weights(7)
    n = Net(w)
    md = ROOT + "mask_decoder."

    save, ref = safetensors_write.writers(d)

    gi = w.t(ROOT + "shared_image_embedding.positional_embedding", (2, D // 2), 1.0)
    pe = np.stack([fourier(gi, (c + 0.5) / GRID, (r + 0.5) / GRID) for r in range(GRID) for c in range(GRID)])[None]
    ref("image_pe", pe)
    gp = w.t(ROOT + "prompt_encoder.shared_embedding.positional_embedding", (2, D // 2), 1.0)
    point = w.t(ROOT + "prompt_encoder.point_embed.weight", (4, D))
    not_a_point = w.t(ROOT + "prompt_encoder.not_a_point_embed.weight", (1, D))
    no_mask = w.t(ROOT + "prompt_encoder.no_mask_embed.weight", (1, D))
    tokens = np.concatenate([w.t(md + "obj_score_token.weight", (1, D)), w.t(md + "iou_token.weight", (1, D)),
                             w.t(md + "mask_tokens.weight", (4, D))])
    blocks = [Block(n, md + "transformer.layers.%d." % i, i == 0) for i in range(2)]
    s0w, s0b = w.t(md + "conv_s0.weight", (D // 8, D, 1, 1), 0.3), w.t(md + "conv_s0.bias", (D // 8,), 0.1)
    s1w, s1b = w.t(md + "conv_s1.weight", (D // 4, D, 1, 1), 0.3), w.t(md + "conv_s1.bias", (D // 4,), 0.1)
    final = n.attention(md + "transformer.final_attn_token_to_image.", D // 2)
    final_norm = n.norm(md + "transformer.layer_norm_final_attn")
    u1w, u1b = w.t(md + "upscale_conv1.weight", (D, D // 4, 2, 2), 0.3), w.t(md + "upscale_conv1.bias", (D // 4,), 0.1)
    un = n.norm(md + "upscale_layer_norm", D // 4, 1e-6)
    u2w, u2b = w.t(md + "upscale_conv2.weight", (D // 4, D // 8, 2, 2), 0.3), w.t(md + "upscale_conv2.bias", (D // 8,), 0.1)
    hyper = [n.ffn(md + "output_hypernetworks_mlps.%d." % i, D, D, D // 8, 3, False) for i in range(4)]
    iou_head = n.ffn(md + "iou_prediction_head.", D, D, 4, 3, True)
    score_head = n.ffn(md + "pred_obj_score_head.", D, D, 1, 3, False)

    levels = [save("level_%d" % j, rng.uniform(-1, 1, size=(1, D, s, s))) for j, s in enumerate((24, 12, 6))]
    finest, middle = conv(levels[0], s0w, s0b, 0), conv(levels[1], s1w, s1b, 0)
    ref("finest", finest)
    ref("middle", middle)

    for name, clicks in CLICKS.items():
        rows = []
        for x, y, include in clicks:
            u, v = (np.float32(x) * INPUT + 0.5) / INPUT, (np.float32(y) * INPUT + 0.5) / INPUT
            rows.append(fourier(gp, u, v) + point[1 if include else 0])
        sparse = np.concatenate([np.stack(rows), not_a_point])[None]
        ref(name + "_sparse", sparse)
        t = np.concatenate([tokens[None], sparse], axis=1)
        src = levels[2] + no_mask.reshape(1, D, 1, 1)
        k = src.reshape(1, D, -1).transpose(0, 2, 1)
        q = t
        for i, b in enumerate(blocks):
            q, k = b.forward(q, k, t, pe)
            ref("%s_block%d_q" % (name, i), q)
            ref("%s_block%d_k" % (name, i), k)
        hs = final_norm(q + final(q + t, k + pe, k))
        ref(name + "_hs", hs)
        x = up2(k.transpose(0, 2, 1).reshape(1, D, GRID, GRID), u1w, u1b) + middle
        x = gelu(un(x.transpose(0, 2, 3, 1)).transpose(0, 3, 1, 2))
        x = gelu(up2(x, u2w, u2b) + finest)
        wts = np.stack([hyper[i](hs[:, 2 + i]) for i in range(4)], axis=1)
        side = 4 * GRID
        masks = (wts @ x.reshape(1, D // 8, -1)).reshape(1, 4, side, side)
        ref(name + "_masks", masks)
        iou = iou_head(hs[:, 1])[0]
        score = score_head(hs[:, 0])[0]
        ref(name + "_iou", iou)
        ref(name + "_score", score)
        if len(clicks) == 1:
            chosen = best_of_three(iou)
        else:
            m0 = masks[0, 0].astype(np.float32)
            a, b = np.count_nonzero(m0 > 0.05), np.count_nonzero(m0 > -0.05)
            chosen = best_of_three(iou) if b > 0 and a / b < 0.98 else 0
        ref(name + "_chosen", [chosen])
        ref(name + "_logits", masks[0, chosen])

    w.write(os.path.join(d, "model.safetensors"))


main()
