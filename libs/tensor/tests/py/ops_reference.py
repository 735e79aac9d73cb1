"""numpy references of the tensor operations, in float64.

ops_reference.py DIR   DIR/cases.txt holds one case per line: "NAME OP PARAMS INPUTS...", PARAMS
                       a comma-separated list of integers ("-" for none) and each input
                       "FILE:SHAPE:PERM" (SHAPE and PERM "x"-separated, PERM "-" for none): the
                       file's float32 values in SHAPE, transposed by PERM. The result goes to
                       DIR/NAME.out as float64, its shape to DIR/NAME.shape ("x"-separated).
"""
import math
import os
import sys

import numpy as np


def load(dirname, spec):
    name, shape, perm = spec.split(":")
    dims = [int(d) for d in shape.split("x")] if shape else []
    a = np.fromfile(os.path.join(dirname, name), dtype="<f4").astype(np.float64).reshape(dims)
    if perm != "-":
        a = np.transpose(a, [int(p) for p in perm.split("x")])
    return a


def im2col_conv(x, w, b, stride, pad, dil):
    n, c, h, wd = x.shape
    o, _, kh, kw = w.shape
    xp = np.pad(x, ((0, 0), (0, 0), (pad, pad), (pad, pad)))
    oh = (h + 2 * pad - dil * (kh - 1) - 1) // stride + 1
    ow = (wd + 2 * pad - dil * (kw - 1) - 1) // stride + 1
    cols = np.empty((n, c, kh, kw, oh, ow))
    for ky in range(kh):
        for kx in range(kw):
            y0, x0 = ky * dil, kx * dil
            cols[:, :, ky, kx] = xp[:, :, y0:y0 + stride * (oh - 1) + 1:stride, x0:x0 + stride * (ow - 1) + 1:stride]
    out = np.einsum("okab,nkabyx->noyx", w.reshape(o, c, kh, kw), cols.reshape(n, c, kh, kw, oh, ow))
    if b is not None:
        out += b[None, :, None, None]
    return out


def conv_transpose(x, w, b, stride, pad, outpad, dil):
    n, c, h, wd = x.shape
    _, o, kh, kw = w.shape
    fh = (h - 1) * stride + dil * (kh - 1) + outpad + 1
    fw = (wd - 1) * stride + dil * (kw - 1) + outpad + 1
    full = np.zeros((n, o, fh, fw))
    for ky in range(kh):
        for kx in range(kw):
            contrib = np.einsum("nchw,co->nohw", x, w[:, :, ky, kx])
            full[:, :, ky * dil:ky * dil + stride * (h - 1) + 1:stride, kx * dil:kx * dil + stride * (wd - 1) + 1:stride] += contrib
    out = full[:, :, pad:fh - pad, pad:fw - pad]
    if b is not None:
        out = out + b[None, :, None, None]
    return out


def layer_norm(x, g, b, eps):
    m = x.mean(-1, keepdims=True)
    v = ((x - m) ** 2).mean(-1, keepdims=True)
    return (x - m) / np.sqrt(v + eps) * g + b


def softmax(x):
    e = np.exp(x - x.max(-1, keepdims=True))
    return e / e.sum(-1, keepdims=True)


def run(op, p, xs):
    erf = np.vectorize(math.erf)
    table = {
        "add": lambda: xs[0] + xs[1],
        "sub": lambda: xs[0] - xs[1],
        "mul": lambda: xs[0] * xs[1],
        "div": lambda: xs[0] / xs[1],
        "copy": lambda: xs[0],
        "affine": lambda: xs[0] * 1.5 - 0.25,
        "neg": lambda: -xs[0],
        "exp": lambda: np.exp(xs[0]),
        "log": lambda: np.log(xs[0]),
        "clamp": lambda: np.clip(xs[0], -0.5, 0.25),
        "relu": lambda: np.maximum(xs[0], 0),
        "sigmoid": lambda: 1 / (1 + np.exp(-xs[0])),
        "gelu": lambda: 0.5 * xs[0] * (1 + erf(xs[0] / math.sqrt(2))),
        "softmax": lambda: softmax(xs[0]),
        "matmul": lambda: np.matmul(xs[0], xs[1]),
        "matmul_half": lambda: np.matmul(xs[0], xs[1]) * 0.5,
        "linear": lambda: xs[0] @ xs[1].T + (xs[2] if len(xs) > 2 else 0),
        "conv2d": lambda: im2col_conv(xs[0], xs[1], xs[2] if len(xs) > 2 else None, *p),
        "conv_transpose2d": lambda: conv_transpose(xs[0], xs[1], xs[2] if len(xs) > 2 else None, *p),
        "layer_norm": lambda: layer_norm(xs[0], xs[1], xs[2], 1e-6),
        "group_norm": lambda: group_norm(xs[0], p[0], xs[1], xs[2]),
        "max_pool": lambda: max_pool(xs[0]),
        "upsample": lambda: upsample(xs[0], p[0], p[1]),
        "cat": lambda: np.concatenate(xs, axis=p[0]),
        "narrow": lambda: np.take(xs[0], range(p[1], p[1] + p[2]), axis=p[0]),
    }
    return table[op]()


def group_norm(x, groups, g, b):
    n, c = x.shape[:2]
    y = x.reshape(n, groups, -1)
    m = y.mean(-1, keepdims=True)
    v = ((y - m) ** 2).mean(-1, keepdims=True)
    y = ((y - m) / np.sqrt(v + 1e-5)).reshape(x.shape)
    shape = (1, c) + (1,) * (x.ndim - 2)
    return y * g.reshape(shape) + b.reshape(shape)


def max_pool(x):
    n, c, h, w = x.shape
    x = x[:, :, : h // 2 * 2, : w // 2 * 2]
    return x.reshape(n, c, h // 2, 2, w // 2, 2).max(axis=(3, 5))


def upsample(x, oh, ow):
    h, w = x.shape[2:]
    ys = np.minimum(np.floor(np.arange(oh) * (h / oh)).astype(int), h - 1)
    xs = np.minimum(np.floor(np.arange(ow) * (w / ow)).astype(int), w - 1)
    return x[:, :, ys][:, :, :, xs]


def main():
    dirname = sys.argv[1]
    with open(os.path.join(dirname, "cases.txt")) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            name, op, params = words[:3]
            p = [] if params == "-" else [int(v) for v in params.split(",")]
            out = np.asarray(run(op, p, [load(dirname, s) for s in words[3:]]), dtype=np.float64)
            out.tofile(os.path.join(dirname, name + ".out"))
            with open(os.path.join(dirname, name + ".shape"), "w") as s:
                s.write("x".join(str(d) for d in out.shape))


main()
