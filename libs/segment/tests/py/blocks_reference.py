"""numpy references of the network blocks and the neck, in float64, from seeded weights.

blocks_reference.py DIR   writes DIR/model.safetensors (the weights of every case), the
                          inputs DIR/NAME.f32 and the references DIR/NAME.ref (float64): the
                          attention cases give the outputs of the query rows listed in
                          DIR/NAME.rows (every 81st) only, as rows are independent.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import numpy_ops  # noqa: E402
import safetensors_write  # noqa: E402

from numpy_ops import gelu, relu, sdpa  # noqa: E402

LOWEST = float(np.finfo(np.float32).min)


class Out:
    def __init__(self, d):
        self.d = d

    def save(self, name, x):
        x = np.asarray(x, dtype=np.float32)
        x.tofile(os.path.join(self.d, name + ".f32"))
        return x.astype(np.float64)

    def ref(self, name, x):
        np.asarray(x, dtype=np.float64).tofile(os.path.join(self.d, name + ".ref"))


def attention_rows(out, name, rng, b, h, n, d, mask):
    q, k, v = (out.save(name + "_" + s, rng.uniform(-2, 2, size=(b, h, n, d))) for s in "qkv")
    rows = np.arange(0, n, 81)
    np.asarray(rows, dtype="<u4").tofile(os.path.join(out.d, name + ".rows"))
    out.ref(name, sdpa(q[:, :, rows], k, v, mask, d ** -0.5))


def main():
    out = Out(sys.argv[1])
    rng = np.random.default_rng(7)
    w = safetensors_write.Weights(11)

    # The global backbone attention's size, and its windows (heads of width 2 keep it cheap).
    attention_rows(out, "sdpa_global", rng, 1, 16, 5184, 2, None)
    attention_rows(out, "sdpa_windows", rng, 9, 16, 576, 2, None)

    # Small attention with per-head and broadcast masks.
    q, k, v = (out.save("small_" + s, rng.uniform(-1, 1, size=(2, 4, 5 if s == "q" else 6, 3))) for s in "qkv")
    per_head = out.save("small_mask_heads", rng.uniform(-3, 3, size=(2, 4, 5, 6)))
    shared = out.save("small_mask_shared", np.where(rng.uniform(size=(2, 1, 1, 6)) < 0.3, LOWEST, 0.0))
    out.ref("small_heads", sdpa(q, k, v, per_head, 0.3))
    out.ref("small_shared", sdpa(q, k, v, shared, 0.3))

    # Attention block: d_in 8, d_inner 6, 2 heads of 3, out projection "o_proj".
    qp, kp, vp = (w.linear("attn." + s, 8, 6) for s in ("q_proj", "k_proj", "v_proj"))
    op = w.linear("attn.o_proj", 6, 8)
    xq = out.save("attn_q", rng.uniform(-1, 1, size=(2, 5, 8)))
    xk = out.save("attn_k", rng.uniform(-1, 1, size=(2, 7, 8)))
    xv = out.save("attn_v", rng.uniform(-1, 1, size=(2, 7, 8)))
    pad = np.array([0, 0, 0, 0, 0, LOWEST, LOWEST]).reshape(1, 1, 1, 7)

    def split(x):
        return x.reshape(x.shape[0], x.shape[1], 2, 3).transpose(0, 2, 1, 3)

    o = sdpa(split(qp(xq)), split(kp(xk)), split(vp(xv)), pad, 3 ** -0.5)
    out.ref("attn", op(o.transpose(0, 2, 1, 3).reshape(2, 5, 6)))

    # MLPs.
    x = out.save("mlp_x", rng.uniform(-2, 2, size=(3, 4, 6)))
    fc1, fc2 = w.linear("mlp.fc1", 6, 10), w.linear("mlp.fc2", 10, 6)
    out.ref("mlp_gelu", fc2(gelu(fc1(x))))
    out.ref("mlp_relu", fc2(relu(fc1(x))))
    pin, hid, pout = w.linear("ff.proj_in", 6, 5), w.linear("ff.layers.0", 5, 5), w.linear("ff.proj_out", 5, 3)
    out.ref("ff", 1 / (1 + np.exp(-pout(relu(hid(relu(pin(x))))))))
    l1, l2, l3 = w.linear("dec.layer1", 6, 7), w.linear("dec.layer2", 7, 7), w.linear("dec.layer3", 7, 2)
    out.ref("dec", l3(relu(l2(relu(l1(x))))))

    # Layer normalisation over channels.
    g, b = w.t("norm.weight", (6,)), w.t("norm.bias", (6,))
    xc = out.save("norm_x", rng.uniform(-3, 3, size=(2, 6, 3, 4)))
    xl = xc.transpose(0, 2, 3, 1)
    m = xl.mean(-1, keepdims=True)
    y = (xl - m) / np.sqrt(((xl - m) ** 2).mean(-1, keepdims=True) + 1e-6) * g + b
    out.ref("norm", y.transpose(0, 3, 1, 2))

    # The neck, scaled: input 8, half 6, quarter 4, output 5, on a 6 x 6 grid.
    xn = out.save("neck_x", rng.uniform(-1, 1, size=(1, 8, 6, 6)))
    for j, level in enumerate(numpy_ops.neck(w, "neck.", xn, 6, 4, 5)):
        out.ref("neck_%d" % j, level)

    # The sine grid: h 3, w 5, d 4.
    out.ref("sine", numpy_ops.sine_grid(3, 5, 4))

    w.write(os.path.join(out.d, "model.safetensors"))


main()
