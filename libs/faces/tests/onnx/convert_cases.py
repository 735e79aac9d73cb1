"""Turns the ONNX test data's cases of the face interpreter's operators into models it can load.

Usage: convert_cases.py [--operators A,B,...] OUTDIR [DATA]. Reads the node/, pytorch-converted/ and
pytorch-operator/ cases under DATA (default /usr/share/libonnx-testdata/data, from
libonnx-testdata) whose nodes all use the interpreter's operators (or those named by --operators); every graph input after the
first becomes an initializer holding its test_data_set_0/input_N.pb, and a default-domain opset
below 10 is raised to 10 when none of the model's operators changed between the two. Writes
OUTDIR/<folder>-<case>.onnx; copies nothing else."""

import os
import sys

import onnx
from onnx import defs

OPERATORS = {"Add", "Sub", "Mul", "PRelu", "Relu", "Sigmoid", "Identity", "GlobalAveragePool", "Conv", "Gemm",
             "Resize", "Dropout", "Flatten", "MaxPool", "Reshape", "Transpose", "BatchNormalization"}
FOLDERS = ("node", "pytorch-converted", "pytorch-operator")


def default_opset(m):
    for o in m.opset_import:
        if o.domain in ("", "ai.onnx"):
            return o
    return None


def raise_opset(m):
    o = default_opset(m)
    if o is None or o.version >= 10:
        return True
    for n in m.graph.node:
        try:
            old = defs.get_schema(n.op_type, o.version).since_version
            new = defs.get_schema(n.op_type, 10).since_version
        except Exception:
            return False
        if old != new:
            return False
    o.version = 10
    return True


def convert(case, operators=OPERATORS):
    m = onnx.load(os.path.join(case, "model.onnx"))
    if not m.graph.node or any(n.op_type not in operators or n.domain not in ("", "ai.onnx") for n in m.graph.node):
        return None
    initializers = {t.name for t in m.graph.initializer}
    inputs = [v for v in m.graph.input if v.name not in initializers]
    for k, v in enumerate(inputs[1:], start=1):
        path = os.path.join(case, "test_data_set_0", "input_%d.pb" % k)
        if not os.path.exists(path):
            return None
        t = onnx.TensorProto()
        with open(path, "rb") as f:
            t.ParseFromString(f.read())
        t.name = v.name
        m.graph.initializer.append(t)
    if not raise_opset(m):
        return None
    return m


def main(*args):
    args = list(args)
    operators = OPERATORS
    if args and args[0] == "--operators":
        operators = set(args[1].split(","))
        args = args[2:]
    out = args[0]
    data = args[1] if len(args) > 1 else "/usr/share/libonnx-testdata/data"
    if not os.path.isdir(data):
        print("missing", data, "(libonnx-testdata, scripts/install-deps)")
        return 1
    os.makedirs(out, exist_ok=True)
    written = 0
    for folder in FOLDERS:
        root = os.path.join(data, folder)
        for case in sorted(os.listdir(root)):
            m = convert(os.path.join(root, case), operators)
            if m is not None:
                onnx.save(m, os.path.join(out, "%s-%s.onnx" % (folder, case)))
                written += 1
    print("converted", written)
    return 0 if written else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
