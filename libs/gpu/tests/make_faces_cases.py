"""Writes the GPU face accelerator's committed cases: PyTorch's outputs of seeded convolutions
and of a small program that uses every operator.

Usage: make_faces_cases.py [--check] [OUTDIR]. Writes into OUTDIR (default: data/faces beside
this script), all little-endian float32:
- `photo_crop.f32`: the top-left 24 x 20 pixels of the Nikon photo of libjxl-testdata, RGB in
  0..1, as three planes;
- `conv_<name>.f32`: conv2d (groups, strides, padding made asymmetric through F.pad) of each
  seeded convolution of CONVS, and of the photo crop through `photo`;
- `program_<seed>.f32`: the outputs of the every-operator program (faces_fixture.h) one after
  the other, for the input drawn with that seed.
Weights, biases and inputs come from the SplitMix64 stream the C++ fixture draws (faces_fixture.h),
in the same order, so only the photo crop and torch's outputs are stored. With --check it writes
into a temporary folder and compares with the committed files (exit status 1 when an output
differs by more than 1e-6 of its largest value). Needs python3-torch (scripts/install-deps --bench);
the tests run --check only where torch is installed.
"""

import os
import sys

import numpy as np
import torch
import torch.nn.functional as F
from PIL import Image

import make_nn_cases
from make_nn_cases import SplitMix64

PHOTO = "/usr/share/libjxl-testdata/external/raw.pixls/Nikon-D300-12bit_2020_g1_dt.png"

# name: cin, h, w, cout, groups, kh, kw, sh, sw, pt, pl, oh, ow, bias (the C++ table's torch rows)
CONVS = {
    "1x1": (64, 16, 16, 64, 1, 1, 1, 1, 1, 0, 0, 16, 16, True),
    "3x3_stride_2": (16, 32, 32, 32, 1, 3, 3, 2, 2, 1, 1, 16, 16, False),
    "depthwise_7x7": (32, 26, 26, 32, 32, 7, 7, 1, 1, 3, 3, 26, 26, True),
    "grouped": (64, 16, 16, 64, 4, 3, 3, 1, 1, 1, 1, 16, 16, True),
    "5x5_leading_pads": (8, 32, 32, 16, 1, 5, 5, 1, 1, 2, 2, 30, 30, False),
}
CONV_SEED = 7
PHOTO_CONV = (3, 20, 24, 32, 1, 5, 5, 1, 1, 2, 2, 20, 24, True)
PHOTO_SEED = 3
PROGRAM_SEED = 21
INPUT_SEEDS = (1, 2, 3)


def seeded_conv(shape, seed):
    """Weights, bias and input as seeded_conv draws them."""
    cin, h, w, cout, groups, kh, kw = shape[:7]
    rng = SplitMix64(seed)
    g = max(groups, 1)
    weights = rng.draw(cout * (cin // g) * kh * kw, 0.25).reshape(cout, cin // g, kh, kw)
    bias = rng.draw(cout, 0.5)
    x = rng.draw(cin * h * w, 1.0).reshape(1, cin, h, w)
    return weights, bias, x


def conv(shape, weights, bias, x):
    cin, h, w, cout, groups, kh, kw, sh, sw, pt, pl, oh, ow, has_bias = shape
    pb = (oh - 1) * sh + kh - h - pt
    pr = (ow - 1) * sw + kw - w - pl
    padded = F.pad(torch.from_numpy(x), (pl, pr, pt, pb))
    b = torch.from_numpy(bias) if has_bias else None
    y = F.conv2d(padded, torch.from_numpy(weights), b, stride=(sh, sw), groups=max(groups, 1))
    return y.numpy().reshape(-1)


def photo_crop():
    rgb = np.asarray(Image.open(PHOTO).convert("RGB"), dtype=np.float32) / np.float32(255.0)
    return np.ascontiguousarray(rgb[:20, :24, :].transpose(2, 0, 1))


def every_operator(x, rng):
    """every_operator_program of faces_fixture.h, in torch; draws in the fixture's order."""
    t = torch.from_numpy

    def seeded(shape):
        return seeded_conv(shape, rng.next())

    w1, b1, _ = seeded((3, 8, 8, 8, 1, 3, 3))
    scale, shift = rng.draw(8, 1.0), rng.draw(8, 0.5)
    slope = rng.draw(8, 0.5)
    per_channel = rng.draw(8, 1.0)
    single = rng.draw(1, 2.0)
    w2, _, _ = seeded((8, 8, 8, 3, 1, 1, 1))
    m1, c1 = rng.draw(15, 1.0), rng.draw(5, 0.5)
    m2, c2 = rng.draw(20, 1.0), rng.draw(4, 0.5)

    v0 = t(x).reshape(1, 3, 8, 8)
    v1 = F.conv2d(v0, t(w1), t(b1), padding=1)
    v2 = F.relu(v1)
    v3 = v2 * t(scale).view(1, 8, 1, 1) + t(shift).view(1, 8, 1, 1)
    v4 = F.prelu(v3, t(slope))
    v5 = F.max_pool2d(v4, 2, 2)
    v6 = F.interpolate(v5, scale_factor=2, mode="nearest")
    v7 = v6 + t(per_channel).view(1, 8, 1, 1)
    v8 = v7 - v2
    v9 = v8 * t(single)
    v10 = torch.sigmoid(v9)
    v11 = v10.permute(0, 1, 3, 2).contiguous()
    v12 = F.conv2d(v11, t(w2))
    v13 = v12.mean(dim=(2, 3))
    v14 = F.linear(v13, t(m1).view(3, 5).T, t(c1))
    v15 = F.linear(v14, t(m2).view(4, 5)) * 0.5 + t(c2)
    return np.concatenate([v.detach().numpy().reshape(-1) for v in (v15, v13, v4)])


def write(outdir):
    os.makedirs(outdir, exist_ok=True)
    save = lambda values, name: np.asarray(values, dtype="<f4").tofile(os.path.join(outdir, name))
    for name, shape in CONVS.items():
        save(conv(shape, *seeded_conv(shape, CONV_SEED)), f"conv_{name}.f32")
    photo = photo_crop()
    save(photo.reshape(-1), "photo_crop.f32")
    weights, bias, _ = seeded_conv(PHOTO_CONV, PHOTO_SEED)
    save(conv(PHOTO_CONV, weights, bias, photo.reshape(1, 3, 20, 24)), "conv_photo.f32")
    for seed in INPUT_SEEDS:
        save(every_operator(SplitMix64(seed).draw(192, 1.0), SplitMix64(PROGRAM_SEED)), f"program_{seed}.f32")


if __name__ == "__main__":
    sys.exit(make_nn_cases.main(sys.argv[1:], "faces", write))
