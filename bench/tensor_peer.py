"""The peers of bench_tensor: numpy's matmul and PyTorch on the CPU, at the shapes the
segmentation backbone and neck run.

Usage: tensor_peer.py THREADS REPEATS
  prints "blas numpy PATHS", "blas torch PATHS" (the BLAS libraries mapped into the process),
  "threads numpy N torch N", then one line
  "time CASE ENGINE SECONDS" per case and engine, SECONDS the median of REPEATS runs after one
  to warm up (a first run over 5 s stands alone). Cases: matmul1024 and matmul4736 (5184 x 1024 by 1024 x 1024 and by 1024 x 4736;
  numpy and torch), patch (3 -> 1024, 14 x 14 stride 14 at 1008 x 1008), conv3 (3 x 3, 256 ->
  256 at 288 x 288, padding 1), deconv (2 x 2 stride 2 transposed, 1024 -> 512 at 72 x 72) and
  layer (one windowed backbone layer, 72 x 72 x 1024, 16 heads, MLP 4736, in torch operations).
numpy's BLAS threads are set through the environment before it is imported. Without PyTorch
its lines are missing and the script says so on standard error."""
import os
import sys

THREADS, REPEATS = int(sys.argv[1]), int(sys.argv[2])
for var in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS", "BLIS_NUM_THREADS"):
    os.environ[var] = str(THREADS)

import statistics  # noqa: E402
import time  # noqa: E402

import numpy as np  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peer_blas import blas_loaded  # noqa: E402


def median_time(f):
    # A run of more than 5 s (reference BLAS) is its own warm-up and is not repeated.
    t = time.perf_counter()
    f()
    first = time.perf_counter() - t
    if first > 5:
        return first
    times = []
    for _ in range(REPEATS):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return statistics.median(times)


rng = np.random.default_rng(1)
a = rng.standard_normal((5184, 1024), dtype=np.float32)
b1 = rng.standard_normal((1024, 1024), dtype=np.float32)
b2 = rng.standard_normal((1024, 4736), dtype=np.float32)
out = []
out.append(("matmul1024", "numpy", median_time(lambda: np.matmul(a, b1))))
print("blas numpy", blas_loaded())
out.append(("matmul4736", "numpy", median_time(lambda: np.matmul(a, b2))))

try:
    import torch
    import torch.nn.functional as F
except ImportError:
    torch = None
    print("PyTorch is missing (scripts/install-deps --bench)", file=sys.stderr)

if torch is not None:
    torch.set_num_threads(THREADS)
    print("threads numpy", THREADS, "torch", torch.get_num_threads())
    with torch.inference_mode():
        ta, tb1, tb2 = torch.from_numpy(a), torch.from_numpy(b1), torch.from_numpy(b2)
        out.append(("matmul1024", "torch", median_time(lambda: torch.matmul(ta, tb1))))
        out.append(("matmul4736", "torch", median_time(lambda: torch.matmul(ta, tb2))))
        px, pw = torch.randn(1, 3, 1008, 1008), torch.randn(1024, 3, 14, 14)
        out.append(("patch", "torch", median_time(lambda: F.conv2d(px, pw, stride=14))))
        cx, cw, cb = torch.randn(1, 256, 288, 288), torch.randn(256, 256, 3, 3), torch.randn(256)
        out.append(("conv3", "torch", median_time(lambda: F.conv2d(cx, cw, cb, padding=1))))
        dx, dw, db = torch.randn(1, 1024, 72, 72), torch.randn(1024, 512, 2, 2), torch.randn(512)
        out.append(("deconv", "torch", median_time(lambda: F.conv_transpose2d(dx, dw, db, stride=2))))

        C, H, S = 1024, 16, 24
        w = {n: torch.randn(C, C) * C ** -0.5 for n in ("q", "k", "v", "o")}
        bias = {n: torch.randn(C) * 0.1 for n in ("q", "k", "v", "o")}
        fc1, fc2 = torch.randn(4736, C) * C ** -0.5, torch.randn(C, 4736) * 4736 ** -0.5
        fb1, fb2 = torch.randn(4736) * 0.1, torch.randn(C) * 0.1
        g, be = torch.ones(C), torch.zeros(C)
        cos, sin = torch.randn(S * S, 64), torch.randn(S * S, 64)
        x = torch.randn(1, 72, 72, C)

        def rope(t):
            p = t.reshape(*t.shape[:-1], 32, 2)
            r = torch.cat([-p[..., 1:2], p[..., 0:1]], dim=-1).reshape(t.shape)
            return t * cos + r * sin

        def layer():
            y = F.layer_norm(x, (C,), g, be, 1e-6)
            win = y.reshape(1, 3, S, 3, S, C).permute(0, 1, 3, 2, 4, 5).reshape(9, S * S, C)
            q, k, v = (F.linear(win, w[n], bias[n]).reshape(9, S * S, H, 64).transpose(1, 2).contiguous() for n in "qkv")
            q, k = rope(q), rope(k)
            s = torch.matmul(q, k.transpose(-1, -2)) * 0.125
            o = torch.matmul(torch.softmax(s, dim=-1), v)
            o = F.linear(o.transpose(1, 2).reshape(9, S * S, C), w["o"], bias["o"])
            o = o.reshape(1, 3, 3, S, S, C).permute(0, 1, 3, 2, 4, 5).reshape(1, 72, 72, C)
            x1 = x + o
            h = F.gelu(F.linear(F.layer_norm(x1, (C,), g, be, 1e-6), fc1, fb1))
            return x1 + F.linear(h, fc2, fb2)

        out.append(("layer", "torch", median_time(layer)))
    print("blas torch", blas_loaded(), "(convolutions: oneDNN)" if torch.backends.mkldnn.is_available() else "")
for case, engine, seconds in out:
    print("time", case, engine, seconds)
