"""The peers of bench_faces_net: PyTorch running the same network, and numpy's matmul.

Usage:
  faces_net_peer.py torch MODEL.onnx REPEATS   the network built in PyTorch from the file's
      graph and weights (eval, no_grad); prints one JSON line: the median milliseconds of one
      input under torch.set_num_threads(1) ("one_thread_ms") and of a batch of 8 under
      torch.set_num_threads(8) ("batch8_ms").
  faces_net_peer.py matmul M K N REPEATS        numpy's float32 matmul of M x K by K x N;
      prints {"gflops": ...} from the median time.
Needs python3-torch (scripts/install-deps --bench) for the first; exits with status 3 and a
line saying so when it is missing."""

import json
import statistics
import sys
import time

import numpy as np


def median_ms(f, repeats):
    f()  # warm up
    times = []
    for _ in range(repeats):
        t = time.perf_counter()
        f()
        times.append((time.perf_counter() - t) * 1000.0)
    return statistics.median(times)


def torch_net(path):
    import onnx
    import torch
    import torch.nn.functional as F
    from onnx import numpy_helper

    m = onnx.load(path)
    g = m.graph
    weights = {t.name: torch.from_numpy(numpy_helper.to_array(t).copy()) for t in g.initializer}

    def attrs(n):
        return {a.name: onnx.helper.get_attribute_value(a) for a in n.attribute}

    class Net(torch.nn.Module):
        def forward(self, x):
            v = {g.input[0].name: x}
            get = lambda name: v[name] if name in v else weights[name]
            for n in g.node:
                a = attrs(n)
                i = [get(name) if name else None for name in n.input]
                op = n.op_type
                if op == "Conv":
                    p = a.get("pads", [0, 0, 0, 0])
                    s = a.get("strides", [1, 1])
                    y = i[0]
                    if p[0] == p[2] and p[1] == p[3]:
                        y = F.conv2d(y, i[1], i[2] if len(i) > 2 else None, s, (p[0], p[1]), 1, a.get("group", 1))
                    else:
                        y = F.pad(y, (p[1], p[3], p[0], p[2]))
                        y = F.conv2d(y, i[1], i[2] if len(i) > 2 else None, s, 0, 1, a.get("group", 1))
                elif op == "BatchNormalization":
                    y = F.batch_norm(i[0], i[3], i[4], i[1], i[2], False, 0.0, a.get("epsilon", 1e-5))
                elif op == "PRelu":
                    y = torch.where(i[0] >= 0, i[0], i[0] * i[1])
                elif op == "Relu":
                    y = F.relu(i[0])
                elif op == "Sigmoid":
                    y = torch.sigmoid(i[0])
                elif op == "MaxPool":
                    y = F.max_pool2d(i[0], a["kernel_shape"], a.get("strides", [1, 1]))
                elif op == "Resize":
                    sc = i[2].tolist()
                    y = F.interpolate(i[0], scale_factor=(sc[2], sc[3]), mode="nearest")
                elif op == "Add":
                    y = i[0] + i[1]
                elif op == "Sub":
                    y = i[0] - i[1]
                elif op == "Mul":
                    y = i[0] * i[1]
                elif op == "Transpose":
                    y = i[0].permute(*a["perm"])
                elif op == "Reshape":
                    shape = [int(d) if int(d) != 0 else i[0].shape[k] for k, d in enumerate(i[1].tolist())]
                    y = i[0].reshape(shape)
                elif op == "Flatten":
                    y = torch.flatten(i[0], a.get("axis", 1))
                elif op == "Gemm":
                    w = i[1] if a.get("transB", 0) else i[1].t()
                    y = a.get("alpha", 1.0) * F.linear(i[0], w)
                    if len(i) > 2:
                        y = y + a.get("beta", 1.0) * i[2]
                elif op in ("Identity", "Dropout"):
                    y = i[0]
                else:
                    raise ValueError("no PyTorch form for " + op)
                v[n.output[0]] = y
            return [v[o.name] for o in g.output]

    dims = [d.dim_value for d in g.input[0].type.tensor_type.shape.dim]
    return Net().eval(), dims


def main(argv):
    if argv[0] == "matmul":
        m, k, n, repeats = (int(v) for v in argv[1:5])
        rng = np.random.default_rng(1)
        a = rng.standard_normal((m, k)).astype(np.float32)
        b = rng.standard_normal((k, n)).astype(np.float32)
        ms = median_ms(lambda: np.matmul(a, b), repeats)
        print(json.dumps({"gflops": 2.0 * m * k * n / (ms * 1e6)}))
        return 0
    try:
        import torch
    except ImportError:
        print("PyTorch is missing: install python3-torch (scripts/install-deps --bench)")
        return 3
    net, dims = torch_net(argv[1])
    repeats = int(argv[2])
    rng = np.random.default_rng(2)
    one = torch.from_numpy(rng.standard_normal(dims).astype(np.float32))
    eight = torch.from_numpy(rng.standard_normal([8] + dims[1:]).astype(np.float32))
    with torch.no_grad():
        torch.set_num_threads(1)
        one_ms = median_ms(lambda: net(one), repeats)
        torch.set_num_threads(8)
        batch_ms = median_ms(lambda: net(eight), repeats)
    print(json.dumps({"one_thread_ms": one_ms, "batch8_ms": batch_ms, "torch": torch.__version__}))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
