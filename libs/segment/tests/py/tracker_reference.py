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

    def lin(self, name, d_in, d_out, shift=0.0):
        wt = self.w.t(name + ".weight", (d_out, d_in), 1 / math.sqrt(d_in))
        b = self.w.t(name + ".bias", (d_out,), 0.1)
        if shift:
            self.w.all[name + ".bias"] = (self.w.all[name + ".bias"] + np.float32(shift)).astype(np.float32)
            b = self.w.all[name + ".bias"].astype(np.float64)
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

    def ffn(self, p, d_in, hidden, d_out, layers, sig, shift=0.0):
        hidden_layers = [self.lin(p + "layers.%d" % i, hidden, hidden) for i in range(layers - 2)]
        first, last = self.lin(p + "proj_in", d_in, hidden), self.lin(p + "proj_out", hidden, d_out, shift)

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


class Tracker:
    """Seeded tracker weights under `root`, of width D, on a grid x grid embedding; `shift`
    is added to the bias of the first hypernetwork's output and its size to the last
    upscaling's, which makes mask 0 stable."""

    def __init__(self, w, root, grid, side, shift=0.0):
        n = Net(w)
        md = root + "mask_decoder."
        self.grid, self.side = grid, side
        self.gi = w.t(root + "shared_image_embedding.positional_embedding", (2, D // 2), 1.0)
        self.pe = np.stack([fourier(self.gi, (c + 0.5) / grid, (r + 0.5) / grid)
                            for r in range(grid) for c in range(grid)])[None]
        self.gp = w.t(root + "prompt_encoder.shared_embedding.positional_embedding", (2, D // 2), 1.0)
        self.point = w.t(root + "prompt_encoder.point_embed.weight", (4, D))
        self.not_a_point = w.t(root + "prompt_encoder.not_a_point_embed.weight", (1, D))
        self.no_mask = w.t(root + "prompt_encoder.no_mask_embed.weight", (1, D))
        self.tokens = np.concatenate([w.t(md + "obj_score_token.weight", (1, D)), w.t(md + "iou_token.weight", (1, D)),
                                      w.t(md + "mask_tokens.weight", (4, D))])
        self.blocks = [Block(n, md + "transformer.layers.%d." % i, i == 0) for i in range(2)]
        self.s0 = (w.t(md + "conv_s0.weight", (D // 8, D, 1, 1), 0.3), w.t(md + "conv_s0.bias", (D // 8,), 0.1))
        self.s1 = (w.t(md + "conv_s1.weight", (D // 4, D, 1, 1), 0.3), w.t(md + "conv_s1.bias", (D // 4,), 0.1))
        self.final = n.attention(md + "transformer.final_attn_token_to_image.", D // 2)
        self.final_norm = n.norm(md + "transformer.layer_norm_final_attn")
        self.u1 = (w.t(md + "upscale_conv1.weight", (D, D // 4, 2, 2), 0.3), w.t(md + "upscale_conv1.bias", (D // 4,), 0.1))
        self.un = n.norm(md + "upscale_layer_norm", D // 4, 1e-6)
        self.u2 = (w.t(md + "upscale_conv2.weight", (D // 4, D // 8, 2, 2), 0.3),
                   w.t(md + "upscale_conv2.bias", (D // 8,), 0.1))
        if shift:
            # The upscaled map positive everywhere, so that mask 0 has one sign.
            name = md + "upscale_conv2.bias"
            w.all[name] = (w.all[name] + np.float32(abs(shift))).astype(np.float32)
            self.u2 = (self.u2[0], w.all[name].astype(np.float64))
        self.hyper = [n.ffn(md + "output_hypernetworks_mlps.%d." % i, D, D, D // 8, 3, False, shift if i == 0 else 0.0)
                      for i in range(4)]
        self.iou_head = n.ffn(md + "iou_prediction_head.", D, D, 4, 3, True)
        self.score_head = n.ffn(md + "pred_obj_score_head.", D, D, 1, 3, False)

    def features(self, levels):
        return levels[2], conv(levels[0], *self.s0, 0), conv(levels[1], *self.s1, 0)

    def predict(self, features, clicks, multimask, save):
        """The chosen mask's logits, its IoU and the object score; `save(name, a)` sees the
        stages."""
        embedding, finest, middle = features
        rows = []
        for x, y, include in clicks:
            u, v = (np.float32(x) * self.side + 0.5) / self.side, (np.float32(y) * self.side + 0.5) / self.side
            rows.append(fourier(self.gp, u, v) + self.point[1 if include else 0])
        sparse = np.concatenate([np.stack(rows), self.not_a_point])[None]
        save("sparse", sparse)
        t = np.concatenate([self.tokens[None], sparse], axis=1)
        k = (embedding + self.no_mask.reshape(1, D, 1, 1)).reshape(1, D, -1).transpose(0, 2, 1)
        q = t
        for i, b in enumerate(self.blocks):
            q, k = b.forward(q, k, t, self.pe)
            save("block%d_q" % i, q)
            save("block%d_k" % i, k)
        hs = self.final_norm(q + self.final(q + t, k + self.pe, k))
        save("hs", hs)
        x = up2(k.transpose(0, 2, 1).reshape(1, D, self.grid, self.grid), *self.u1) + middle
        x = gelu(self.un(x.transpose(0, 2, 3, 1)).transpose(0, 3, 1, 2))
        x = gelu(up2(x, *self.u2) + finest)
        wts = np.stack([self.hyper[i](hs[:, 2 + i]) for i in range(4)], axis=1)
        side = 4 * self.grid
        masks = (wts @ x.reshape(1, D // 8, -1)).reshape(1, 4, side, side)
        save("masks", masks)
        iou = self.iou_head(hs[:, 1])[0]
        score = self.score_head(hs[:, 0])[0]
        save("iou", iou)
        save("score", score)
        if multimask:
            chosen = best_of_three(iou)
        else:
            m0 = masks[0, 0].astype(np.float32)
            a, b = np.count_nonzero(m0 > 0.05), np.count_nonzero(m0 > -0.05)
            chosen = best_of_three(iou) if b > 0 and a / b < 0.98 else 0
        save("chosen", [chosen])
        return masks[0, chosen], iou[chosen], score[0]


def main():
    d = sys.argv[1]
    rng = np.random.default_rng(11)
    w = safetensors_write.Weights(7)
    save, ref = safetensors_write.writers(d)
    t = Tracker(w, ROOT, GRID, INPUT)
    ref("image_pe", t.pe)
    levels = [save("level_%d" % j, rng.uniform(-1, 1, size=(1, D, s, s))) for j, s in enumerate((24, 12, 6))]
    f = t.features(levels)
    ref("finest", f[1])
    ref("middle", f[2])
    for name, clicks in CLICKS.items():
        logits, _, _ = t.predict(f, clicks, len(clicks) == 1, lambda stage, a: ref(name + "_" + stage, a))
        ref(name + "_logits", logits)
    w.write(os.path.join(d, "model.safetensors"))


if __name__ == "__main__":
    main()
