"""Whole networks through OpenCV's ONNX importer (cv2.dnn.readNetFromONNX, python3-opencv):
the oracle of the interpreter on graphs of several operators.

Usage: dnn_reference.py OUTDIR. Writes make_models.py's network (its Gemm without alpha and beta) and small networks of
make_nets.py (a detector of side 64, a recogniser of dimension 16) with a seeded input each
(<name>.in, raw float32), OpenCV's outputs (<name>.<output>.out) and OUTDIR/manifest.jsonl:
name, model, input, input_shape and the outputs (name, file, shape) in the graph's order."""

import json
import os
import sys

import cv2
import numpy as np
import onnx

import make_models
import make_nets


def plain_gemm(model):
    """The model with every Gemm's alpha and beta at 1: OpenCV 4.6's importer ignores both
    (the kernel cases check them against numpy)."""
    for n in model.graph.node:
        if n.op_type == "Gemm":
            for a in n.attribute:
                if a.name in ("alpha", "beta"):
                    a.f = 1.0
    return model


def main(out):
    os.makedirs(out, exist_ok=True)
    rng = np.random.default_rng(20270102)
    models = {
        "network": (plain_gemm(make_models.network()), (1, 3, 32, 30)),
        "detector-64": (make_nets.detector(64, 8, 11), (1, 3, 64, 64)),
        "recogniser-16": (make_nets.recogniser(16, 8, [1, 1, 1, 1], 12), (1, 3, 112, 112)),
    }
    rows = []
    for name, (model, shape) in models.items():
        base = os.path.join(out, name)
        onnx.save(model, base + ".onnx")
        x = rng.standard_normal(shape).astype(np.float32)
        x.astype("<f4").tofile(base + ".in")
        net = cv2.dnn.readNetFromONNX(base + ".onnx")
        net.setInput(x)
        names = [o.name for o in model.graph.output]
        values = net.forward(names)
        outputs = []
        for n, v in zip(names, values):
            path = "%s.%s.out" % (base, n)
            np.ascontiguousarray(v, dtype="<f4").tofile(path)
            outputs.append({"name": n, "file": path, "shape": list(v.shape)})
        rows.append({"name": name, "model": base + ".onnx", "input": base + ".in", "input_shape": list(shape),
                     "outputs": outputs})
    with open(os.path.join(out, "manifest.jsonl"), "w") as f:
        for r in rows:
            f.write(json.dumps(r) + "\n")
    print("networks", len(rows))


if __name__ == "__main__":
    main(sys.argv[1])
