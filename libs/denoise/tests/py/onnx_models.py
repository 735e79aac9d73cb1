"""Test models made with python3-onnx, and python3-onnx's own reading of a model.

cases DIR            writes DIR/<case>.onnx for every case below (onnx.helper)
layers FILE          one line per layer as python3-onnx reads the file: the operator, the weight
                     dimensions, FNV-1a 64 of the weights' and biases' little-endian float32
                     bytes (zeros when there is no bias), and the slope of a LeakyRelu that
                     follows (its float32 bits)
rewrite HOW IN OUT   the same model with its tensors as float_data ("floats"), its initializers
                     also listed as graph inputs ("inputs"), or names and doc strings on every
                     node and attribute ("names")
"""
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

FNV_OFFSET = 0xCBF29CE484222325
FNV_PRIME = 0x100000001B3


def fnv(values):
    h = FNV_OFFSET
    for b in np.asarray(values, dtype="<f4").tobytes():
        h = ((h ^ b) * FNV_PRIME) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h


def bits(f):
    return "%08x" % np.array([f], dtype="<f4").view("<u4")[0]


def layers(path):
    m = onnx.load(path)
    inits = {t.name: numpy_helper.to_array(t) for t in m.graph.initializer}
    lines = []
    for n in m.graph.node:
        attrs = {a.name: helper.get_attribute_value(a) for a in n.attribute}
        if n.op_type == "LeakyRelu":
            lines[-1] += " slope=" + bits(attrs.get("alpha", 0.01))
            continue
        line = n.op_type
        if n.op_type in ("Conv", "ConvTranspose"):
            w = inits[n.input[1]]
            out = w.shape[0] if n.op_type == "Conv" else w.shape[1]
            b = inits[n.input[2]] if len(n.input) > 2 else np.zeros(out, dtype=np.float32)
            line += " w=%s %s b=%s" % ("x".join(str(d) for d in w.shape), fnv(w.flatten()), fnv(b))
        lines.append(line)
    print("\n".join(lines))


def rewrite(how, src, dst):
    m = onnx.load(src)
    g = m.graph
    if how == "floats":
        for t in g.initializer:
            a = numpy_helper.to_array(t).astype(np.float32)
            t.ClearField("raw_data")
            t.float_data.extend(a.flatten().tolist())
    elif how == "inputs":
        for t in g.initializer:
            g.input.append(helper.make_tensor_value_info(t.name, t.data_type, list(t.dims)))
    elif how == "names":
        for k, n in enumerate(g.node):
            n.name = "node_%d" % k
            n.doc_string = "what node %d does" % k
        g.doc_string = "a graph"
        m.doc_string = "a model"
    onnx.save(m, dst)


# ---- cases ---------------------------------------------------------------

def f32(name, dims, values=None):
    n = int(np.prod(dims)) if dims else 1
    v = np.linspace(-1, 1, n).astype(np.float32) if values is None else np.asarray(values, dtype=np.float32)
    return numpy_helper.from_array(v.reshape(dims), name)


def tile(name="x", channels=4, elem=TensorProto.FLOAT):
    return helper.make_tensor_value_info(name, elem, [1, channels, 16, 16])


def out(name="y"):
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, None)


def model(nodes, inits, inputs=None, outputs=None):
    g = helper.make_graph(nodes, "g", inputs if inputs is not None else [tile()],
                          outputs if outputs is not None else [out()], inits)
    return helper.make_model(g, opset_imports=[helper.make_opsetid("", 13)])


def conv(x, y, w="w", b=None, **attrs):
    return helper.make_node("Conv", [x, w] + ([b] if b else []), [y], **attrs)


def conv3(x="x", y="y", w="w", **extra):
    attrs = {"kernel_shape": [3, 3], "pads": [1, 1, 1, 1]}
    attrs.update(extra)
    return conv(x, y, w, **attrs)


W3 = [f32("w", [4, 4, 3, 3])]
W1 = [f32("w", [4, 4, 1, 1])]


def leaky(x, y, **attrs):
    return helper.make_node("LeakyRelu", [x], [y], **attrs)


def pool(x, y, **extra):
    attrs = {"kernel_shape": [2, 2], "strides": [2, 2]}
    attrs.update(extra)
    return helper.make_node("MaxPool", [x], [y], **attrs)


def custom_domain():
    n = conv("x", "y", kernel_shape=[1, 1])
    n.domain = "com.example"
    return model([n], W1)


def empty_domain():
    n = conv("x", "y")
    n.domain = ""
    return model([n], W1)


def sparse_initializer():
    m = model([conv("x", "y")], W1)
    values = numpy_helper.from_array(np.array([1.0], dtype=np.float32), "v")
    indices = numpy_helper.from_array(np.array([0], dtype=np.int64), "i")
    m.graph.sparse_initializer.append(helper.make_sparse_tensor(values, indices, [1]))
    return m


def external_data():
    w = f32("w", [4, 4, 1, 1])
    w.ClearField("raw_data")
    w.data_location = TensorProto.EXTERNAL
    e = w.external_data.add()
    e.key, e.value = "location", "weights.bin"
    return model([conv("x", "y")], [w])


def attribute_doc():
    n = conv("x", "y", kernel_shape=[1, 1])
    n.attribute[0].doc_string = "the kernel"
    return model([n], W1)


def raw_and_float():
    w = f32("w", [4, 4, 1, 1])
    w.float_data.extend([0.0] * 16)
    return model([conv("x", "y")], [w])


def data_mismatch():
    w = f32("w", [4, 4, 1, 1])
    w.raw_data = w.raw_data[:60]
    return model([conv("x", "y")], [w])


def two_outputs():
    return model([conv("x", "y")], W1, outputs=[out("y"), out("z")])


def symbolic_channel():
    return model([conv("x", "y")], W1, inputs=[helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, "C", 16, 16])])


def concat_then(reader):
    return model([conv("x", "a", kernel_shape=[1, 1]), helper.make_node("Concat", ["x", "a"], ["c"], axis=1), reader],
                 W1 + [f32("w8", [4, 8, 1, 1])])


def fused_output_read_twice():
    return model([conv("x", "t"), leaky("t", "u", alpha=0.2), helper.make_node("Concat", ["t", "u"], ["c"], axis=1),
                  conv("c", "y", "w8")], W1 + [f32("w8", [4, 8, 1, 1])])


def bias(dims):
    return model([conv("x", "y", "w", "b")], W1 + [f32("b", dims)])


def int_weights():
    return model([conv("x", "y")], [numpy_helper.from_array(np.ones([4, 4, 1, 1], dtype=np.int64), "w")])


def repeated_output():
    return model([conv("x", "y"), conv("y", "y")], W1)


def alpha_attr(**kw):
    a = helper.make_attribute("alpha", 0.2)
    for k, v in kw.items():
        setattr(a, k, v)
    return a


def leaky_attrs(*attrs):
    n = leaky("t", "y")
    n.attribute.extend(attrs)
    return model([conv("x", "t"), n], W1)


def two_real_inputs():
    return model([conv("x", "y")], W1, inputs=[tile(), tile("z")])


def slope_default():
    return model([conv("x", "t"), leaky("t", "y")], W1)


CASES = {
    "custom_domain": custom_domain,
    "empty_domain": empty_domain,
    "sparse_initializer": sparse_initializer,
    "external_data": external_data,
    "attribute_doc": attribute_doc,
    "same_upper": lambda: model([conv3(auto_pad="SAME_UPPER")], W3),
    "conv3_unpadded": lambda: model([conv("x", "y", kernel_shape=[3, 3])], W3),
    "conv1_unpadded": lambda: model([conv("x", "y")], W1),
    "conv5": lambda: model([conv("x", "y", pads=[2, 2, 2, 2])], [f32("w", [4, 4, 5, 5])]),
    "conv_strides": lambda: model([conv3(strides=[2, 2])], W3),
    "conv_group": lambda: model([conv3(group=2)], W3),
    "conv_kernel_shape": lambda: model([conv3(kernel_shape=[1, 1])], W3),
    "conv_unknown_attribute": lambda: model([conv3(foo=1)], W3),
    "convtranspose_no_strides": lambda: model([helper.make_node("ConvTranspose", ["x", "w"], ["y"])],
                                              [f32("w", [4, 4, 2, 2])]),
    "convtranspose_auto_pad": lambda: model(
        [helper.make_node("ConvTranspose", ["x", "w"], ["y"], strides=[2, 2], auto_pad="SAME_UPPER")],
        [f32("w", [4, 4, 2, 2])]),
    "convtranspose_kernel_shape": lambda: model(
        [helper.make_node("ConvTranspose", ["x", "w"], ["y"], strides=[2, 2], kernel_shape=[3, 3])],
        [f32("w", [4, 4, 2, 2])]),
    "convtranspose_output_padding": lambda: model(
        [helper.make_node("ConvTranspose", ["x", "w"], ["y"], strides=[2, 2], output_padding=[1, 1])],
        [f32("w", [4, 4, 2, 2])]),
    "maxpool_no_strides": lambda: model([helper.make_node("MaxPool", ["x"], ["y"], kernel_shape=[2, 2])], []),
    "maxpool_ceil": lambda: model([pool("x", "y", ceil_mode=1)], []),
    "depthtospace_no_mode": lambda: model([helper.make_node("DepthToSpace", ["x"], ["y"], blocksize=2)], []),
    "depthtospace_dcr": lambda: model([helper.make_node("DepthToSpace", ["x"], ["y"], blocksize=2, mode="DCR")], []),
    "depthtospace_crd": lambda: model([helper.make_node("DepthToSpace", ["x"], ["y"], blocksize=2, mode="CRD")], []),
    "concat_axis_minus3": lambda: model([conv("x", "a"), helper.make_node("Concat", ["x", "a"], ["c"], axis=-3),
                                         conv("c", "y", "w8")], W1 + [f32("w8", [4, 8, 1, 1])]),
    "concat_three": lambda: model([conv("x", "a"), helper.make_node("Concat", ["x", "a", "x"], ["c"], axis=1),
                                   conv("c", "y", "w12")], W1 + [f32("w12", [4, 12, 1, 1])]),
    "concat_read_by_maxpool": lambda: concat_then(pool("c", "y")),
    "concat_read_twice": lambda: model([conv("x", "a"), helper.make_node("Concat", ["x", "a"], ["c"], axis=1),
                                        conv("c", "p", "w8"), conv("c", "y", "w8")], W1 + [f32("w8", [4, 8, 1, 1])]),
    "concat_as_output": lambda: model([conv("x", "a"), helper.make_node("Concat", ["x", "a"], ["y"], axis=1)], W1),
    "concat_join": lambda: concat_then(conv("c", "y", "w8")),
    "join_levels": lambda: model([pool("x", "p"), helper.make_node("Concat", ["x", "p"], ["c"], axis=1),
                                  conv("c", "y", "w8")], [f32("w8", [4, 8, 1, 1])]),
    "leakyrelu_after_maxpool": lambda: model([pool("x", "p"), leaky("p", "y")], []),
    "fused_output_read_twice": fused_output_read_twice,
    "slope_default": slope_default,
    "fused_output_repeated": lambda: model([conv("x", "t"), leaky("t", "x")], W1, outputs=[out("x")]),
    "leaky_two_alphas": lambda: leaky_attrs(alpha_attr(), alpha_attr()),
    "leaky_alpha_int": lambda: leaky_attrs(helper.make_attribute("alpha", 2)),
    "leaky_extra_attribute": lambda: leaky_attrs(alpha_attr(), helper.make_attribute("beta", 0.5)),
    "bias_c1": lambda: bias([4, 1]),
    "bias_short": lambda: bias([3]),
    "raw_and_float": raw_and_float,
    "two_outputs": two_outputs,
    "symbolic_channel": symbolic_channel,
    "data_mismatch": data_mismatch,
    "weights_computed": lambda: model([conv("x", "y", "v")], W1),
    "weights_int": int_weights,
    "weights_missing": lambda: model([helper.make_node("Conv", ["x"], ["y"])], []),
    "weights_3d": lambda: model([conv("x", "y")], [f32("w", [4, 4, 1])]),
    "weights_nan": lambda: model([conv("x", "y")], [f32("w", [4, 4, 1, 1], [np.nan] + [0.0] * 15)]),
    "duplicate_initializers": lambda: model([conv("x", "y")], W1 + W1),
    "channels_mismatch": lambda: model([conv("x", "y")], [f32("w", [4, 3, 1, 1])]),
    "shuffle_10": lambda: model([conv("x", "t", "w10"), helper.make_node("DepthToSpace", ["t"], ["y"], blocksize=2,
                                                                         mode="CRD")],
                                [f32("w10", [10, 4, 1, 1])]),
    "unknown_operator": lambda: model([helper.make_node("Relu", ["x"], ["y"])], []),
    "two_real_inputs": two_real_inputs,
    "no_output": lambda: model([conv("x", "y")], W1, outputs=[]),
    "int_input": lambda: model([conv("x", "y")], W1, inputs=[tile(elem=TensorProto.INT32)]),
    "weights_as_inputs": lambda: model([conv("x", "y")], W1, inputs=[tile(), tile("w")]),
    "output_not_last": lambda: model([conv("x", "y"), conv("y", "z")], W1),
    "reads_nothing": lambda: model([conv("q", "y")], W1),
    "repeated_output": repeated_output,
}


def main(args):
    if args[0] == "cases":
        for name, make in CASES.items():
            onnx.save(make(), "%s/%s.onnx" % (args[1], name))
        print(len(CASES))
    elif args[0] == "layers":
        layers(args[1])
    elif args[0] == "rewrite":
        rewrite(args[1], args[2], args[3])


main(sys.argv[1:])
