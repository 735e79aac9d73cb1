"""float64 numpy forms of the operations the network references share."""
import math

import numpy as np

erf = np.vectorize(math.erf)


def ln(x, g, b, eps):
    m = x.mean(-1, keepdims=True)
    v = ((x - m) ** 2).mean(-1, keepdims=True)
    return (x - m) / np.sqrt(v + eps) * g + b


def softmax(x):
    e = np.exp(x - x.max(-1, keepdims=True))
    return e / e.sum(-1, keepdims=True)


def gelu(x):
    return 0.5 * x * (1 + erf(x / math.sqrt(2)))


def relu(x):
    return np.maximum(x, 0)


def sdpa(q, k, v, mask, scale):
    s = q @ np.swapaxes(k, -1, -2) * scale
    if mask is not None:
        s = s + mask
    return softmax(s) @ v


def conv(x, w, b, pad):
    n, c, h, wd = x.shape
    o, _, k, _ = w.shape
    xp = np.pad(x, ((0, 0), (0, 0), (pad, pad), (pad, pad)))
    out = np.zeros((n, o, h + 2 * pad - k + 1, wd + 2 * pad - k + 1))
    for ky in range(k):
        for kx in range(k):
            patch = xp[:, :, ky:ky + out.shape[2], kx:kx + out.shape[3]]
            out += np.einsum("nchw,oc->nohw", patch, w[:, :, ky, kx])
    return out + b[None, :, None, None]


def up2(x, w, b):
    n, c, h, wd = x.shape
    o = w.shape[1]
    out = np.zeros((n, o, 2 * h, 2 * wd))
    for ky in range(2):
        for kx in range(2):
            out[:, :, ky::2, kx::2] = np.einsum("nchw,co->nohw", x, w[:, :, ky, kx])
    return out + b[None, :, None, None]


def neck(w, p, x, half, quarter, output):
    """The four levels of the feature neck over x (1, C, H, W), its seeded weights made under
    p + "fpn_layers.{j}." level by level."""
    c = x.shape[1]
    chans = {0: quarter, 1: half, 2: c, 3: c}
    levels = []
    for j in range(4):
        q = p + "fpn_layers.%d." % j
        if j == 0:
            w0, b0 = w.t(q + "scale_layers.0.weight", (c, half, 2, 2)), w.t(q + "scale_layers.0.bias", (half,))
            w2, b2 = w.t(q + "scale_layers.2.weight", (half, quarter, 2, 2)), w.t(q + "scale_layers.2.bias", (quarter,))
            s = up2(gelu(up2(x, w0, b0)), w2, b2)
        elif j == 1:
            w0, b0 = w.t(q + "scale_layers.0.weight", (c, half, 2, 2)), w.t(q + "scale_layers.0.bias", (half,))
            s = up2(x, w0, b0)
        elif j == 2:
            s = x
        else:
            s = x.reshape(1, c, x.shape[2] // 2, 2, x.shape[3] // 2, 2).max(axis=(3, 5))
        p1w, p1b = w.t(q + "proj1.weight", (output, chans[j], 1, 1)), w.t(q + "proj1.bias", (output,))
        p2w, p2b = w.t(q + "proj2.weight", (output, output, 3, 3)), w.t(q + "proj2.bias", (output,))
        levels.append(conv(conv(s, p1w, p1b, 0), p2w, p2b, 1))
    return levels


def sine_grid(h, w, d):
    """(1, 2d, h, w): the normalised sine encoding, rows first then columns."""
    dim_t = 10000 ** (2 * (np.arange(d) // 2) / d)
    ye = np.arange(1, h + 1)[:, None] / (h + 1e-6) * 2 * np.pi * np.ones((1, w))
    xe = np.arange(1, w + 1)[None, :] / (w + 1e-6) * 2 * np.pi * np.ones((h, 1))
    chans = [np.sin(e / dim_t[j]) if j % 2 == 0 else np.cos(e / dim_t[j]) for e in (ye, xe) for j in range(d)]
    return np.stack(chans)[None]
