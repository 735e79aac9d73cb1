"""The peer of bench_sam3_encode: the model's image backbone written in PyTorch operations on
the CPU, at the model's sizes, on random weights of its own.

Usage: sam3_encode_peer.py THREADS REPEATS
  prints "threads torch N", "time encode SECONDS" (one 1008 x 1008 input through the backbone:
  the median of REPEATS runs after one to warm up; a first run over 5 s stands alone),
  "peak_mib encode MIB" (the resident memory the encoding added at its peak, over the weights)
  and "blas torch PATHS".
Without PyTorch it says so on standard error and prints nothing."""
import math
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peer_blas import blas_loaded, status_kib, torch_with_threads  # noqa: E402

THREADS, REPEATS = int(sys.argv[1]), int(sys.argv[2])
torch, F = torch_with_threads(THREADS)
torch.manual_seed(5)
W, HEADS, MLP, LAYERS, PATCH, GRID, WINDOW = 1024, 16, 4736, 32, 14, 72, 24
GLOBAL = {7, 15, 23, 31}
HD = W // HEADS
SCORE_LIMIT = 1 << 26


def lin(i, o):
    return torch.randn(o, i) / math.sqrt(i), torch.randn(o) * 0.1


def norm(d):
    return 1 + 0.1 * torch.randn(d), 0.1 * torch.randn(d)


def rope(n, scale):
    freqs = HD // 4
    f = 10000.0 ** (-torch.arange(freqs, dtype=torch.float64) / freqs)
    ax = ((scale * torch.arange(n, dtype=torch.float64))[:, None] * f[None, :]).float()
    xs = ax.repeat_interleave(2, dim=1)
    a = torch.cat([xs[None, :, :].expand(n, n, -1), xs[:, None, :].expand(n, n, -1)], dim=-1).reshape(n * n, HD)
    return a.cos(), a.sin()


def apply_rope(x, cs):
    cos, sin = cs
    pairs = x.unflatten(-1, (-1, 2))
    rotated = torch.stack([-pairs[..., 1], pairs[..., 0]], dim=-1).flatten(-2)
    return x * cos + rotated * sin


class Layer:
    def __init__(self, window):
        self.window = window
        self.q, self.k, self.v, self.o = (lin(W, W) for _ in range(4))
        self.n1, self.n2 = norm(W), norm(W)
        self.fc1, self.fc2 = lin(W, MLP), lin(MLP, W)

    def attend(self, x, cs):
        b, h, w, c = x.shape
        t = x.reshape(b, h * w, c)

        def split(p):
            return F.linear(t, *p).view(b, -1, HEADS, HD).transpose(1, 2)

        q, k, v = apply_rope(split(self.q), cs), apply_rope(split(self.k), cs), split(self.v).contiguous()
        n = h * w
        chunk = max(1, min(HEADS, SCORE_LIMIT // max(b * n * n, 1)))
        outs = []
        for s in range(0, HEADS, chunk):
            e = min(HEADS, s + chunk)
            scores = (q[:, s:e] @ k[:, s:e].transpose(-1, -2)) * HD ** -0.5
            outs.append(scores.softmax(-1) @ v[:, s:e])
        o = torch.cat(outs, 1) if len(outs) > 1 else outs[0]
        return F.linear(o.transpose(1, 2).reshape(b, n, c), *self.o).view(b, h, w, c)

    def forward(self, x, window_rope, global_rope):
        b, h, w, c = x.shape
        y = F.layer_norm(x, (c,), *self.n1, 1e-6)
        if self.window:
            s = self.window
            win = y.view(b, h // s, s, w // s, s, c).permute(0, 1, 3, 2, 4, 5).reshape(-1, s, s, c)
            a = self.attend(win, window_rope).view(b, h // s, w // s, s, s, c).permute(0, 1, 3, 2, 4, 5)
            a = a.reshape(b, h, w, c)
        else:
            a = self.attend(y, global_rope)
        x = x + a
        z = F.layer_norm(x, (c,), *self.n2, 1e-6)
        return x + F.linear(F.gelu(F.linear(z, *self.fc1)), *self.fc2)


def main():
    print("threads torch", torch.get_num_threads())
    patch = torch.randn(W, 3, PATCH, PATCH) * 0.05
    pos = torch.randn(1, WINDOW * WINDOW, W) * 0.1
    ln0 = norm(W)
    layers = [Layer(0 if i in GLOBAL else WINDOW) for i in range(LAYERS)]
    window_rope, global_rope = rope(WINDOW, 1.0), rope(GRID, WINDOW / GRID)
    tiled = pos.view(1, WINDOW, WINDOW, W).repeat(1, GRID // WINDOW, GRID // WINDOW, 1)
    pixels = torch.rand(1, 3, PATCH * GRID, PATCH * GRID) * 2 - 1

    def encode():
        with torch.no_grad():
            x = F.conv2d(pixels, patch, stride=PATCH).flatten(2).transpose(1, 2).reshape(1, GRID, GRID, W)
            x = F.layer_norm(x + tiled, (W,), *ln0, 1e-6)
            for layer in layers:
                x = layer.forward(x, window_rope, global_rope)
            return x.permute(0, 3, 1, 2).contiguous()

    before = status_kib("VmRSS")
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    t0 = time.perf_counter()
    encode()
    first = time.perf_counter() - t0
    times = [first]
    if first < 5 and REPEATS > 0:
        times = []
        for _ in range(REPEATS):
            t0 = time.perf_counter()
            encode()
            times.append(time.perf_counter() - t0)
    print("time encode", statistics.median(times))
    print("peak_mib encode", (status_kib("VmHWM") - before) / 1024)
    print("blas torch", blas_loaded())


main()
