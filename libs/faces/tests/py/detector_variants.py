"""Detector models the loader must refuse, made from make_nets.py's detector of side 640 (width
8): its input declared [1, 3, 650, 650], [1, 3, 32, 32], [1, 3, 4128, 4128] or [1, 3, 640, 480];
kps_32 renamed; cls_8 and cls_16 swapped; and the untouched model, which loads; and a small
detector of side 64 for the pictures.

Usage: detector_variants.py OUTDIR. Writes NAME.onnx per variant and OUTDIR/manifest.jsonl rows
{"name", "model"}."""

import copy
import json
import os
import sys

import onnx

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "onnx"))
import make_nets  # noqa: E402


def with_input(model, dims):
    m = copy.deepcopy(model)
    shape = m.graph.input[0].type.tensor_type.shape
    for d, v in zip(shape.dim, dims):
        d.dim_value = v
    return m


def renamed(model, pairs):
    m = copy.deepcopy(model)
    for n in m.graph.node:
        n.output[:] = [pairs.get(o, o) for o in n.output]
    for o in m.graph.output:
        o.name = pairs.get(o.name, o.name)
    return m


def main(out):
    os.makedirs(out, exist_ok=True)
    base = make_nets.detector(640, 8, 5)
    variants = {
        "square-640": base,
        "input-650": with_input(base, [1, 3, 650, 650]),
        "input-32": with_input(base, [1, 3, 32, 32]),
        "input-4128": with_input(base, [1, 3, 4128, 4128]),
        "input-640x480": with_input(base, [1, 3, 640, 480]),
        "input-2-images": with_input(base, [2, 3, 640, 640]),
        "no-kps_32": renamed(base, {"kps_32": "kps_32x"}),
        "cls-swapped": renamed(base, {"cls_8": "cls_16", "cls_16": "cls_8"}),
        "small-64": make_nets.detector(64, 8, 6, 1.0, 1.0 / 128),
    }
    with open(os.path.join(out, "manifest.jsonl"), "w") as f:
        for name, m in variants.items():
            path = os.path.join(out, name + ".onnx")
            onnx.save(m, path)
            f.write(json.dumps({"name": name, "model": path}) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
