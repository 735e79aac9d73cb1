"""Writes the small face-model files the model commands are tried with.

Usage: face_model_files.py OUT.onnx KIND [SEED]
  recogniser  [1, 3, 16, 16] -> Flatten -> Gemm with seeded weights -> [1, 32]
  constant    the same shapes, zero weights: every picture gives the same embedding
  narrow      the same input, output [1, 4]: too few values for a recogniser
"""
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper


def main():
    out, kind = sys.argv[1], sys.argv[2]
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    rng = np.random.default_rng(seed)
    dim = 4 if kind == "narrow" else 32
    weights = rng.standard_normal((3 * 16 * 16, dim)).astype(np.float32)
    bias = (rng.standard_normal(dim) * 0.1 + 0.5).astype(np.float32)
    if kind == "constant":
        weights[:] = 0
    elif kind not in ("recogniser", "narrow"):
        sys.exit("unknown kind " + kind)
    graph = helper.make_graph(
        [helper.make_node("Flatten", ["input"], ["flat"], axis=1),
         helper.make_node("Gemm", ["flat", "w", "b"], ["embedding"])],
        "face_model",
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, 16, 16])],
        [helper.make_tensor_value_info("embedding", TensorProto.FLOAT, [1, dim])],
        [numpy_helper.from_array(weights, "w"), numpy_helper.from_array(bias, "b")])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)], producer_name="zorva-tests")
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save(model, out)


main()
