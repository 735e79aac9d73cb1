"""Writes models with onnx.helper into OUTDIR, for the reader's checks against onnx.load.

Usage: make_models.py OUTDIR. Each model is NAME.onnx; NAME.infer marks the ones whose
shapes are compared with onnx.shape_inference (all their operators are the interpreter's)."""

import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

import pbwire

RNG = np.random.default_rng(20261230)


def floats(*shape):
    return RNG.standard_normal(shape).astype(np.float32)


def typed(name, array):
    """A float or int64 tensor in float_data / int64_data rather than raw_data."""
    kind = TensorProto.FLOAT if array.dtype == np.float32 else TensorProto.INT64
    return helper.make_tensor(name, kind, array.shape, array.flatten().tolist(), raw=False)


def save(out, name, model, infer=False):
    data = model if isinstance(model, bytes) else model.SerializeToString()
    with open(os.path.join(out, name + ".onnx"), "wb") as f:
        f.write(data)
    if infer:
        open(os.path.join(out, name + ".infer"), "w").close()


def opsets(version=13):
    return [helper.make_opsetid("", version), helper.make_opsetid("com.example.other", 2)]


def all_kinds():
    """Every attribute kind, weights raw and typed, initializers among the inputs, symbolic
    and unnamed dims, two opset imports and a producer."""
    w_raw = numpy_helper.from_array(floats(2, 3), "w_raw")
    w_typed = typed("w_typed", floats(4))
    i_raw = numpy_helper.from_array(np.array([3, -1, 1 << 40], dtype=np.int64), "i_raw")
    i_typed = typed("i_typed", np.array([[7, -8], [9, 10]], dtype=np.int64))
    scalar = numpy_helper.from_array(np.array(2.5, dtype=np.float32), "scalar")
    node = helper.make_node(
        "Identity", ["x"], ["y"], name="all kinds", doc_string="not kept",
        f=0.25, i=-42, s="text é", fs=[1.5, -2.0, 3.25], ints=[1, -2, 1 << 50],
        t=helper.make_tensor("t", TensorProto.FLOAT, [1], [1.0]), ss=["a", "b"])
    second = helper.make_node("Mul", ["y", "w_typed"], ["z"], domain="ai.onnx")
    inputs = [
        helper.make_tensor_value_info("x", TensorProto.FLOAT, ["N", None, 4]),
        helper.make_tensor_value_info("w_raw", TensorProto.FLOAT, [2, 3]),
        helper.make_tensor_value_info("scalar", TensorProto.FLOAT, []),
    ]
    outputs = [helper.make_tensor_value_info("z", TensorProto.FLOAT, ["N", 7, 4]),
               helper.make_tensor_value_info("y", TensorProto.FLOAT, None)]
    g = helper.make_graph([node, second], "kinds", inputs, outputs, [w_raw, w_typed, i_raw, i_typed, scalar])
    return helper.make_model(g, opset_imports=opsets(), producer_name="zorva tests", producer_version="1")


def repack(model_bytes, pack):
    """The same model with the repeated numbers of attributes and tensor dims packed (pack) or
    float_data and int64_data unpacked (not pack): the reader takes both forms."""
    def attribute(data):
        fields = pbwire.read_fields(data)
        if not pack:
            return data
        out, ints, fls = [], [], []
        for n, w, v in fields:
            if n == 8 and w == 0:
                ints.append(v)
            elif n == 7 and w == 5:
                fls.append(v)
            else:
                out.append((n, w, v))
        if ints:
            out.append((8, 2, pbwire.packed(ints)))
        if fls:
            out.append((7, 2, b"".join(x.to_bytes(4, "little") for x in fls)))
        return pbwire.write_fields(out)

    def tensor(data):
        out, dims = [], []
        for n, w, v in pbwire.read_fields(data):
            if pack and n == 1 and w == 0:
                dims.append(v)
            elif not pack and n == 4 and w == 2:
                out += [(4, 5, int.from_bytes(v[k:k + 4], "little")) for k in range(0, len(v), 4)]
            elif not pack and n == 7 and w == 2:
                at = 0
                while at < len(v):
                    x, at = pbwire.read_varint(v, at)
                    out.append((7, 0, x))
            else:
                out.append((n, w, v))
        if dims:
            out.insert(0, (1, 2, pbwire.packed(dims)))
        return pbwire.write_fields(out)

    def node(data):
        return pbwire.write_fields([(n, w, attribute(v) if n == 5 and w == 2 else v)
                                    for n, w, v in pbwire.read_fields(data)])

    def graph(data):
        out = []
        for n, w, v in pbwire.read_fields(data):
            if n == 1 and w == 2:
                v = node(v)
            elif n == 5 and w == 2:
                v = tensor(v)
            out.append((n, w, v))
        return pbwire.write_fields(out)

    return pbwire.write_fields([(n, w, graph(v) if n == 7 and w == 2 else v)
                                for n, w, v in pbwire.read_fields(model_bytes)])


def network():
    """A small detector-like network of the interpreter's operators."""
    nodes = [
        helper.make_node("Conv", ["image", "c1_w", "c1_b"], ["c1"], kernel_shape=[3, 3], strides=[2, 2],
                         pads=[1, 1, 1, 1], group=1, dilations=[1, 1], auto_pad="NOTSET"),
        helper.make_node("BatchNormalization", ["c1", "bn_s", "bn_b", "bn_m", "bn_v"], ["bn"], epsilon=1e-3),
        helper.make_node("PRelu", ["bn", "slope"], ["act"]),
        helper.make_node("Conv", ["act", "dw_w"], ["dw"], group=8, pads=[1, 0, 1, 2], kernel_shape=[3, 3]),
        helper.make_node("MaxPool", ["dw"], ["pool"], kernel_shape=[2, 2], strides=[2, 2]),
        helper.make_node("Resize", ["pool", "roi", "scales"], ["up"], mode="nearest",
                         coordinate_transformation_mode="asymmetric", nearest_mode="floor"),
        helper.make_node("Add", ["up", "bias4"], ["sum"]),
        helper.make_node("Sigmoid", ["sum"], ["gate"]),
        helper.make_node("Mul", ["gate", "up"], ["gated"]),
        helper.make_node("Sub", ["gated", "one"], ["shifted"]),
        helper.make_node("Relu", ["shifted"], ["relu"]),
        helper.make_node("Transpose", ["relu"], ["nhwc"], perm=[0, 2, 3, 1]),
        helper.make_node("Transpose", ["nhwc"], ["nchw"], perm=[0, 3, 1, 2]),
        helper.make_node("GlobalAveragePool", ["nchw"], ["gap"]),
        helper.make_node("Flatten", ["gap"], ["flat"], axis=1),
        helper.make_node("Dropout", ["flat"], ["drop"], ratio=0.25),
        helper.make_node("Gemm", ["drop", "fc_w", "fc_b"], ["fc"], alpha=0.5, beta=2.0, transB=1),
        helper.make_node("Reshape", ["fc", "shape"], ["re"]),
        helper.make_node("Identity", ["re"], ["embedding"]),
    ]
    weights = [
        numpy_helper.from_array(floats(8, 3, 3, 3), "c1_w"),
        typed("c1_b", floats(8)),
        numpy_helper.from_array(np.abs(floats(8)) + 0.5, "bn_s"),
        numpy_helper.from_array(floats(8), "bn_b"),
        numpy_helper.from_array(floats(8), "bn_m"),
        numpy_helper.from_array(np.abs(floats(8)) + 0.1, "bn_v"),
        numpy_helper.from_array(floats(8, 1, 1), "slope"),
        numpy_helper.from_array(floats(8, 1, 3, 3), "dw_w"),
        numpy_helper.from_array(np.array([], dtype=np.float32), "roi"),
        numpy_helper.from_array(np.array([1, 1, 2, 2], dtype=np.float32), "scales"),
        numpy_helper.from_array(floats(1, 8, 1, 1), "bias4"),
        numpy_helper.from_array(np.array([1.0], dtype=np.float32), "one"),
        numpy_helper.from_array(floats(10, 8), "fc_w"),
        numpy_helper.from_array(floats(10), "fc_b"),
        numpy_helper.from_array(np.array([0, -1, 5], dtype=np.int64), "shape"),
    ]
    g = helper.make_graph(nodes, "net", [helper.make_tensor_value_info("image", TensorProto.FLOAT, [1, 3, 32, 30])],
                          [helper.make_tensor_value_info("embedding", TensorProto.FLOAT, ["B", 2, 5])], weights)
    return helper.make_model(g, opset_imports=opsets(11), producer_name="zorva tests")


def main(out):
    os.makedirs(out, exist_ok=True)
    kinds = all_kinds().SerializeToString()
    save(out, "all_kinds", kinds)
    save(out, "all_kinds_packed", repack(kinds, True))
    save(out, "all_kinds_unpacked", repack(kinds, False))
    net = network()
    onnx.checker.check_model(net)
    save(out, "network", net, infer=True)
    save(out, "network_packed", repack(net.SerializeToString(), True), infer=True)


if __name__ == "__main__":
    main(sys.argv[1])
