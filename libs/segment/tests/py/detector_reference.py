"""numpy reference of the text-prompted detector, in float64, from seeded weights.

detector_reference.py DIR   writes DIR/model.safetensors, a scaled detector under
"detector_model." (width 32, 8 heads, MLP 64, 2 encoder and 2 decoder layers, 200 queries; the
text encoder of clip_reference.py; a neck from 24 channels on a 6 x 6 grid), and beside it
  lacking_conv2.safetensors   the same without the third pixel-decoder convolution's weight;
  half_queries.safetensors    the same with a query table of 100 rows;
  backbone.f32                the (1, 24, 6, 6) input map;
  prompt.ids, empty.ids       32 uint32 ids, then 32 mask bytes: a prompt of four words and an
                              empty one;
  NAME.ref                    float64 values after each stage for the prompt: level_0 … 2, src,
                              pos, text, memory, dec{i}_targets, dec{i}_boxes, dec{i}_states and
                              dec{i}_presence for each decoder layer, scores, pixels, masks, boxes
                              (corners); and empty_scores, empty_presence, empty_masks for the
                              empty prompt.
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clip_reference  # noqa: E402
import numpy_ops  # noqa: E402
import safetensors_write  # noqa: E402
from numpy_ops import conv, relu, sdpa  # noqa: E402

D, HEADS, FFN, ENC, DEC, N = 32, 8, 64, 2, 2, 200
C_IN, HALF, QUARTER, SIDE = 24, 12, 8, 6
LOWEST = -3.4028234663852886e38
ROOT = "detector_model."


def sigmoid(x):
    return 1 / (1 + np.exp(-x))


class Net:
    """Seeded blocks by name, made in the detector's order of construction."""

    def __init__(self, w):
        self.w = w

    def lin(self, name, d_in, d_out, scale=1.0):
        wt = self.w.t(name + ".weight", (d_out, d_in), scale / math.sqrt(d_in))
        b = self.w.t(name + ".bias", (d_out,), 0.1)
        return lambda x: x @ wt.T + b

    def norm(self, name):
        g, b = self.w.scale(name + ".weight", (D,)), self.w.t(name + ".bias", (D,), 0.1)
        return lambda x: numpy_ops.ln(x, g, b, 1e-5)

    def attention(self, p):
        q, k, v = (self.lin(p + s, D, D) for s in ("q_proj", "k_proj", "v_proj"))
        o = self.lin(p + "o_proj", D, D)
        hd = D // HEADS

        def split(y):
            return y.reshape(1, -1, HEADS, hd).transpose(0, 2, 1, 3)

        def f(xq, xk, xv, mask):
            a = sdpa(split(q(xq)), split(k(xk)), split(v(xv)), mask, hd ** -0.5)
            return o(a.transpose(0, 2, 1, 3).reshape(1, -1, D))
        return f

    def mlp(self, p, hidden=FFN):
        fc1, fc2 = self.lin(p + "fc1", D, hidden), self.lin(p + "fc2", hidden, D)
        return lambda x: fc2(relu(fc1(x)))

    def decoder_mlp(self, p, d_in, hidden, d_out, n, scale=1.0):
        layers = [self.lin(p + "layer%d" % (i + 1), d_in if i == 0 else hidden, d_out if i == n - 1 else hidden, scale)
                  for i in range(n)]

        def f(x):
            for i, layer in enumerate(layers):
                x = layer(x)
                if i < n - 1:
                    x = relu(x)
            return x
        return f

    def group_norm(self, name):
        g, b = self.w.scale(name + ".weight", (D,)), self.w.t(name + ".bias", (D,), 0.1)

        def f(x):
            n, c, h, wd = x.shape
            y = x.reshape(n, 8, -1)
            m = y.mean(-1, keepdims=True)
            v = ((y - m) ** 2).mean(-1, keepdims=True)
            y = ((y - m) / np.sqrt(v + 1e-5)).reshape(x.shape)
            return y * g[None, :, None, None] + b[None, :, None, None]
        return f


def xyxy(r):
    cx, cy, w, h = (r[..., i:i + 1] for i in range(4))
    return np.concatenate([cx - w * 0.5, cy - h * 0.5, cx + w * 0.5, cy + h * 0.5], -1)


def inverse_sigmoid(x):
    x = np.clip(x, 0, 1)
    low = float(np.float32(0.001))
    return np.log(np.maximum(x, low) / np.maximum(1 - x, low))


def box_sine(r, k):
    f = 10000 ** (2 * (np.arange(k) // 2) / k)
    even = np.arange(k) % 2 == 0
    parts = []
    for c in (1, 0, 2, 3):
        v = r[..., c:c + 1] * 2 * np.pi / f
        parts.append(np.where(even, np.sin(v), np.cos(v)))
    return np.concatenate(parts, -1)


def scaled_offsets(d):
    v = 8 * d
    return np.sign(v) * np.log(np.abs(v) + 1) / math.log(8)


class Detector:
    def __init__(self, w):
        net = Net(w)
        enc, dec = ROOT + "detr_encoder.layers.", ROOT + "detr_decoder."
        self.encoder = []
        for i in range(ENC):
            p = enc + "%d." % i
            self.encoder.append(dict(n1=net.norm(p + "layer_norm1"), sa=net.attention(p + "self_attn."),
                                     n2=net.norm(p + "layer_norm2"), ca=net.attention(p + "cross_attn."),
                                     n3=net.norm(p + "layer_norm3"), mlp=net.mlp(p + "mlp.")))
        self.decoder = []
        for i in range(DEC):
            p = dec + "layers.%d." % i
            self.decoder.append(dict(
                sa=net.attention(p + "self_attn."), san=net.norm(p + "self_attn_layer_norm"),
                ta=net.attention(p + "text_cross_attn."), tan=net.norm(p + "text_cross_attn_layer_norm"),
                va=net.attention(p + "vision_cross_attn."), van=net.norm(p + "vision_cross_attn_layer_norm"),
                mlp=net.mlp(p + "mlp."), mlpn=net.norm(p + "mlp_layer_norm")))
        self.neck_weights = w
        self.neck_prefix = ROOT + "vision_encoder.neck."
        self.neck_levels = None
        t = ROOT + "text_encoder.text_model."
        self.text_layers = [clip_reference.Layer(w, t + "encoder.layers.%d." % i) for i in range(clip_reference.LAYERS)]
        self.tokens = w.t(t + "embeddings.token_embedding.weight", (clip_reference.VOCAB, clip_reference.WIDTH), 0.5)
        self.positions = w.t(t + "embeddings.position_embedding.weight", (32, clip_reference.WIDTH), 0.5)
        self.final = (w.scale(t + "final_layer_norm.weight", (clip_reference.WIDTH,)),
                      w.t(t + "final_layer_norm.bias", (clip_reference.WIDTH,), 0.1))
        self.text_projection = net.lin(ROOT + "text_projection", clip_reference.WIDTH, D)
        self.output_norm = net.norm(dec + "output_layer_norm")
        self.box_head = net.decoder_mlp(dec + "box_head.", D, D, 4, 3, 0.5)
        self.query_embed = w.t(dec + "query_embed.weight", (N, D))[None]
        self.reference_points = w.t(dec + "reference_points.weight", (N, 4), 2.0)[None]
        self.presence_token = w.t(dec + "presence_token.weight", (1, D))[None]
        self.presence_head = net.decoder_mlp(dec + "presence_head.", D, D, 1, 3)
        self.presence_norm = net.norm(dec + "presence_layer_norm")
        self.ref_point_head = net.decoder_mlp(dec + "ref_point_head.", 2 * D, D, D, 2)
        self.rpb_x = net.decoder_mlp(dec + "box_rpb_embed_x.", 2, D, HEADS, 2)
        self.rpb_y = net.decoder_mlp(dec + "box_rpb_embed_y.", 2, D, HEADS, 2)
        s = ROOT + "dot_product_scoring."
        self.text_mlp = net.decoder_mlp(s + "text_mlp.", D, FFN, D, 2)
        self.text_mlp_norm = net.norm(s + "text_mlp_out_norm")
        # Large enough that some score logits pass ±12 and meet the clamp.
        self.text_proj = net.lin(s + "text_proj", D, D, 6.0)
        self.query_proj = net.lin(s + "query_proj", D, D, 6.0)
        m = ROOT + "mask_decoder."
        self.prompt_attn = net.attention(m + "prompt_cross_attn.")
        self.prompt_norm = net.norm(m + "prompt_cross_attn_norm")
        self.convs = [(w.t(m + "pixel_decoder.conv_layers.%d.weight" % i, (D, D, 3, 3), 1 / math.sqrt(9 * D)),
                       w.t(m + "pixel_decoder.conv_layers.%d.bias" % i, (D,), 0.1)) for i in range(3)]
        self.norms = [net.group_norm(m + "pixel_decoder.norms.%d" % i) for i in range(3)]
        self.instance = (w.t(m + "instance_projection.weight", (D, D, 1, 1), 1 / math.sqrt(D)),
                         w.t(m + "instance_projection.bias", (D,), 0.1))
        self.embedder = [net.lin(m + "mask_embedder.layers.%d" % i, D, D) for i in range(3)]

    def features(self, x):
        levels = numpy_ops.neck(self.neck_weights, self.neck_prefix, x, HALF, QUARTER, D)[:3]
        h = levels[2].shape[2]
        src = levels[2].reshape(1, D, -1).transpose(0, 2, 1)
        pos = numpy_ops.sine_grid(h, h, D // 2).reshape(1, D, -1).transpose(0, 2, 1)
        return levels, src, pos, h

    def text(self, ids, mask):
        bias = np.full((32, 32), LOWEST)
        for i in range(32):
            for j in range(i + 1):
                if mask[j]:
                    bias[i, j] = 0.0
        x = (self.tokens[ids] + self.positions)[None]
        for layer in self.text_layers:
            x = layer.forward(x, bias)
        x = numpy_ops.ln(x, *self.final, 1e-5)
        key_bias = np.where(np.asarray(mask), 0.0, LOWEST).reshape(1, 1, 1, 32)
        return self.text_projection(x), key_bias

    def encode(self, src, pos, text, kb):
        x = src
        for l in self.encoder:
            h = l["n1"](x)
            q = h + pos
            x = x + l["sa"](q, q, h, None)
            h = l["n2"](x)
            x = x + l["ca"](h, text, text, kb)
            x = x + l["mlp"](l["n3"](x))
        return x

    def rpb(self, r, s):
        b = xyxy(r)[0]
        g = (np.arange(s, dtype=np.float32) * np.float32(1 / s)).astype(np.float64)[None, :, None]
        ey = self.rpb_y(scaled_offsets(g - b[:, None, [1, 3]]))
        ex = self.rpb_x(scaled_offsets(g - b[:, None, [0, 2]]))
        bias = (ey[:, :, None, :] + ex[:, None, :, :]).reshape(N, s * s, HEADS).transpose(2, 0, 1)
        return np.concatenate([np.zeros((HEADS, 1, s * s)), bias], 1)[None]

    def decode(self, memory, pos, s, text, kb, save):
        r = sigmoid(self.reference_points)
        t = np.concatenate([self.presence_token, self.query_embed], 1)
        keys = memory + pos
        for i, l in enumerate(self.decoder):
            positions = np.concatenate([np.zeros((1, 1, D)), self.ref_point_head(box_sine(r, D // 2))], 1)
            vb = self.rpb(r, s)
            q = t + positions
            t = l["san"](t + l["sa"](q, q, t, None))
            q = t + positions
            t = l["tan"](t + l["ta"](q, text, text, kb))
            q = t + positions
            t = l["van"](t + l["va"](q, keys, memory, vb))
            t = l["mlpn"](t + l["mlp"](t))
            hs = self.output_norm(t[:, 1:])
            r = sigmoid(self.box_head(hs) + inverse_sigmoid(r))
            p = np.clip(self.presence_head(self.presence_norm(t[:, :1])), -10, 10)
            save("dec%d_targets" % i, t)
            save("dec%d_boxes" % i, r)
            save("dec%d_states" % i, hs)
            save("dec%d_presence" % i, p)
        return hs, r, p

    def scores(self, text, mask, hs):
        t = self.text_mlp_norm(self.text_mlp(text) + text)
        wt = np.asarray(mask, dtype=np.float64).reshape(1, -1, 1)
        pooled = (t * wt).sum(1) / max(wt.sum(), 1.0)
        raw = self.query_proj(hs) @ self.text_proj(pooled)[..., None] / math.sqrt(D)
        return np.clip(raw, -12, 12), raw

    def pixel_decoder(self, levels, s, text, kb, memory):
        prompted = memory + self.prompt_attn(self.prompt_norm(memory), text, text, kb)
        x = prompted.transpose(0, 2, 1).reshape(1, D, s, s)
        for step in range(2):
            level = levels[1 - step]
            f = level.shape[2] // x.shape[2]
            x = np.repeat(np.repeat(x, f, 2), f, 3) + level
            x = relu(self.norms[step](conv(x, *self.convs[step], 1)))
        return x

    def masks(self, x, hs):
        p = conv(x, *self.instance, 0)
        m = hs
        for i, layer in enumerate(self.embedder):
            m = layer(m)
            if i < 2:
                m = relu(m)
        return (m @ p.reshape(1, D, -1)).reshape(N, p.shape[2], p.shape[3])

    def predict(self, features, ids, mask, save):
        levels, src, pos, s = features
        text, kb = self.text(ids, mask)
        save("text", text)
        memory = self.encode(src, pos, text, kb)
        save("memory", memory)
        hs, r, p = self.decode(memory, pos, s, text, kb, save)
        scores, raw = self.scores(text, mask, hs)
        save("scores", scores)
        pixels = self.pixel_decoder(levels, s, text, kb, memory)
        save("pixels", pixels)
        save("masks", self.masks(pixels, hs))
        save("boxes", xyxy(r))
        return raw


def main():
    d = sys.argv[1]
    w = safetensors_write.Weights(23)
    det = Detector(w)
    rng = np.random.default_rng(5)
    x = rng.uniform(-1, 1, size=(1, C_IN, SIDE, SIDE)).astype(np.float32)
    x.tofile(os.path.join(d, "backbone.f32"))

    def save(name, a):
        np.asarray(a, dtype=np.float64).tofile(os.path.join(d, name + ".ref"))

    features = det.features(x.astype(np.float64))
    for j, level in enumerate(features[0]):
        save("level_%d" % j, level)
    save("src", features[1])
    save("pos", features[2])

    prompts = {"prompt": ([49406, 320, 1237, 4, 7, 49407] + [49407] * 26, [k <= 5 for k in range(32)]),
               "empty": ([49406] + [49407] * 31, [k <= 1 for k in range(32)])}
    for name, (ids, mask) in prompts.items():
        with open(os.path.join(d, name + ".ids"), "wb") as f:
            f.write(np.asarray(ids, dtype="<u4").tobytes() + bytes(mask))
    raw = det.predict(features, *prompts["prompt"], save)
    print("raw", np.abs(raw).min(), np.abs(raw).max(), file=sys.stderr)
    assert (np.abs(raw) > 12).any() and (np.abs(raw) < 12).any(), "scores must meet the clamp and stay inside it"

    def save_empty(name, a):
        if name in ("scores", "masks") or name == "dec%d_presence" % (DEC - 1):
            save("empty_" + ("presence" if "presence" in name else name), a)
    det.predict(features, *prompts["empty"], save_empty)

    w.write(os.path.join(d, "model.safetensors"))
    lacking = dict(w.all)
    del lacking[ROOT + "mask_decoder.pixel_decoder.conv_layers.2.weight"]
    safetensors_write.write(os.path.join(d, "lacking_conv2.safetensors"), lacking)
    half = dict(w.all)
    half[ROOT + "detr_decoder.query_embed.weight"] = w.all[ROOT + "detr_decoder.query_embed.weight"][:100]
    safetensors_write.write(os.path.join(d, "half_queries.safetensors"), half)


if __name__ == "__main__":
    main()
