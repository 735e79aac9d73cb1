"""Hand-made files for the walker, the probe and the graph loader."""

import struct

import pbwire as pb
from cases import NOT_ONNX, simple

MIB = 1 << 20
MODEL_LIMIT = 512 * MIB
ELEMENT_LIMIT = 1 << 26


def x_info(dims=(1, 3, 4, 4)):
    return {"name": "x", "elem_type": 1, "dims": list(dims)}


def with_graph_field(field_bytes, base=None):
    """The simple model with extra bytes appended inside its GraphProto."""
    g = pb.graph([pb.node("Relu", ["x"], ["y"])], [], [pb.value_info("x", (1, 3, 4, 4))], [pb.value_info("y")])
    return pb.model(g + field_bytes)


def sparse_model(rows, name, total, mode, **expect):
    """A valid model padded to `total` bytes by a doc_string whose payload is a hole."""
    head = simple()
    tail_key = pb.key(6, 2)
    length = total - len(head) - len(tail_key)
    length -= len(pb.varint(length))
    prefix = head + tail_key + pb.varint(length)
    assert len(prefix) + length == total
    with open(rows.path(name), "wb") as f:
        f.write(prefix)
        f.truncate(total)
    rows.add(name, None, mode, **expect)


def weights_model(rows, name, counts, mode, more=b"", **expect):
    """Float weights of the given element counts as raw data holes (zeros), written sparse;
    `more`: further GraphProto fields after them."""
    path = rows.path(name)
    nodes = [pb.node("Relu", ["x"], ["y"])]
    head = pb.varint_field(1, 8) + pb.opset(13)
    graph_parts = []
    for k, n in enumerate(counts):
        t_head = pb.varint_field(1, n) + pb.varint_field(2, 1) + pb.field(8, "w%d" % k) + pb.key(9, 2) + pb.varint(4 * n)
        t_len = len(t_head) + 4 * n
        graph_parts.append((pb.key(5, 2) + pb.varint(t_len) + t_head, 4 * n))
    rest = more + b"".join(pb.field(1, n) for n in nodes) + pb.field(11, pb.value_info("x", (1, 3, 4, 4))) + \
        pb.field(12, pb.value_info("y"))
    g_len = sum(len(h) + n for h, n in graph_parts) + len(rest)
    with open(path, "wb") as f:
        f.write(head + pb.key(7, 2) + pb.varint(g_len))
        for h, n in graph_parts:
            f.write(h)
            f.seek(n, 1)
        f.write(rest)
    rows.add(name, None, mode, **expect)


def reader_cases(rows):
    add = rows.add
    err = lambda text: NOT_ONNX + text

    # The probe.
    add("empty file", b"", "probe", error=err("the file is empty"))
    sparse_model(rows, "exactly 512 MiB", MODEL_LIMIT, "probe", has={"inputs": [x_info()]}, max_bytes_read=64 * 1024)
    sparse_model(rows, "512 MiB and one byte", MODEL_LIMIT + 1, "probe", error=err("the model exceeds 512 MiB"))
    sparse_model(rows, "load at 512 MiB and one byte", MODEL_LIMIT + 1, "summary", error=err("the model exceeds 512 MiB"))
    weights_model(rows, "probe steps over 64 MiB of weights", [8 * MIB, 8 * MIB], "probe",
                  has={"inputs": [x_info()]}, max_bytes_read=64 * 1024)

    g = pb.graph([pb.node("Add", ["a", "w"], ["y"])], [pb.tensor("w", [1], floats=[1.0])],
                 [pb.value_info("w", (1,)), pb.value_info("a", (2,)), pb.value_info("c", (3,))], [pb.value_info("y")])
    add("initializers among the inputs", pb.model(g), "probe",
        has={"inputs": [{"name": "a", "elem_type": 1, "dims": [2]}, {"name": "c", "elem_type": 1, "dims": [3]}]})
    g = pb.graph([pb.node("Relu", ["w"], ["y"])], [pb.tensor("w", [1], floats=[1.0])], [pb.value_info("w", (1,))],
                 [pb.value_info("y")])
    add("only input an initializer", pb.model(g), "probe", error=err("the graph has no inputs or no outputs"))

    base = simple()[:-len(pb.opset(13))]
    add("opsets 11 then 13", base + pb.opset(11) + pb.opset(13, ""), "probe", has={"opset": 13})
    add("another domain alone", base + pb.opset(5, "com.example"), "probe", has={"opset": None})
    add("ai.onnx without version", base + pb.opset(None, "ai.onnx"), "probe", has={"opset": None})
    add("ai.onnx with version", base + pb.opset(12, "ai.onnx") + pb.opset(3, "x.y"), "probe", has={"opset": 12})

    def dims_case(name, dim_bytes, expected):
        vi = pb.field(1, "x") + pb.field(2, pb.field(1, pb.varint_field(1, 1) + pb.field(2, dim_bytes)))
        g = pb.graph([pb.node("Relu", ["x"], ["y"])], [], [], [pb.value_info("y")]) + pb.field(11, vi)
        add(name, pb.model(g), "probe", has={"inputs": [{"name": "x", "elem_type": 1, "dims": expected}]})

    dims_case("symbolic dims", pb.dim_param("N") + pb.field(1, b"") + pb.dim_value(3),
              [{"param": "N"}, {"param": ""}, 3])
    dims_case("dim value then param", pb.field(1, pb.varint_field(1, 7) + pb.field(2, "H")), [{"param": "H"}])
    dims_case("dim param then value", pb.field(1, pb.field(2, "H") + pb.varint_field(1, 7)), [7])
    dims_case("dim denotation skipped", pb.field(1, pb.field(3, "DATA_BATCH") + pb.varint_field(1, 2)), [2])
    dims_case("16 dims", b"".join(pb.dim_value(1) for _ in range(16)), [1] * 16)
    add("17 dims", simple(dims=[1] * 17), "probe", error=err("too many dimensions"))
    add("a shape replaces an earlier one", pb.model(pb.graph(
        [pb.node("Relu", ["x"], ["y"])], [], [], [pb.value_info("y")]) + pb.field(11, pb.field(1, "x") + pb.field(
            2, pb.field(1, pb.varint_field(1, 1) + pb.field(2, pb.dim_value(5)) + pb.field(2, pb.dim_value(6)))))),
        "probe", has={"inputs": [{"name": "x", "elem_type": 1, "dims": [6]}]})
    add("elem_type of 2^32", simple(x_info=pb.value_info("x", (1, 3, 4, 4), elem_type=1 << 32)), "probe",
        has={"inputs": [{"name": "x", "elem_type": 0, "dims": [1, 3, 4, 4]}]})
    add("sequence type has no dims", pb.model(pb.graph([pb.node("Relu", ["x"], ["y"])], [], [], [pb.value_info("y")]) +
                                              pb.field(11, pb.field(1, "x") + pb.field(2, pb.field(4, b"")))),
        "probe", has={"inputs": [{"name": "x", "elem_type": 0, "dims": []}]})

    good = simple()
    add("field number 0", pb.varint_field(0, 1) + good, "probe", error=err("invalid field number"))
    add("field number 2^29", pb.varint(1 << 32) + pb.varint(0) + good, "probe", error=err("invalid field number"))
    add("key of 2^35", pb.varint(1 << 35) + pb.varint(0) + good, "probe", error=err("field number too large"))
    add("ten-byte varint ending in 2", pb.key(1, 0) + b"\xff" * 9 + b"\x02" + good, "probe",
        error=err("number overflows 64 bits"))
    add("ten-byte varint ending in 1", pb.key(1, 0) + b"\xff" * 9 + b"\x01" + good, "probe", has={"opset": 13})
    add("eleven-byte varint", pb.key(1, 0) + b"\xff" * 10 + b"\x01" + good, "probe", error=err("number overflows 64 bits"))
    add("varint cut by the end", good + pb.key(1, 0) + b"\xff", "probe", error=err("file ends inside a field"))
    inner = pb.node("Relu", ["x"], ["y"])
    past = pb.key(1, 2) + pb.varint(len(inner) + 1) + inner  # one byte past the node's graph
    g = past + pb.field(11, pb.value_info("x", (1,)))
    add("field one byte past its parent", pb.varint_field(1, 8) + pb.key(7, 2) + pb.varint(len(past)) + g, "probe",
        error=err("field runs past its message"))
    add("field past the file", good + pb.key(6, 2) + pb.varint(100) + b"abc", "probe",
        error=err("field runs past its message"))
    add("fixed64 past the file", good + pb.key(6, 1) + b"\x01\x02\x03", "probe", error=err("field runs past its message"))
    add("fixed32 past the file", good + pb.key(6, 5) + b"\x01", "probe", error=err("field runs past its message"))
    add("fixed fields stepped over", pb.fixed64_field(6, 1) + pb.fixed32_field(6, 2) + good, "probe", has={"opset": 13})
    add("group field", pb.key(6, 3) + good, "probe", error=err("unsupported field type"))
    add("wire type 7", pb.key(6, 7) + good, "probe", error=err("unsupported field type"))
    add("length overflow", good + pb.key(6, 2) + pb.varint((1 << 64) - 2), "probe", error=err("offset overflow"))
    add("producer of 4096 bytes", pb.field(2, "p" * 4096) + good, "probe", has={"producer": "p" * 4096})
    add("producer of 4097 bytes", pb.field(2, "p" * 4097) + good, "probe", error=err("a string exceeds 4096 bytes"))
    add("later producer wins", pb.field(2, "first") + pb.field(2, "second") + good, "probe", has={"producer": "second"})
    add("producer not UTF-8", pb.field(2, b"\xc3\x28") + good, "probe", error=err("a string is not UTF-8"))
    long_name = "n" * 4097
    add("input name of 4097 bytes", simple(x_info=pb.value_info(long_name)), "probe",
        error=err("a string exceeds 4096 bytes"))
    add("output name of 4097 bytes", simple(y_info=pb.value_info(long_name)), "probe",
        error=err("a string exceeds 4096 bytes"))
    g = pb.graph([pb.node("Relu", ["x"], ["y"])], [], [pb.value_info("x", (1,))], [pb.value_info("y")])
    g2 = pb.graph([pb.node("Relu", ["u"], ["v"])], [], [pb.value_info("u", (2,))], [pb.value_info("v")])
    two = pb.model(g) + pb.field(7, g2)
    add("two graphs probed", two, "probe",
        has={"inputs": [x_info((1,)), {"name": "u", "elem_type": 1, "dims": [2]}], "outputs": [
            {"name": "y", "elem_type": 1, "dims": []}, {"name": "v", "elem_type": 1, "dims": []}]})
    add("two graphs loaded", two, "summary", error=err("the model contains multiple graphs"))
    add("no graph", pb.model(None), "probe", error=err("no graph"))
    add("64 outputs", simple(outputs=["o%d" % k for k in range(64)]), "probe", has={"opset": 13})
    add("65 outputs", simple(outputs=["o%d" % k for k in range(65)]), "probe", error=err("too many outputs"))
    many = [pb.value_info("i%d" % k, (1,)) for k in range(64)]
    add("65 inputs", simple(extra_inputs=many), "probe", error=err("too many inputs"))
    add("64 inputs", simple(extra_inputs=many[:63]), "probe", has={"opset": 13})
    fields = pb.varint_field(1, 0) * 5_000_001
    add("5,000,001 fields", good + fields, "probe", error=err("too many fields"))

    load_cases(rows, err)


def load_cases(rows, err):
    add = rows.add
    for version, ok in ((9, False), (10, True), (17, True), (18, False), (None, False)):
        expect = {"has": {"nodes": 1}} if ok else {"error": err("only ONNX default-domain opsets 10 through 17 are supported")}
        add("opset %s" % version, simple(version=version), "summary", **expect)
    add("zero declared dim", simple(dims=(1, 3, 0, 112)), "summary", error=err("a declared input/output has a zero dimension"))
    add("zero output dim", simple(out_dims=(0,)), "summary", error=err("a declared input/output has a zero dimension"))
    add("symbolic batch", simple(dims=("N", 3, 112, 112)), "summary",
        has={"inputs": [{"name": "x", "dims": [0, 3, 112, 112]}]})
    add("no shape", simple(dims=None), "summary", has={"inputs": [{"name": "x", "dims": []}]})
    add("int64 input", simple(x_info=pb.value_info("x", (1, 3, 4, 4), elem_type=7)),
        "summary", error=err("model inputs and outputs must be float32"))
    g = pb.graph([], [pb.tensor("w", [1], floats=[1.0])], [pb.value_info("x", (1,))], [pb.value_info("y")])
    add("no node", pb.model(g), "summary", error=err("no graph"))
    g = pb.graph([pb.node("Relu", ["w"], ["y"])], [pb.tensor("w", [1], floats=[1.0])],
                 [pb.value_info("x", (1,)), pb.value_info("w", (1,))], [pb.value_info("y")])
    add("inputs listing initializers", pb.model(g), "summary", has={"inputs": [{"name": "x", "dims": [1]}]})
    add("node in ai.onnx", simple(nodes=[pb.node("Relu", ["x"], ["y"], domain="ai.onnx")]), "summary", has={"nodes": 1})
    add("node in another domain", simple(nodes=[pb.node("Relu", ["x"], ["y"], domain="com.x")]), "summary",
        error=err("custom operator domains are unsupported"))
    add("later op_type wins", simple(nodes=[pb.node("Relu", ["x"], ["y"]) + pb.field(4, "Sigmoid")]), "load",
        has={"nodes": [{"op_type": "Sigmoid", "inputs": ["x"], "outputs": ["y"], "attrs": {}}]})

    def attrs_row(name, attrs, expected=None, error=None):
        data = simple(nodes=[pb.node("Relu", ["x"], ["y"], attrs)])
        if error:
            add(name, data, "load", error=err(error))
        else:
            add(name, data, "load", has={"nodes": [{"op_type": "Relu", "inputs": ["x"], "outputs": ["y"], "attrs": expected}]})

    attrs_row("float in the wrong wire form", [pb.attribute("f", 1, pb.varint_field(2, 5))], {"f": {"float": 0}})
    attrs_row("attribute kinds", [pb.attr_float("f", 1.5), pb.attr_int("i", -3), pb.attr_string("s", "é"),
                                  pb.attr_floats("fs", [0.5, 2.0]), pb.attr_ints("is", [1, -1]),
                                  pb.attribute("ss", 8, pb.field(9, "a")), pb.attribute("t", 4, pb.field(5, b"")),
                                  pb.attribute("none", 0, b"")],
              {"f": {"float": 1.5}, "i": {"int": -3}, "s": {"string": "é"}, "fs": {"floats": [0.5, 2]},
               "is": {"ints": [1, -1]}, "ss": {"other": None}, "t": {"other": None}, "none": {"other": None}})
    attrs_row("unpacked lists append", [pb.attribute("is", 7, pb.varint_field(8, 4) + pb.field(8, pb.packed([5, 6])) +
                                                     pb.varint_field(8, 7)),
                                        pb.attribute("fs", 6, pb.float_field(7, 1.0) + pb.field(7, struct.pack("<f", 2.0)))],
              {"is": {"ints": [4, 5, 6, 7]}, "fs": {"floats": [1, 2]}})
    attrs_row("later scalar wins", [pb.attribute("i", 2, pb.varint_field(3, 1) + pb.varint_field(3, 2))], {"i": {"int": 2}})
    attrs_row("attribute without a name", [pb.attribute("", 2, pb.varint_field(3, 1))],
              error="an attribute name is empty or repeated")
    attrs_row("two attributes named axis", [pb.attr_int("axis", 1), pb.attr_int("axis", 2)],
              error="an attribute name is empty or repeated")
    attrs_row("packed floats over 4,000,000 bytes", [pb.attribute("fs", 6, pb.field(7, b"\0" * 4_000_004))],
              error="a field is larger than allowed")
    attrs_row("packed floats of 6 bytes", [pb.attribute("fs", 6, pb.field(7, b"\0" * 6))],
              error="an attribute float list is invalid or too long")
    attrs_row("1,000,001 packed floats", [pb.attribute("fs", 6, pb.field(7, b"\0" * 4_000_000) + pb.float_field(7, 1.0))],
              error="an attribute float list is too long")
    attrs_row("1,000,001 unpacked ints", [pb.attribute("is", 7, pb.varint_field(8, 1) * 1_000_001)],
              error="a list is too long")
    attrs_row("1,000,001 packed ints", [pb.attribute("is", 7, pb.field(8, pb.packed([1] * 1_000_001)))],
              error="a list is too long")
    attrs_row("packed number past its field", [pb.attribute("is", 7, pb.field(8, b"\x01\x80") + pb.varint_field(3, 1))],
              error="a packed number runs past its field")
    attrs_row("attribute string not UTF-8", [pb.attribute("s", 3, pb.field(4, b"\xff"))], error="a string is not UTF-8")
    add("65 node inputs", simple(nodes=[pb.node("Add", ["x"] * 65, ["y"])]), "summary", error=err("a node is too large"))
    add("64 node inputs", simple(nodes=[pb.node("Add", ["x"] * 64, ["y"])]), "summary", has={"nodes": 1})
    add("65 node outputs", simple(nodes=[pb.node("Relu", ["x"], ["y"] * 65)]), "summary", error=err("a node is too large"))
    add("65 attributes", simple(nodes=[pb.node("Relu", ["x"], ["y"], [pb.attr_int("a%d" % k, k) for k in range(65)])]),
        "summary", error=err("a node is too large"))

    def weight_row(name, tensor_bytes, error=None, has=None, mode="summary"):
        g = pb.graph([pb.node("Relu", ["x"], ["y"])], [], [pb.value_info("x", (1,))], [pb.value_info("y")])
        data = pb.model(g + pb.field(5, tensor_bytes))
        add(name, data, mode, error=err(error) if error else None, has=has)

    raw6 = struct.pack("<6f", *range(6))
    weight_row("raw and typed floats", pb.tensor("w", [2], raw=struct.pack("<2f", 1, 2)) + pb.float_field(4, 1.0),
               "ambiguous raw and typed weights")
    weight_row("int32 weight", pb.tensor("w", [1], ints=[1], data_type=6), "only float32 and int64 initializers are supported")
    weight_row("20 raw bytes for [2, 3]", pb.tensor("w", [2, 3], raw=raw6[:20]), "float weight bytes disagree with shape")
    weight_row("raw floats", pb.tensor("w", [2, 3], raw=raw6), has={"weights": {"w": {"dims": [2, 3], "count": 6}}})
    weight_row("raw int64", pb.tensor("w", [2], raw=struct.pack("<2q", -1, 5), data_type=7), mode="load",
               has={"weights": {"w": {"dims": [2], "i64": [-1, 5]}}})
    weight_row("12 raw bytes for int64 [2]", pb.tensor("w", [2], raw=b"\0" * 12, data_type=7),
               "integer weight bytes disagree with shape")
    weight_row("typed floats short", pb.tensor("w", [3], floats=[1.0, 2.0]), "a weight tensor's size disagrees with its shape")
    weight_row("typed ints short", pb.tensor("w", [3], ints=[1, 2], data_type=7),
               "a weight tensor's size disagrees with its shape")
    weight_row("unpacked float_data", pb.varint_field(1, 2) + pb.varint_field(2, 1) + pb.float_field(4, 0.5) +
               pb.float_field(4, -1.0) + pb.field(8, "w"), mode="load", has={"weights": {"w": {"dims": [2], "f32": [0.5, -1]}}})
    weight_row("unpacked int64_data and packed dims", pb.field(1, pb.packed([1, 2])) + pb.varint_field(2, 7) +
               pb.varint_field(7, 3) + pb.varint_field(7, (1 << 64) - 4) + pb.field(8, "w"), mode="load",
               has={"weights": {"w": {"dims": [1, 2], "i64": [3, -4]}}})
    weight_row("scalar weight", pb.tensor("w", [], floats=[4.0]), mode="load", has={"weights": {"w": {"dims": [], "f32": [4]}}})
    weight_row("9 dims", pb.tensor("w", [1] * 9, floats=[1.0]), "a tensor has too many dimensions")
    weight_row("dims overflow", pb.tensor("w", [1 << 32, 1 << 32], floats=[1.0]), "a tensor is too large")
    weight_row("a -1 dim", pb.tensor("w", [(1 << 64) - 1], floats=[1.0]), "the weights are too large")
    weight_row("one element over the budget", pb.tensor("w", [ELEMENT_LIMIT + 1], raw=b""), "the weights are too large")
    weight_row("two raw_data fields", pb.tensor("w", [1], raw=b"\0" * 4) + pb.field(9, b"\0" * 4),
               "repeated or excessive raw weights")
    weight_row("empty weight name", pb.tensor("", [1], floats=[1.0]), "a weight name is empty")
    weight_row("external data", pb.tensor("w", [1], floats=[1.0]) + pb.field(13, pb.field(1, "location")),
               "external tensor data is unsupported")
    weight_row("data_location external", pb.tensor("w", [1], floats=[1.0]) + pb.varint_field(14, 1),
               "external tensor data is unsupported")
    weight_row("data_location default", pb.tensor("w", [1], floats=[1.0]) + pb.varint_field(14, 0), has={"nodes": 1})
    weight_row("packed floats of 7 bytes", pb.varint_field(1, 1) + pb.varint_field(2, 1) + pb.field(4, b"\0" * 7) +
               pb.field(8, "w"), "invalid or excessive packed float weights")
    weight_row("packed dims past their field", pb.field(1, b"\x81") + pb.varint_field(2, 1), "a packed number runs past its field")
    g = pb.graph([pb.node("Relu", ["x"], ["y"])], [pb.tensor("w", [1], floats=[1.0]), pb.tensor("w", [1], floats=[2.0])],
                 [pb.value_info("x", (1,))], [pb.value_info("y")])
    add("a weight defined twice", pb.model(g), "summary", error=err("a weight is defined twice"))
    g = pb.graph([pb.node("Relu", ["x"], ["y"])], [], [pb.value_info("x", (1,))], [pb.value_info("y")]) + pb.field(15, b"")
    add("sparse initializer", pb.model(g), "summary", error=err("sparse initializers are unsupported"))
    node = pb.field(1, pb.node("Relu", ["x"], ["x"]))
    g = node * 20_001 + pb.field(11, pb.value_info("x", (1,))) + pb.field(12, pb.value_info("x"))
    add("20,001 nodes", pb.model(g), "summary", error=err("too many nodes"))
    g = node * 20_000 + pb.field(11, pb.value_info("x", (1,))) + pb.field(12, pb.value_info("x"))
    add("20,000 nodes", pb.model(g), "summary", has={"nodes": 20_000})
    tensors = b"".join(pb.field(5, pb.tensor("w%d" % k, [1], floats=[1.0])) for k in range(20_001))
    g = pb.graph([pb.node("Relu", ["x"], ["y"])], [], [pb.value_info("x", (1,))], [pb.value_info("y")]) + tensors
    add("20,001 weights", pb.model(g), "summary", error=err("too many weight tensors"))
    weights_model(rows, "weights of exactly 2^26 elements", [ELEMENT_LIMIT - 1000, 1000], "summary", has={"nodes": 1})
    weights_model(rows, "weights of 2^26 + 1 elements", [ELEMENT_LIMIT - 1000, 1001], "summary",
                  error=err("the weights are too large"))
    # Two elements of the budget left for a last weight.
    nearly = [ELEMENT_LIMIT - 2]
    last = lambda body: pb.field(5, pb.varint_field(1, 3) + body + pb.field(8, "last"))
    weights_model(rows, "unpacked floats past the budget", nearly, "summary",
                  more=last(pb.varint_field(2, 1) + pb.float_field(4, 1.0) * 3), error=err("too many float weights"))
    weights_model(rows, "unpacked integers past the budget", nearly, "summary",
                  more=last(pb.varint_field(2, 7) + pb.varint_field(7, 1) * 3), error=err("too many integer weights"))
    weights_model(rows, "packed floats past the budget", nearly, "summary",
                  more=last(pb.varint_field(2, 1) + pb.field(4, b"\0" * 17)), error=err("a field is larger than allowed"))
    weights_model(rows, "raw data past the budget", nearly, "summary",
                  more=last(pb.varint_field(2, 1) + pb.field(9, b"\0" * 17)), error=err("repeated or excessive raw weights"))
    weights_model(rows, "raw data filling the budget", nearly, "summary",
                  more=pb.field(5, pb.varint_field(1, 2) + pb.varint_field(2, 1) + pb.field(8, "last") +
                                pb.field(9, b"\0" * 8)), has={"nodes": 1})
    # Inputs before the weights they name: the loader counts them as declared.
    names = ["w%d" % k for k in range(20_000)]
    inputs = b"".join(pb.field(11, pb.value_info(n, (1,))) for n in names)
    tensors = b"".join(pb.field(5, pb.tensor(n, [1], floats=[1.0])) for n in names)
    g = pb.field(1, pb.node("Relu", ["x"], ["y"])) + pb.field(11, pb.value_info("x", (1,))) + inputs + tensors + \
        pb.field(12, pb.value_info("y"))
    add("20,001 declared inputs", pb.model(g), "summary", error=err("too many graph inputs"))
    attribute_flood(rows)


def attribute_flood(rows):
    """Attribute lists over their shared budget: 17 lists of a million packed ten-byte varints
    in one node, written piece by piece."""
    values = (b"\xff" * 9 + b"\x01") * 1_000_000  # each -1
    attr = lambda k: pb.field(5, pb.attribute("a%d" % k, 7, pb.field(8, values)))
    body = pb.field(1, "x") + pb.field(2, "y") + pb.field(4, "Relu")
    node_len = len(body) + sum(len(attr(k)) for k in range(17))
    node_head = pb.key(1, 2) + pb.varint(node_len)
    rest = pb.field(11, pb.value_info("x", (1,))) + pb.field(12, pb.value_info("y"))
    graph_len = len(node_head) + node_len + len(rest)
    with open(rows.path("attribute flood"), "wb") as f:
        f.write(pb.varint_field(1, 8) + pb.opset(13) + pb.key(7, 2) + pb.varint(graph_len) + node_head + body)
        for k in range(17):
            f.write(attr(k))
        f.write(rest)
    rows.add("attribute flood", None, "summary", error=NOT_ONNX + "attribute lists are too large")
