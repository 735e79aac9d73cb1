"""References of the face recogniser on a tiny ArcFace-shaped model (Conv, BatchNormalization,
PRelu, GlobalAveragePool, Flatten, Gemm; input [1, 3, 48, 40], dimension 128) written with
make_nets.py's builder, and variants of it:

- faces: seeded 40 x 48 face pictures, their normalised embeddings by OpenCV's importer
  (cv2.dnn.readNetFromONNX) on the input the description asks for (planes B, G, R, mean
  104, 117, 123 and std 58, 57, 59);
- the first bytes of the self-test's two pictures, by the formulas in Python;
- models that ignore their input, that fail to run, or whose input or outputs differ.

Usage: recogniser_ref.py OUTDIR. Writes the models, faces (packed RGB) and embeddings (raw
float32) and OUTDIR/manifest.jsonl: rows {"kind": "face", "face", "embedding"},
{"kind": "model", "name", "model"} and {"kind": "pictures", "noise", "gradient"}."""

import copy
import json
import os
import sys

import cv2
import numpy as np
import onnx
from onnx import TensorProto, helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "onnx"))
import make_nets  # noqa: E402

W, H, DIM = 40, 48, 128
MEAN = np.array([104, 117, 123], np.float32)
STD = np.array([58, 57, 59], np.float32)


def arcface(seed, ignore_input=False, fail=False, outputs=None, input_dims=(1, 3, H, W)):
    b = make_nets.Builder(seed)
    x = b.conv("input", 3, 8, stride=2, bias=False)
    if ignore_input:
        b.weights[-1] = onnx.numpy_helper.from_array(np.zeros((8, 3, 3, 3), np.float32), b.weights[-1].name)
    x = b.prelu(b.bn(x, 8), 8)
    x = b.prelu(b.bn(b.conv(x, 8, 16, stride=2), 16), 16)
    x = b.prelu(b.bn(b.conv(x, 16, 16), 16), 16)
    x = b.node("Flatten", [b.node("GlobalAveragePool", [x])], axis=1)
    fc_w = b.weight("fc_w", b.rng.standard_normal((DIM, 16)) * 0.3)
    fc_b = b.weight("fc_b", 0.5 + 0.1 * b.rng.standard_normal(DIM))
    x = b.bn(b.node("Gemm", [x, fc_w, fc_b], transB=1), DIM)
    if fail:
        big = b.weight("big", np.full(DIM, 3e38))
        x = b.node("Add", [b.node("Add", [x, big]), big])
    infos = [helper.make_tensor_value_info("embedding", TensorProto.FLOAT, [2, 64] if outputs == "2x64" else [1, DIM])]
    if outputs == "2x64":
        x = b.node("Reshape", [x, b.weight_int("shape", [2, 64])])
    b.nodes.append(helper.make_node("Identity", [x], ["embedding"]))
    if outputs == "two":
        b.nodes.append(helper.make_node("Identity", [x], ["second"]))
        infos.append(helper.make_tensor_value_info("second", TensorProto.FLOAT, [1, DIM]))
    return b.model([helper.make_tensor_value_info("input", TensorProto.FLOAT, list(input_dims))], infos)


def main(out):
    os.makedirs(out, exist_ok=True)
    rows = []
    models = {
        "arcface": arcface(41),
        "ignores-input": arcface(41, ignore_input=True),
        "fails-to-run": arcface(41, fail=True),
        "input-open": arcface(41, input_dims=(1, 3, "h", "w")),
        "input-48x32": arcface(41, input_dims=(1, 3, 48, 32)),
        "input-5-dims": arcface(41, input_dims=(1, 3, 48, 40, 1)),
        "output-2x64": arcface(41, outputs="2x64"),
        "two-outputs": arcface(41, outputs="two"),
    }
    for name, m in models.items():
        path = os.path.join(out, name + ".onnx")
        onnx.save(m, path)
        rows.append({"kind": "model", "name": name, "model": path})
    net = cv2.dnn.readNetFromONNX(os.path.join(out, "arcface.onnx"))
    rng = np.random.default_rng(20270112)
    for n in range(5):
        face = rng.integers(0, 256, (H, W, 3), dtype=np.uint8)
        if n % 2:
            face = np.clip(face // 4 + np.arange(W, dtype=np.uint8)[None, :, None] * 4, 0, 255).astype(np.uint8)
        planes = face[:, :, ::-1].astype(np.float32)  # B, G, R
        blob = ((planes - MEAN) / STD).transpose(2, 0, 1)[None]
        net.setInput(np.ascontiguousarray(blob, np.float32))
        y = net.forward().reshape(-1).astype(np.float64)
        y /= np.linalg.norm(y)
        base = os.path.join(out, "face%d" % n)
        face.tofile(base + ".rgb")
        y.astype("<f4").tofile(base + ".emb")
        rows.append({"kind": "face", "face": base + ".rgb", "embedding": base + ".emb"})

    t, noise = 625341585, []
    for _ in range(48):
        t ^= (t << 13) & 0xFFFFFFFF
        t ^= t >> 17
        t ^= (t << 5) & 0xFFFFFFFF
        noise.append((t >> 8) & 0xFF)
    gradient = []
    for i in range(W * H * 3):
        p, c = i // 3, i % 3
        row, col = p // W, p % W
        gradient.append(min(255, 40 * c + (row + col) * 255 // (W + H)))
    rows.append({"kind": "pictures", "noise": noise, "gradient_head": gradient[:48], "gradient_tail": gradient[-48:]})
    with open(os.path.join(out, "manifest.jsonl"), "w") as f:
        for r in rows:
            f.write(json.dumps(r) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
