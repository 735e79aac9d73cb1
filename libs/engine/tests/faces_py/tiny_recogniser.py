"""Writes a tiny face recogniser: input [1, 3, 16, 16] -> Flatten -> Gemm with seeded random
weights -> [1, DIM]. Usage: tiny_recogniser.py OUT.onnx [SEED [DIM]] (DIM 32 by default)."""
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper


def save_gemm(out, weights, bias, name):
    """An [1, 3, 16, 16] input flattened through one Gemm of these weights and bias, saved at `out`."""
    dim = weights.shape[1]
    graph = helper.make_graph(
        [helper.make_node("Flatten", ["input"], ["flat"], axis=1),
         helper.make_node("Gemm", ["flat", "w", "b"], ["embedding"])],
        name,
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, 16, 16])],
        [helper.make_tensor_value_info("embedding", TensorProto.FLOAT, [1, dim])],
        [numpy_helper.from_array(weights, "w"), numpy_helper.from_array(bias, "b")])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)], producer_name="zorva-tests")
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save(model, out)


def main():
    out = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    dim = int(sys.argv[3]) if len(sys.argv) > 3 else 32
    rng = np.random.default_rng(seed)
    weights = rng.standard_normal((3 * 16 * 16, dim)).astype(np.float32)
    bias = rng.standard_normal(dim).astype(np.float32) * 0.1
    save_gemm(out, weights, bias, "tiny_recogniser")


if __name__ == "__main__":
    main()
