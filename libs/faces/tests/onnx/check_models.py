"""Checks what our reader makes of every model in a folder against the ONNX package.

Usage: check_models.py DUMP_TOOL FOLDER. For each FOLDER/*.onnx: the probe against onnx.load
(opset, producer, inputs without initializers, outputs with element types and dims), the
loaded graph (nodes, attributes, weights through numpy_helper.to_array); when the model
loads and passes our checks, our inferred shapes against onnx.shape_inference.infer_shapes.
Models named in FOLDER/NAME.infer must pass our checks. Prints one line per model and a
line "MISMATCH ..." per difference; exits 1 on any."""

import glob
import json
import math
import os
import subprocess
import sys

import numpy as np
import onnx
from onnx import AttributeProto, numpy_helper

failures = []


def fail(model, what):
    failures.append("MISMATCH %s: %s" % (os.path.basename(model), what))


def dump(tool, mode, model):
    out = subprocess.run([tool, mode, model], check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def dims_of(value_info):
    t = value_info.type
    if t.WhichOneof("value") != "tensor_type" or not t.tensor_type.HasField("shape"):
        return []
    out = []
    for d in t.tensor_type.shape.dim:
        kind = d.WhichOneof("value")
        out.append(d.dim_value if kind == "dim_value" else {"param": d.dim_param if kind == "dim_param" else ""})
    return out


def elem_of(value_info):
    t = value_info.type
    return t.tensor_type.elem_type if t.WhichOneof("value") == "tensor_type" else 0


def expected_probe(m):
    opset = None
    for o in m.opset_import:
        if o.domain in ("", "ai.onnx") and o.HasField("version"):
            opset = o.version
    initializers = {t.name for t in m.graph.initializer}
    info = lambda v: {"name": v.name, "elem_type": elem_of(v), "dims": dims_of(v)}
    return {"opset": opset, "producer": m.producer_name,
            "inputs": [info(v) for v in m.graph.input if v.name not in initializers],
            "outputs": [info(v) for v in m.graph.output]}


def number(v):
    return float(v)  # "nan", "inf" and "-inf" come as texts


def same_floats(ours, theirs):
    a = np.array([number(v) for v in ours], dtype=np.float32)
    b = np.asarray(theirs, dtype=np.float32).reshape(-1)
    return a.shape == b.shape and bool(np.all((a == b) | (np.isnan(a) & np.isnan(b))))


def expected_attr(a):
    if a.type == AttributeProto.FLOAT:
        return ("float", a.f)
    if a.type == AttributeProto.INT:
        return ("int", a.i)
    if a.type == AttributeProto.STRING:
        return ("string", a.s.decode())
    if a.type == AttributeProto.FLOATS:
        return ("floats", list(a.floats))
    if a.type == AttributeProto.INTS:
        return ("ints", list(a.ints))
    return ("other", None)


def check_graph(model, m, ours):
    g = m.graph
    if len(ours["nodes"]) != len(g.node):
        return fail(model, "node count %d, onnx %d" % (len(ours["nodes"]), len(g.node)))
    for k, (o, n) in enumerate(zip(ours["nodes"], g.node)):
        if o["op_type"] != n.op_type or o["inputs"] != list(n.input) or o["outputs"] != list(n.output):
            fail(model, "node %d: %s vs %s" % (k, o, n))
        if sorted(o["attrs"]) != sorted(a.name for a in n.attribute):
            fail(model, "node %d attribute names %s" % (k, sorted(o["attrs"])))
        for a in n.attribute:
            kind, value = expected_attr(a)
            got = o["attrs"].get(a.name, {})
            if kind not in got:
                fail(model, "node %d attribute %s: %s, onnx %s" % (k, a.name, got, kind))
            elif kind == "float":
                if not same_floats([got[kind]], [value]):
                    fail(model, "node %d attribute %s: %s vs %s" % (k, a.name, got, value))
            elif kind == "floats":
                if not same_floats(got[kind], value):
                    fail(model, "node %d attribute %s: %s vs %s" % (k, a.name, got, value))
            elif got[kind] != value:
                fail(model, "node %d attribute %s: %s vs %s" % (k, a.name, got, value))
    weights = {t.name: t for t in g.initializer}
    if sorted(ours["weights"]) != sorted(weights):
        fail(model, "weight names %s vs %s" % (sorted(ours["weights"]), sorted(weights)))
    for name, t in weights.items():
        w = ours["weights"].get(name)
        if w is None:
            continue
        array = numpy_helper.to_array(t)
        if w["dims"] != list(t.dims):
            fail(model, "weight %s dims %s vs %s" % (name, w["dims"], list(t.dims)))
        if array.dtype == np.float32:
            if "f32" not in w or not same_floats(w["f32"], array):
                fail(model, "weight %s float values differ" % name)
        elif "i64" not in w or w["i64"] != array.reshape(-1).astype(np.int64).tolist():
            fail(model, "weight %s integer values differ" % name)
    expected_inputs = [{"name": v.name, "dims": [d if isinstance(d, int) else 0 for d in dims_of(v)]}
                       for v in g.input if v.name not in weights]
    if ours["inputs"] != expected_inputs:
        fail(model, "inputs %s vs %s" % (ours["inputs"], expected_inputs))
    if ours["outputs"] != [v.name for v in g.output]:
        fail(model, "outputs %s" % ours["outputs"])


def check_shapes(model, m, ours):
    inferred = onnx.shape_inference.infer_shapes(m, strict_mode=True)
    known = {}
    for v in list(inferred.graph.value_info) + list(inferred.graph.output) + list(inferred.graph.input):
        dims = dims_of(v)
        if dims and all(isinstance(d, int) and d > 0 for d in dims):
            known[v.name] = dims
    compared = 0
    for node, shape in zip(m.graph.node, ours["nodes"]):
        theirs = known.get(node.output[0])
        if theirs is not None:
            compared += 1
            if theirs != shape:
                fail(model, "%s output %s: ours %s, onnx %s" % (node.op_type, node.output[0], shape, theirs))
    for name, shape in zip([v.name for v in m.graph.output], ours["outputs"]):
        if name in known and known[name] != shape:
            fail(model, "graph output %s: ours %s, onnx %s" % (name, shape, known[name]))
    if compared == 0:
        fail(model, "onnx inferred no node shape to compare")
    return compared


def main(tool, folder):
    models = sorted(glob.glob(os.path.join(folder, "*.onnx")))
    if not models:
        print("no models in", folder)
        return 1
    for model in models:
        m = onnx.load(model)
        probe = dump(tool, "probe", model)
        expected = expected_probe(m)
        if "error" in probe:
            fail(model, "probe refused: " + probe["error"])
        else:
            for key in expected:
                if probe[key] != expected[key]:
                    fail(model, "probe %s: ours %s, onnx %s" % (key, probe[key], expected[key]))
        graph = dump(tool, "load", model)
        status = "refused: " + graph["error"] if "error" in graph else "loaded"
        if "error" not in graph:
            check_graph(model, m, graph)
            shapes = dump(tool, "infer", model)
            if "error" in shapes:
                status = "checks refuse: " + shapes["error"]
                if os.path.exists(model[:-5] + ".infer"):
                    fail(model, status)
            else:
                status = "%d shapes agree" % check_shapes(model, m, shapes)
        print(os.path.basename(model), status)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
