"""Tiny denoise networks for the model install tests, made with onnx.helper.

models.py DIR   writes DIR/keep.onnx, a network that gives back its noisy input (each 2x2 cell's
                red, mean green and blue), and DIR/custom.onnx, the same with its convolution in
                an operator domain of its own; and DIR/models.zip holding keep.onnx as
                "net/model.onnx" (Python's zipfile)
"""
import os
import sys
import zipfile

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

TILE = 64


def keep(domain=None):
    # Output channel c * 4 + i * 2 + j is pixel (i, j) of colour c after depth-to-space (CRD).
    w = np.zeros((12, 4, 1, 1), dtype=np.float32)
    for k in range(4):
        w[0 * 4 + k, 0] = 1.0
        w[1 * 4 + k, 1] = 0.5
        w[1 * 4 + k, 2] = 0.5
        w[2 * 4 + k, 3] = 1.0
    conv = helper.make_node("Conv", ["x", "w"], ["c"], kernel_shape=[1, 1])
    if domain:
        conv.domain = domain
    d2s = helper.make_node("DepthToSpace", ["c"], ["y"], blocksize=2, mode="CRD")
    g = helper.make_graph([conv, d2s], "keep", [helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, 4, TILE, TILE])],
                          [helper.make_tensor_value_info("y", TensorProto.FLOAT, None)], [numpy_helper.from_array(w, "w")])
    return helper.make_model(g, opset_imports=[helper.make_opsetid("", 13)])


def main(out):
    os.makedirs(out, exist_ok=True)
    onnx.save(keep(), out + "/keep.onnx")
    onnx.save(keep("com.example"), out + "/custom.onnx")
    with zipfile.ZipFile(out + "/models.zip", "w", zipfile.ZIP_DEFLATED) as z:
        z.write(out + "/keep.onnx", "net/model.onnx")


main(sys.argv[1])
