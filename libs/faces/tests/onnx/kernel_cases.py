"""Seeded one-node models of the CPU kernels with their numpy transcriptions.

Usage: kernel_cases.py OUTDIR. Writes OUTDIR/<case>.onnx, the input as <case>.in and numpy's
output as <case>.out (raw little-endian float32), and OUTDIR/manifest.jsonl with one line per
case: name, op, the files, the shapes and "exact" when ours must match numpy's bits (a float32
loop in the kernel's own order), else within 1e-5 of the largest output plus 1e-6 (sums in
float64)."""

import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

RNG = np.random.default_rng(20270101)


def floats(*shape):
    return RNG.standard_normal(shape).astype(np.float32)


def pad_input(x, top, left, bottom, right):
    return np.pad(x, ((0, 0), (0, 0), (top, bottom), (left, right)))


def conv_ref(x, w, b, strides, pads, group):
    """float64 sums over the padded input."""
    _, c, h, wd = x.shape
    m, cg, kh, kw = w.shape
    sh, sw = strides
    top, left, bottom, right = pads
    xp = pad_input(x.astype(np.float64), top, left, bottom, right)
    oh = (h + top + bottom - kh) // sh + 1
    ow = (wd + left + right - kw) // sw + 1
    out = np.zeros((1, m, oh, ow))
    mg = m // group
    for o in range(m):
        g = o // mg
        for j in range(cg):
            for ky in range(kh):
                for kx in range(kw):
                    window = xp[0, g * cg + j, ky:ky + sh * (oh - 1) + 1:sh, kx:kx + sw * (ow - 1) + 1:sw]
                    out[0, o] += float(w[o, j, ky, kx]) * window
        if b is not None:
            out[0, o] += float(b[o])
    return out.astype(np.float32)


def conv_direct_ref(x, w, b, strides, pads, group):
    """float32, each output its bias then the non-zero taps in row-major order, each product
    rounded before its sum."""
    _, c, h, wd = x.shape
    m, _, kh, kw = w.shape
    sh, sw = strides
    top, left, bottom, right = pads
    oh = (h + top + bottom - kh) // sh + 1
    ow = (wd + left + right - kw) // sw + 1
    out = np.zeros((1, m, oh, ow), dtype=np.float32)
    mg = m // group
    for o in range(m):
        if b is not None:
            out[0, o, :, :] = b[o]
        ch = o // mg
        for t in range(kh * kw):
            ky, kx = divmod(t, kw)
            wv = w[o, 0, ky, kx]
            if wv == 0:
                continue
            for oy in range(oh):
                iy = oy * sh + ky - top
                if iy < 0 or iy >= h:
                    continue
                for ox in range(ow):
                    ix = ox * sw + kx - left
                    if 0 <= ix < wd:
                        out[0, o, oy, ox] = np.float32(out[0, o, oy, ox] + np.float32(wv * x[0, ch, iy, ix]))
    return out


class Cases:
    def __init__(self, out):
        self.out = out
        self.rows = []
        os.makedirs(out, exist_ok=True)

    def add(self, name, op, x, y, weights, attrs=None, inputs=None, exact=False, opset=13):
        inputs = inputs or ["x"] + [w.name for w in weights]
        node = helper.make_node(op, inputs, ["y"], **(attrs or {}))
        g = helper.make_graph([node], name, [helper.make_tensor_value_info("x", TensorProto.FLOAT, list(x.shape))],
                              [helper.make_tensor_value_info("y", TensorProto.FLOAT, list(y.shape))], weights)
        model = helper.make_model(g, opset_imports=[helper.make_opsetid("", opset)])
        base = os.path.join(self.out, name)
        onnx.save(model, base + ".onnx")
        x.astype("<f4").tofile(base + ".in")
        y.astype("<f4").tofile(base + ".out")
        self.rows.append({"name": name, "op": op, "model": base + ".onnx", "input": base + ".in",
                          "output": base + ".out", "input_shape": list(x.shape), "output_shape": list(y.shape),
                          "exact": exact})

    def save(self):
        with open(os.path.join(self.out, "manifest.jsonl"), "w") as f:
            for r in self.rows:
                f.write(json.dumps(r) + "\n")


def t(name, array):
    return numpy_helper.from_array(np.asarray(array), name)


def conv_case(cases, name, xshape, wshape, strides=(1, 1), pads=(0, 0, 0, 0), group=1, bias=None, direct=False,
              zero=None):
    x = floats(*xshape)
    w = floats(*wshape)
    if zero is not None:
        zero(w)
    weights = [t("w", w)]
    if bias is not None:
        weights.append(t("b", np.asarray(bias, dtype=np.float32)))
    b = weights[1].name if bias is not None else None
    ref = (conv_direct_ref if direct else conv_ref)(x, w, None if b is None else np.asarray(bias, np.float32),
                                                     strides, pads, group)
    attrs = {"kernel_shape": list(wshape[2:]), "strides": list(strides), "group": group}
    # ONNX lists pads as all begins then all ends: [top, left, bottom, right].
    attrs["pads"] = [pads[0], pads[1], pads[2], pads[3]]
    cases.add(name, "Conv", x, ref, weights, attrs, exact=direct)


def conv_cases(c):
    conv_case(c, "conv-pointwise-zero-bias-channels", (1, 6, 5, 7), (4, 6, 1, 1), bias=[0, 1.5, 0, -2])
    conv_case(c, "conv-fast-rows-3x3-pad1", (1, 3, 9, 11), (5, 3, 3, 3), pads=(1, 1, 1, 1), bias=floats(5))
    conv_case(c, "conv-general-stride2-asymmetric-pads", (1, 3, 10, 9), (4, 3, 3, 3), strides=(2, 2),
              pads=(1, 0, 2, 1), bias=floats(4))
    conv_case(c, "conv-general-row-stride-only", (1, 2, 7, 12), (3, 2, 2, 3), strides=(1, 3), pads=(0, 2, 1, 0))
    conv_case(c, "conv-fast-rows-two-chunks", (1, 2, 17, 19), (3, 2, 3, 3), pads=(1, 1, 1, 1), bias=floats(3))
    conv_case(c, "conv-general-rows-two-chunks", (1, 2, 20, 20), (3, 2, 2, 2), bias=floats(3))
    conv_case(c, "conv-5x5-pad2-fast-rows", (1, 2, 6, 8), (2, 2, 5, 5), pads=(2, 2, 2, 2))
    conv_case(c, "conv-group2-cg4", (1, 8, 6, 6), (6, 4, 3, 3), pads=(1, 1, 1, 1), group=2, bias=floats(6))
    conv_case(c, "conv-pointwise-group2", (1, 4, 3, 5), (6, 2, 1, 1), group=2, bias=floats(6))

    def some_zero_taps(w):
        w[0, 0, 1, :] = 0
        w[2, 0, :, :] = 0  # a filter of zeros: its channel is its bias

    conv_case(c, "direct-depthwise-3x3-pad1", (1, 4, 7, 8), (4, 1, 3, 3), pads=(1, 1, 1, 1), group=4,
              bias=floats(4), direct=True, zero=some_zero_taps)
    conv_case(c, "direct-depthwise-stride2-asymmetric", (1, 3, 9, 8), (3, 1, 3, 3), strides=(2, 2),
              pads=(0, 1, 2, 1), group=3, bias=floats(3), direct=True)
    conv_case(c, "direct-single-channel-input", (1, 1, 9, 9), (3, 1, 3, 2), pads=(1, 0, 1, 1), direct=True)
    conv_case(c, "direct-channel-multiplier-2", (1, 2, 5, 6), (4, 1, 3, 3), pads=(1, 1, 1, 1), group=2,
              bias=floats(4), direct=True)


def gemm_cases(c):
    def case(name, a_shape, b_shape, trans_a=0, trans_b=0, c_shape=None, alpha=1.0, beta=1.0):
        a = floats(*a_shape)
        b = floats(*b_shape)
        aa = a.T if trans_a else a
        bb = b.T if trans_b else b
        y = alpha * (aa.astype(np.float64) @ bb.astype(np.float64))
        weights = [t("B", b)]
        attrs = {"alpha": alpha, "transA": trans_a, "transB": trans_b}
        if c_shape is not None:
            cc = floats(*c_shape)
            weights.append(t("C", cc))
            y = y + beta * cc.astype(np.float64)
            attrs["beta"] = beta
        c.add(name, "Gemm", a, y.astype(np.float32), weights, attrs)

    case("gemm-plain", (3, 7), (7, 5))
    case("gemm-transA", (7, 3), (7, 5), trans_a=1, alpha=0.5)
    case("gemm-transB-bias-n", (1, 512), (128, 512), trans_b=1, c_shape=(128,), beta=0.75)
    case("gemm-both-transposed", (6, 4), (9, 6), trans_a=1, trans_b=1, c_shape=(4, 9), beta=2.0)
    case("gemm-bias-column", (4, 6), (6, 5), c_shape=(4, 1))
    case("gemm-bias-row", (4, 6), (6, 5), c_shape=(1, 5), alpha=-1.5)
    case("gemm-bias-scalar", (4, 6), (6, 5), c_shape=(1,), beta=-0.5)


def normalise_cases(c):
    x = floats(2, 3, 5)
    s, b, m, v = floats(3), floats(3), floats(3), np.abs(floats(3)) + 0.2
    eps = 1e-3
    y = (x.astype(np.float64) - m[None, :, None]) / np.sqrt(v[None, :, None] + eps) * s[None, :, None] + b[None, :, None]
    c.add("batchnorm-2x3x5", "BatchNormalization", x, y.astype(np.float32),
          [t("s", s), t("b", b), t("m", m), t("v", v)], {"epsilon": eps})
    x = floats(1, 4, 3, 3)
    s, b, m, v = floats(4), floats(4), floats(4), np.abs(floats(4)) + 0.2
    y = (x.astype(np.float64) - m[None, :, None, None]) / np.sqrt(v[None, :, None, None] + 1e-5) * \
        s[None, :, None, None] + b[None, :, None, None]
    c.add("batchnorm-image-default-epsilon", "BatchNormalization", x, y.astype(np.float32),
          [t("s", s), t("b", b), t("m", m), t("v", v)])

    def prelu(name, xshape, slope):
        x = floats(*xshape)
        x.reshape(-1)[0] = -0.0
        x.reshape(-1)[1] = 0.0
        y = np.where(x < 0, x * np.broadcast_to(slope, x.shape), x).astype(np.float32)
        c.add(name, "PRelu", x, y, [t("slope", slope)], exact=True)

    prelu("prelu-per-channel", (1, 8, 4, 4), floats(8, 1, 1))
    prelu("prelu-one-value", (1, 8, 4, 4), floats(1))
    prelu("prelu-general-along-width", (1, 8, 4, 4), floats(4))
    prelu("prelu-matrix-per-channel", (3, 5), floats(5))


def elementwise_cases(c):
    def binary(name, op, a_shape, b_shape, scalar=False):
        a = floats(*a_shape)
        b = floats(*b_shape)
        y = {"Add": a + b, "Sub": a - b, "Mul": a * b}[op].astype(np.float32)
        c.add(name, op, a, y, [t("b", b)], exact=True)

    binary("add-channel-vector", "Add", (1, 8, 4, 4), (1, 8, 1, 1))
    binary("add-same-shape", "Add", (1, 3, 2, 5), (1, 3, 2, 5))
    binary("sub-one-value", "Sub", (1, 3, 4, 4), (1,))
    binary("sub-one-value-of-rank-0", "Sub", (2, 3), ())
    binary("mul-row-vector", "Mul", (2, 3), (3,))
    binary("mul-both-stretch", "Mul", (2, 1, 4), (3, 1))
    binary("sub-operand-grows-the-output", "Sub", (1, 4), (3, 1))

    x = floats(1, 8, 2, 2)
    for axis, shape in ((0, (1, 32)), (1, (1, 32)), (2, (8, 4)), (4, (32, 1)), (-1, (16, 2))):
        c.add("flatten-axis-%d" % axis, "Flatten", x, x.reshape(shape), [], {"axis": axis}, inputs=["x"], exact=True)
    x = floats(1, 3, 5, 6)
    c.add("global-average", "GlobalAveragePool", x, x.astype(np.float64).mean(axis=(2, 3), keepdims=True)
          .astype(np.float32), [], inputs=["x"])
    x = floats(1, 5, 1, 1)
    c.add("global-average-of-one-value", "GlobalAveragePool", x, x, [], inputs=["x"], exact=True)


def interpreter_cases(c):
    """Operators the interpreter carries out itself: MaxPool, Resize, Transpose."""
    def pool(name, xshape, k, s):
        x = floats(*xshape)
        _, ch, h, w = xshape
        oh, ow = (h - k[0]) // s[0] + 1, (w - k[1]) // s[1] + 1
        y = np.empty((1, ch, oh, ow), np.float32)
        for oy in range(oh):
            for ox in range(ow):
                y[0, :, oy, ox] = x[0, :, oy * s[0]:oy * s[0] + k[0], ox * s[1]:ox * s[1] + k[1]].max(axis=(1, 2))
        c.add(name, "MaxPool", x, y, [], {"kernel_shape": list(k), "strides": list(s)}, inputs=["x"], exact=True)

    pool("maxpool-2x2-stride2", (1, 3, 8, 6), (2, 2), (2, 2))
    pool("maxpool-3x2-stride-2x1-short-edges", (1, 2, 9, 7), (3, 2), (2, 1))

    for modes in (("half_pixel", "round_prefer_floor"), ("asymmetric", "floor")):
        x = floats(1, 3, 4, 5)
        scales = np.array([1, 1, 2, 3], np.float32)
        y = x.repeat(2, axis=2).repeat(3, axis=3)
        roi = np.zeros(0, np.float32)
        c.add("resize-nearest-%s-%s" % modes, "Resize", x, y, [t("roi", roi), t("scales", scales)],
              {"mode": "nearest", "coordinate_transformation_mode": modes[0], "nearest_mode": modes[1]},
              inputs=["x", "roi", "scales"], exact=True)

    for shape, perm in (((), None), ((5,), None), ((3, 4), None), ((2, 3, 4), (1, 0, 2)), ((2, 3, 4), None),
                        ((2, 1, 3, 4), (0, 3, 1, 2)), ((1, 2, 3, 4), (3, 2, 0, 1))):
        x = floats(*shape)
        y = np.array(np.transpose(x, perm), order="C")
        attrs = {"perm": list(perm)} if perm is not None else {}
        c.add("transpose-rank-%d-%s" % (len(shape), "-".join(map(str, perm)) if perm else "reversed"), "Transpose",
              x, y, [], attrs, inputs=["x"], exact=True)


def main(out):
    c = Cases(out)
    conv_cases(c)
    gemm_cases(c)
    normalise_cases(c)
    elementwise_cases(c)
    interpreter_cases(c)
    c.save()
    print("cases", len(c.rows))


if __name__ == "__main__":
    main(sys.argv[1])
