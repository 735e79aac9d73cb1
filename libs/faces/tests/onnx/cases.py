"""The manifest of hand-made model files: each row a file, the dump tool's mode and what it
must print (an exact error text, or values of its output's keys)."""

import json
import os

import pbwire as pb

NOT_ONNX = "not an ONNX model: "
UNSUPPORTED = "this model uses something the built-in runtime does not support: "
INCONSISTENT = "the model does not fit together: "


class Rows:
    def __init__(self, out):
        self.out = out
        self.rows = []
        os.makedirs(out, exist_ok=True)

    def path(self, name):
        return os.path.join(self.out, name + ".onnx")

    def add(self, name, data, mode, error=None, has=None, args=(), max_bytes_read=None):
        """data: bytes, or None when the file at path(name) is already written."""
        if data is not None:
            with open(self.path(name), "wb") as f:
                f.write(data)
        row = {"name": name, "file": self.path(name), "mode": mode, "args": [str(a) for a in args]}
        if error is not None:
            row["error"] = error
        if has is not None:
            row["has"] = has
        if max_bytes_read is not None:
            row["max_bytes_read"] = max_bytes_read
        self.rows.append(row)

    def save(self):
        with open(os.path.join(self.out, "manifest.jsonl"), "w") as f:
            for row in self.rows:
                f.write(json.dumps(row) + "\n")


# A loadable one-node model: x [1, 3, 4, 4] through `op` to y.
def simple(op="Relu", inputs=("x",), attrs=(), initializers=(), dims=(1, 3, 4, 4), version=13, out_dims=(),
           nodes=None, outputs=("y",), extra_inputs=(), x_info=None, y_info=None):
    """x_info, y_info: the input's and the first output's ValueInfoProto bytes in place of the
    usual ones."""
    ns = nodes if nodes is not None else [pb.node(op, inputs, ["y"], attrs)]
    ys = [pb.value_info(o, out_dims) for o in outputs]
    if y_info is not None:
        ys[0] = y_info
    g = pb.graph(ns, initializers, [x_info if x_info is not None else pb.value_info("x", dims)] + list(extra_inputs), ys)
    return pb.model(g, version=version)
