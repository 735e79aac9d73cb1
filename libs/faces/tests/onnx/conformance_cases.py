"""The ONNX test data's cases of the interpreter's operators, with their first input and
expected first output as raw float32.

Usage: conformance_cases.py OUTDIR [DATA]. The models are those convert_cases.py makes (its
conversion: later graph inputs become initializers, old opsets raised where nothing changed,
and the cases it leaves out for an operator changed since their opset kept at that opset);
beside each OUTDIR/<folder>-<case>.onnx lie .in and .out (little-endian float32) when
test_data_set_0's input_0.pb and output_0.pb hold float32 data, and OUTDIR/manifest.jsonl
holds one line per case: name, model, input and output files (or null), their shapes and the
input's element type."""

import json
import os
import sys

import numpy as np
import onnx
from onnx import numpy_helper

import convert_cases


def tensor(path):
    """The array, or None when the file holds no plain tensor (a sequence, an optional)."""
    t = onnx.TensorProto()
    try:
        with open(path, "rb") as f:
            t.ParseFromString(f.read())
        return numpy_helper.to_array(t)
    except Exception:
        return None


def unraised(case):
    """A case whose operators changed since its old opset, kept at that opset (its loading is
    then the outcome)."""
    saved = convert_cases.raise_opset
    convert_cases.raise_opset = lambda m: True
    try:
        return convert_cases.convert(case)
    finally:
        convert_cases.raise_opset = saved


def main(out, data="/usr/share/libonnx-testdata/data"):
    if not os.path.isdir(data):
        print("missing", data, "(libonnx-testdata, scripts/install-deps)")
        return 1
    os.makedirs(out, exist_ok=True)
    rows = []
    for folder in convert_cases.FOLDERS:
        root = os.path.join(data, folder)
        for case in sorted(os.listdir(root)):
            m = convert_cases.convert(os.path.join(root, case)) or unraised(os.path.join(root, case))
            if m is None:
                continue
            name = "%s-%s" % (folder, case)
            base = os.path.join(out, name)
            onnx.save(m, base + ".onnx")
            row = {"name": name, "model": base + ".onnx", "input": None, "output": None}
            sets = os.path.join(root, case, "test_data_set_0")
            x = tensor(os.path.join(sets, "input_0.pb"))
            y = tensor(os.path.join(sets, "output_0.pb"))
            row["input_type"] = str(x.dtype) if x is not None else "none"
            row["input_shape"] = list(x.shape) if x is not None else []
            row["output_shape"] = list(y.shape) if y is not None else []
            if x is not None and y is not None and x.dtype == np.float32 and y.dtype == np.float32:
                x.astype("<f4").tofile(base + ".in")
                y.astype("<f4").tofile(base + ".out")
                row["input"], row["output"] = base + ".in", base + ".out"
            row["ops"] = sorted({n.op_type for n in m.graph.node})
            rows.append(row)
    with open(os.path.join(out, "manifest.jsonl"), "w") as f:
        for r in rows:
            f.write(json.dumps(r) + "\n")
    print("cases", len(rows))
    return 0 if rows else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
