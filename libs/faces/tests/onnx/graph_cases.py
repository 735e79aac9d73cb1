"""Hand-made models for the graph checks, the node checks and shape inference."""

import math
import struct

import pbwire as pb
from cases import INCONSISTENT, UNSUPPORTED


def fw(name, dims, values=None):
    n = math.prod(dims)
    values = values if values is not None else [0.5] * n
    return pb.tensor(name, dims, raw=struct.pack("<%df" % n, *values))


def iw(name, values):
    return pb.tensor(name, [len(values)], raw=struct.pack("<%dq" % len(values), *values), data_type=7)


def net(nodes, initializers=(), dims=(1, 3, 4, 4), outputs=("y",), inputs=None):
    ins = inputs if inputs is not None else [pb.value_info("x", dims)]
    return pb.model(pb.graph(nodes, initializers, ins, [pb.value_info(o) for o in outputs]), version=11)


def conv(attrs=(), w_dims=(2, 3, 3, 3), inputs=("x", "w"), extra=()):
    return net([pb.node("Conv", inputs, ["y"], attrs)], [fw("w", w_dims)] + list(extra))


def resize(scales, attrs=(), inputs=("x", "", "s")):
    return net([pb.node("Resize", inputs, ["y"], attrs)], [fw("s", [len(scales)], scales)])


def graph_cases(rows):
    def infer(name, data, shapes=None, error=None, args=()):
        if error is not None:
            rows.add(name, data, "infer", error=error, args=args)
        else:
            rows.add(name, data, "infer", has={"outputs": shapes}, args=args)

    U = lambda t: UNSUPPORTED + t
    S = lambda t: INCONSISTENT + t

    # The whole graph.
    values = [0.25] * 4000
    values[2777] = float("nan")
    infer("one NaN among 4000 weights", net([pb.node("Add", ["x", "w"], ["y"])], [fw("w", [4000], values)]),
          error=S("non-finite weights"))
    infer("an infinite weight", net([pb.node("Add", ["x", "w"], ["y"])], [fw("w", [1], [float("inf")])]),
          error=S("non-finite weights"))
    two_inputs = [pb.value_info("x", (1, 3, 4, 4)), pb.value_info("z", (1,))]
    infer("two graph inputs", net([pb.node("Relu", ["x"], ["y"])], inputs=two_inputs),
          error=U("one input and at most 64 outputs are required"))
    infer("constant graph output", net([pb.node("Relu", ["x"], ["y"])], [fw("w", [1])], outputs=("w",)),
          error=U("constant graph outputs"))
    infer("output listed twice", net([pb.node("Relu", ["x"], ["y"])], outputs=("y", "y")),
          error=S("unknown or repeated graph output"))
    infer("unknown graph output", net([pb.node("Relu", ["x"], ["y"])], outputs=("q",)),
          error=S("unknown or repeated graph output"))
    infer("node reading its own output", net([pb.node("Relu", ["y"], ["y"])]), error=S("Relu reads an unknown or forward value"))
    infer("node reading a later output", net([pb.node("Add", ["x", "b"], ["y"]), pb.node("Relu", ["x"], ["b"])],
                                             outputs=("y",)), error=S("Add reads an unknown or forward value"))
    infer("value defined twice", net([pb.node("Relu", ["x"], ["y"]), pb.node("Sigmoid", ["x"], ["y"])]),
          error=S("a graph value is defined twice"))
    infer("node with two outputs", net([pb.node("Relu", ["x"], ["y", "z"])]), error=U("Relu requires one named output"))
    infer("node with an unnamed output", net([pb.node("Relu", ["x"], [""]), pb.node("Relu", ["x"], ["y"])]),
          error=U("Relu requires one named output"))
    infer("empty optional input passes", resize([1, 1, 2, 2]), shapes=[[1, 3, 8, 8]])

    # One node.
    infer("unknown operator", net([pb.node("Softmax", ["x"], ["y"])]), error=U("the operator `Softmax`"))
    infer("operator names are case-sensitive", net([pb.node("relu", ["x"], ["y"])]), error=U("the operator `relu`"))
    infer("Conv with one input", net([pb.node("Conv", ["x"], ["y"])]), error=S("Conv has invalid inputs"))
    infer("empty first input", net([pb.node("Add", ["", "x"], ["y"])]), error=S("Add has invalid inputs"))
    infer("Relu with an attribute", net([pb.node("Relu", ["x"], ["y"], [pb.attr_int("a", 1)])]),
          error=U("Relu attribute `a` (or its type)"))
    infer("Conv group of the wrong kind", conv([pb.attr_float("group", 1.0)]), error=U("Conv attribute `group` (or its type)"))
    gemm = lambda attrs: net([pb.node("Gemm", ["x", "b"], ["y"], attrs)], [fw("b", [4, 2])], dims=(3, 4))
    infer("Gemm alpha infinite", gemm([pb.attr_float("alpha", float("inf"))]), error=U("Gemm attribute `alpha` (or its type)"))
    infer("Gemm alpha as floats", gemm([pb.attr_floats("alpha", [1.0])]), error=U("Gemm attribute `alpha` (or its type)"))
    infer("Gemm", gemm([pb.attr_float("alpha", 2.0)]), shapes=[[3, 2]])
    infer("int64 weight into Add", net([pb.node("Add", ["x", "i"], ["y"])], [iw("i", [1])]), error=U("Add needs float32 input 1"))
    infer("Conv weights not constant", net([pb.node("Conv", ["x", "x"], ["y"])]), error=U("Conv needs constant input 1"))
    infer("Conv weights of rank 3", conv(w_dims=(2, 3, 3)), error=S("Conv needs nonempty 2-D weights"))
    infer("Conv kernel_shape matching", conv([pb.attr_ints("kernel_shape", [3, 3])]), shapes=[[1, 2, 2, 2]])
    infer("Conv kernel_shape differing", conv([pb.attr_ints("kernel_shape", [3, 2])]),
          error=S("Conv kernel_shape differs from its weights"))
    infer("Conv kernel_shape too long", conv([pb.attr_ints("kernel_shape", [3, 3, 1])]),
          error=S("Conv kernel_shape differs from its weights"))
    infer("Conv unit dilations and NOTSET", conv([pb.attr_ints("dilations", [1, 1]), pb.attr_string("auto_pad", "NOTSET")]),
          shapes=[[1, 2, 2, 2]])
    for name, attr in (("dilations 2", pb.attr_ints("dilations", [2, 2])), ("auto_pad SAME_UPPER",
                                                                             pb.attr_string("auto_pad", "SAME_UPPER"))):
        infer("Conv " + name, conv([attr]), error=U("Conv dilation or automatic padding"))
    infer("Conv stride 65536", conv([pb.attr_ints("strides", [65536, 1])]), shapes=[[1, 2, 1, 2]])
    infer("Conv stride 65537", conv([pb.attr_ints("strides", [65537, 1])]), error=S("Conv stride or padding exceeds 65536"))
    infer("Conv pad 65537", conv([pb.attr_ints("pads", [0, 0, 65537, 0])]), error=S("Conv stride or padding exceeds 65536"))
    infer("Conv strides of one number", conv([pb.attr_ints("strides", [2])]), error=U("`strides` that is not two numbers"))
    infer("Conv stride of 0", conv([pb.attr_ints("strides", [0, 1])]), error=S("`strides` must be positive"))
    infer("Conv three pads", conv([pb.attr_ints("pads", [1, 1, 1])]), error=U("pads that are not [top, left, bottom, right]"))
    infer("Conv negative pad", conv([pb.attr_ints("pads", [1, -1, 1, 1])]), error=S("a negative pad"))
    infer("Conv group 0", conv([pb.attr_int("group", 0)]), error=S("Conv group must be positive"))
    infer("Conv int64 bias", conv(inputs=("x", "w", "b"), extra=[iw("b", [1, 2])]), error=U("Conv needs float32 input 2"))
    infer("Conv bias", conv(inputs=("x", "w", "b"), extra=[fw("b", [2])]), shapes=[[1, 2, 2, 2]])
    infer("Conv bias not a channel vector", conv(inputs=("x", "w", "b"), extra=[fw("b", [3])]),
          error=S("Conv bias is not a channel vector"))
    infer("Conv channels not matching", conv(w_dims=(2, 2, 3, 3)), error=S("Conv channels do not match weights/groups"))
    infer("Conv kernel larger than its padded input", conv([pb.attr_ints("pads", [1, 1, 0, 0])], w_dims=(2, 3, 6, 6)),
          error=S("Conv padding overflow or oversized kernel"))
    infer("Conv kernel as large as its padded input", conv([pb.attr_ints("pads", [1, 1, 1, 1])], w_dims=(2, 3, 6, 6)),
          shapes=[[1, 2, 1, 1]])
    infer("Conv on a batch of two", conv(), error=S("a spatial operator needs [1,C,H,W]"), args=(2, 3, 4, 4))

    infer("Resize doubling", resize([1, 1, 2, 2]), shapes=[[1, 3, 8, 8]])
    infer("Resize by 16", resize([1, 1, 16, 1]), shapes=[[1, 3, 64, 4]])
    for scales in ([1, 1, 1.5, 1.5], [1, 1, 17, 17], [1, 2, 2, 2], [1, 1, 0, 1], [1, 1, 2]):
        infer("Resize scales %s" % scales, resize(scales), error=U("Resize supports whole spatial scales from 1 to 16"))
    infer("Resize asymmetric with round_prefer_floor", resize([1, 1, 2, 2], [
        pb.attr_string("coordinate_transformation_mode", "asymmetric")]), error=U("this Resize coordinate/nearest mode"))
    infer("Resize asymmetric with floor", resize([1, 1, 2, 2], [
        pb.attr_string("coordinate_transformation_mode", "asymmetric"), pb.attr_string("nearest_mode", "floor")]),
        shapes=[[1, 3, 8, 8]])
    infer("Resize linear", resize([1, 1, 2, 2], [pb.attr_string("mode", "linear")]),
          error=U("Resize requires nearest constant scales"))
    infer("Resize with sizes", net([pb.node("Resize", ["x", "", "s", "z"], ["y"])], [fw("s", [4], [1, 1, 2, 2]),
                                                                                     fw("z", [4])]),
          error=U("Resize requires nearest constant scales"))
    infer("Resize exclude_outside", resize([1, 1, 2, 2], [pb.attr_int("exclude_outside", 1)]),
          error=U("Resize excludes or extrapolates outside values"))
    infer("Resize extrapolation", resize([1, 1, 2, 2], [pb.attr_float("extrapolation_value", 1.0)]),
          error=U("Resize excludes or extrapolates outside values"))
    infer("Resize with an ROI", net([pb.node("Resize", ["x", "r", "s"], ["y"])], [fw("r", [8]), fw("s", [4], [1, 1, 2, 2])]),
          error=U("Resize with an ROI"))
    infer("Resize scales not constant", net([pb.node("Resize", ["x", "", "x"], ["y"])]), error=U("Resize needs constant input 2"))

    dropout = lambda ratio: net([pb.node("Dropout", ["x"], ["y"], [pb.attr_float("ratio", ratio)])])
    infer("Dropout ratio 0", dropout(0.0), shapes=[[1, 3, 4, 4]])
    infer("Dropout ratio 1", dropout(1.0), error=S("Dropout ratio is invalid"))
    infer("Dropout ratio negative", dropout(-0.5), error=S("Dropout ratio is invalid"))

    pool = lambda attrs, dims=(1, 3, 4, 4): net([pb.node("MaxPool", ["x"], ["y"], attrs)], dims=dims)
    k2 = pb.attr_ints("kernel_shape", [2, 2])
    infer("MaxPool", pool([k2, pb.attr_ints("strides", [2, 1])]), shapes=[[1, 3, 2, 3]])
    infer("MaxPool zero pads", pool([k2, pb.attr_ints("pads", [0, 0, 0, 0])]), shapes=[[1, 3, 3, 3]])
    for name, attrs in (("without kernel_shape", []), ("ceil_mode", [k2, pb.attr_int("ceil_mode", 1)]),
                        ("storage_order", [k2, pb.attr_int("storage_order", 1)]),
                        ("dilations", [k2, pb.attr_ints("dilations", [2, 2])]),
                        ("pads", [k2, pb.attr_ints("pads", [1, 1, 1, 1])]),
                        ("auto_pad", [k2, pb.attr_string("auto_pad", "VALID")])):
        infer("MaxPool " + name, pool(attrs), error=U("this MaxPool padding, dilation or ceil mode"))
    infer("MaxPool kernel exceeds input", pool([pb.attr_ints("kernel_shape", [5, 1])]), error=S("MaxPool kernel exceeds input"))

    reshape = lambda target, attrs=(): net([pb.node("Reshape", ["x", "t"], ["y"], attrs)], [iw("t", target)])
    infer("Reshape [0, -1]", reshape([0, -1]), shapes=[[1, 48]])
    infer("Reshape [-1, -1]", reshape([-1, -1]), error=S("invalid Reshape dimension"))
    infer("Reshape [-2, 24]", reshape([-2, 24]), error=S("invalid Reshape dimension"))
    infer("Reshape [5, -1]", reshape([5, -1]), error=S("Reshape does not divide evenly"))
    infer("Reshape [7, 7]", reshape([7, 7]), error=S("Reshape changes element count"))
    infer("Reshape copying a missing dimension", reshape([1, 3, 4, 4, 0]), error=S("Reshape copies missing dimension"))
    infer("Reshape to nine dimensions", reshape([1] * 8 + [48]), error=S("Reshape rank exceeds eight"))
    infer("Reshape allowzero", reshape([0, -1], [pb.attr_int("allowzero", 1)]), error=U("Reshape allowzero"))
    infer("Reshape by a float shape", net([pb.node("Reshape", ["x", "t"], ["y"])], [fw("t", [2], [1, 48])]),
          error=U("Reshape needs a constant int64 shape"))

    flatten = lambda axis: net([pb.node("Flatten", ["x"], ["y"], [pb.attr_int("axis", axis)])])
    infer("Flatten axis 4", flatten(4), shapes=[[48, 1]])
    infer("Flatten axis -4", flatten(-4), shapes=[[1, 48]])
    infer("Flatten axis 5", flatten(5), error=S("Flatten axis is outside its rank"))
    infer("Flatten axis -5", flatten(-5), error=S("Flatten axis is outside its rank"))

    transpose = lambda perm: net([pb.node("Transpose", ["x"], ["y"], [pb.attr_ints("perm", perm)] if perm else [])],
                                 dims=(1, 2, 3))
    infer("Transpose without perm", transpose(None), shapes=[[3, 2, 1]])
    infer("Transpose perm", transpose([1, 0, 2]), shapes=[[2, 1, 3]])
    infer("Transpose perm out of range", transpose([0, 1, 3]), error=S("bad permutation axis"))
    infer("Transpose negative perm", transpose([0, -1, 2]), error=S("negative permutation"))
    infer("Transpose repeated perm", transpose([0, 1, 1]), error=S("repeated permutation axis"))
    infer("Transpose short perm", transpose([0, 1]), error=S("Transpose rank mismatch"))

    bn = lambda variance, attrs=(), channels=3, scale=None: net(
        [pb.node("BatchNormalization", ["x", "s", "b", "m", "v"], ["y"], attrs)],
        [fw("s", [channels], scale), fw("b", [channels]), fw("m", [channels]), fw("v", [channels], variance)])
    infer("BatchNormalization", bn([1, 2, 3]), shapes=[[1, 3, 4, 4]])
    infer("BatchNormalization negative variance", bn([1, -2, 3]), error=S("BatchNormalization has negative variance"))
    infer("BatchNormalization zero variance, epsilon 0", bn([1, 0, 3], [pb.attr_float("epsilon", 0.0)]),
          error=S("BatchNormalization epsilon must be positive"))
    infer("BatchNormalization coefficients overflow", bn([1, 0, 3], scale=[1, 3e38, 1]),
          error=S("BatchNormalization coefficients overflow"))
    infer("BatchNormalization in training", bn([1, 2, 3], [pb.attr_int("training_mode", 1)]),
          error=U("training BatchNormalization"))
    infer("BatchNormalization of 2 channels", bn([1, 2], channels=2), error=S("BatchNormalization parameters must be channel vectors"))

    infer("Gemm inner dimensions differ", net([pb.node("Gemm", ["x", "b"], ["y"])], [fw("b", [3, 2])], dims=(3, 4)),
          error=S("Gemm inner dimensions differ"))
    infer("Gemm transposed", net([pb.node("Gemm", ["x", "b", "c"], ["y"], [pb.attr_int("transA", 1), pb.attr_int("transB", 1)])],
                                 [fw("b", [5, 3]), fw("c", [5])], dims=(3, 4)), shapes=[[4, 5]])
    infer("Gemm bias enlarging", net([pb.node("Gemm", ["x", "b", "c"], ["y"])], [fw("b", [4, 2]), fw("c", [2, 3, 2])],
                                     dims=(3, 4)), error=S("Gemm bias would enlarge the output"))
    infer("Gemm by a rank-3 B", net([pb.node("Gemm", ["x", "b"], ["y"])], [fw("b", [4, 2, 1])], dims=(3, 4)),
          error=S("Gemm needs matrix B"))
    infer("BatchNormalization of a vector", bn([1, 2, 3]), args=(3,), error=S("BatchNormalization rank must be at least two"))
    infer("Gemm on a vector", net([pb.node("Gemm", ["x", "b"], ["y"])], [fw("b", [4, 2])], dims=(4,)),
          error=S("Gemm needs matrix A"))
    infer("PRelu slope enlarging", net([pb.node("PRelu", ["x", "s"], ["y"])], [fw("s", [2, 3, 1, 1])]),
          error=S("PRelu slope would enlarge its input"))
    infer("Add broadcast", net([pb.node("Add", ["x", "w"], ["y"])], [fw("w", [3, 1, 1])]), shapes=[[1, 3, 4, 4]])
    infer("Add incompatible", net([pb.node("Add", ["x", "w"], ["y"])], [fw("w", [2, 1])]),
          error=S("incompatible broadcast shapes"))
    infer("Sub enlarging by broadcast", net([pb.node("Sub", ["x", "w"], ["y"])], [fw("w", [2, 1, 1, 1, 1])]),
          shapes=[[2, 1, 3, 4, 4]])
    infer("GlobalAveragePool", net([pb.node("GlobalAveragePool", ["x"], ["y"])]), shapes=[[1, 3, 1, 1]])
    infer("input shape with a zero", net([pb.node("Relu", ["x"], ["y"])]), args=(1, 0, 4),
          error=S("a tensor has a zero dimension or excessive rank"))
    infer("input shape of rank 9", net([pb.node("Relu", ["x"], ["y"])]), args=[1] * 9,
          error=S("a tensor has a zero dimension or excessive rank"))
    infer("input shape over 64 Mi elements", net([pb.node("Relu", ["x"], ["y"])]), args=(1, 1, 8193, 8192),
          error=S("a tensor exceeds the element limit"))

    # The working-set estimate, in float32 elements: at most 2^27.
    big = (1, 1, 8192, 8192)  # 2^26
    infer("estimate exactly at 512 MiB", net([pb.node("Identity", ["x"], ["y"])], dims=big), shapes=[list(big)])
    infer("estimate one element over 512 MiB", net([pb.node("Add", ["x", "w"], ["y"])], [fw("w", [1])], dims=big),
          error=S("tensors and scratch exceed the 512 MiB working limit"))
    half = (1, 1, 4096, 8192)  # 2^25
    infer("input released after its last reader", net([pb.node("Relu", ["x"], ["a"]), pb.node("Relu", ["a"], ["b"]),
                                                        pb.node("Relu", ["b"], ["y"])], dims=big), shapes=[list(big)])
    infer("input read again stays counted", net([pb.node("Relu", ["x"], ["a"]), pb.node("Relu", ["a"], ["b"]),
                                                  pb.node("Add", ["b", "x"], ["y"])], dims=big),
          error=S("tensors and scratch exceed the 512 MiB working limit"))
    infer("graph outputs are never released", net([pb.node("Relu", ["x"], ["a"]), pb.node("Relu", ["a"], ["b"]),
                                                    pb.node("Relu", ["b"], ["y"])], dims=half, outputs=("y", "a")),
          shapes=[list(half), list(half)])
    # Column buffer: 3 x 3 x 3 x 256 per output chunk; 1024 input channels of 8 x 8 kernels
    # need 1024 * 64 * 256 = 2^24 (fine), 4096 * 64 * 256 = 2^26 (fine), 4097 * ... over.
    infer("convolution scratch at the limit", net([pb.node("Conv", ["x", "w"], ["y"])], [pb.tensor("w", [1, 4096, 8, 8], raw=b"\0" * 4 * 4096 * 64)],
                                                  dims=(1, 4096, 23, 23)), shapes=[[1, 1, 16, 16]])
    infer("convolution scratch over the limit", net([pb.node("Conv", ["x", "w"], ["y"])], [pb.tensor("w", [1, 4097, 8, 8], raw=b"\0" * 4 * 4097 * 64)],
                                                    dims=(1, 4097, 23, 23)), error=S("convolution scratch exceeds the limit"))
