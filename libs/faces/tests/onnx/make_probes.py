"""Writes models that only declare inputs and outputs, written with onnx.helper, for the
description proposal's shape judgement.

Usage: make_probes.py OUTDIR. Each model is NAME.onnx; a dim written as a text is symbolic."""

import os
import sys

import onnx
from onnx import TensorProto, helper

F32, F64 = TensorProto.FLOAT, TensorProto.DOUBLE

# name: (inputs, outputs), each a list of (element type, dims)
MODELS = {
    "arcface": ([(F32, ["N", 3, 112, 112])], [(F32, ["N", 512])]),
    "symbolic_sides": ([(F32, [1, 3, "H", "W"])], [(F32, [1, 128])]),
    "wide": ([(F32, [1, 3, 96, 128])], [(F32, [1, 256])]),
    "side_8": ([(F32, [1, 3, 8, 112])], [(F32, [1, 512])]),
    "side_2048": ([(F32, [1, 3, 112, 2048])], [(F32, [1, 512])]),
    "sides_16_1024": ([(F32, [1, 3, 16, 1024])], [(F32, [1, 64])]),
    "nhwc": ([(F32, [1, 112, 112, 3])], [(F32, [1, 512])]),
    "float64": ([(F64, [1, 3, 112, 112])], [(F32, [1, 512])]),
    "two_inputs": ([(F32, [1, 3, 112, 112]), (F32, [1, 3, 112, 112])], [(F32, [1, 512])]),
    "detector": ([(F32, [1, 3, 640, 640])], [(F32, [1, 100, s]) for s in (1, 4, 10)]),
    "pooled": ([(F32, [1, 3, 112, 112])], [(F32, [1, 512, 1, 1])]),
    "float64_output": ([(F32, [1, 3, 112, 112])], [(F64, [1, 512])]),
    "dim_4": ([(F32, [1, 3, 112, 112])], [(F32, [1, 4])]),
    "dim_8": ([(F32, [1, 3, 112, 112])], [(F32, [1, 8])]),
    "dim_4096": ([(F32, [1, 3, 112, 112])], [(F32, [1, 4096])]),
    "dim_8192": ([(F32, [1, 3, 112, 112])], [(F32, [1, 8192])]),
    "dim_symbolic": ([(F32, [1, 3, 112, 112])], [(F32, [1, "dim"])]),
}


def infos(prefix, specs):
    return [helper.make_tensor_value_info(f"{prefix}{i}", kind, dims) for i, (kind, dims) in enumerate(specs)]


def main():
    out = sys.argv[1]
    for name, (inputs, outputs) in MODELS.items():
        graph = helper.make_graph([], name, infos("in", inputs), infos("out", outputs))
        model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
        onnx.save(model, os.path.join(out, name + ".onnx"))


if __name__ == "__main__":
    main()
