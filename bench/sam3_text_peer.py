"""The peer of bench_sam3_text: the same text-prompted detector written in PyTorch operations
on the CPU, at the model's sizes, on random weights of its own.

Usage: sam3_text_peer.py THREADS REPEATS
  prints "threads torch N", "time features SECONDS" (the neck and token features of a random
  backbone map, once), "time request SECONDS" (text encoder, detector forward and merge of one
  prompt: the median of REPEATS runs after one to warm up; a first run over 5 s stands alone),
  "peak_mib request MIB" (the resident memory the request added at its peak, over what the
  weights and features held) and "blas torch PATHS" (the BLAS libraries mapped into the
  process: Debian's PyTorch multiplies through whichever libblas.so.3 the system chose).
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
torch.manual_seed(3)
D, HEADS, FFN, N, ENC, DEC = 256, 8, 2048, 200, 6, 6
TW, THEADS, TMLP, TLAYERS, VOCAB = 1024, 16, 4096, 24, 49408
LOWEST = torch.finfo(torch.float32).min
SCORE_LIMIT = 1 << 26


def lin(i, o):
    return torch.randn(o, i) / math.sqrt(i), torch.randn(o) * 0.1


def norm(d):
    return 1 + 0.1 * torch.randn(d), 0.1 * torch.randn(d)


def ln(x, p):
    return F.layer_norm(x, (x.shape[-1],), p[0], p[1], 1e-5)


def attention(d):
    return {k: lin(d, d) for k in ("q", "k", "v", "o")}


def attend(a, q, k, v, mask, heads):
    b, nq, d = q.shape
    hd = d // heads

    def split(x, p):
        return F.linear(x, *p).view(b, -1, heads, hd).transpose(1, 2).contiguous()

    qh, kh, vh = split(q, a["q"]), split(k, a["k"]), split(v, a["v"])
    total = b * nq * kh.shape[2]
    c = 1 if total > SCORE_LIMIT else max(1, min(heads, SCORE_LIMIT // max(total, 1)))
    outs = []
    for s in range(0, heads, c):
        e = min(heads, s + c)
        scores = qh[:, s:e] @ kh[:, s:e].transpose(-1, -2) * hd ** -0.5
        if mask is not None:
            scores = scores + (mask[:, s:e] if mask.shape[1] > 1 else mask)
        outs.append(scores.softmax(-1) @ vh[:, s:e])
    o = torch.cat(outs, 1) if len(outs) > 1 else outs[0]
    return F.linear(o.transpose(1, 2).reshape(b, nq, d), *a["o"])


def mlp(d, hidden):
    return lin(d, hidden), lin(hidden, d)


def run_mlp(m, x, gelu=False):
    h = F.linear(x, *m[0])
    return F.linear(F.gelu(h) if gelu else F.relu(h), *m[1])


def decoder_mlp(d_in, hidden, d_out, n):
    return [lin(d_in if i == 0 else hidden, d_out if i == n - 1 else hidden) for i in range(n)]


def run_decoder_mlp(layers, x):
    for i, p in enumerate(layers):
        x = F.linear(x, *p)
        if i < len(layers) - 1:
            x = F.relu(x)
    return x


def sine_grid(h, w, d):
    dim_t = 10000 ** (2 * (torch.arange(d, dtype=torch.float64) // 2) / d)
    ye = torch.arange(1, h + 1, dtype=torch.float64)[:, None] / (h + 1e-6) * 2 * math.pi * torch.ones(1, w, dtype=torch.float64)
    xe = torch.arange(1, w + 1, dtype=torch.float64)[None, :] / (w + 1e-6) * 2 * math.pi * torch.ones(h, 1, dtype=torch.float64)
    chans = [torch.sin(e / dim_t[j]) if j % 2 == 0 else torch.cos(e / dim_t[j]) for e in (ye, xe) for j in range(d)]
    return torch.stack(chans)[None].float()


def xyxy(r):
    cx, cy, w, h = r.unbind(-1)
    return torch.stack([cx - 0.5 * w, cy - 0.5 * h, cx + 0.5 * w, cy + 0.5 * h], -1)


def inverse_sigmoid(x):
    x = x.clamp(0, 1)
    return torch.log(x.clamp(min=0.001) / (1 - x).clamp(min=0.001))


def box_sine(r, k=128):
    f = (10000 ** (2 * (torch.arange(k, dtype=torch.float64) // 2) / k)).float()
    parity = (torch.arange(k) % 2 == 0).float()
    parts = []
    for c in (1, 0, 2, 3):
        v = r[..., c:c + 1] * 6.283185307179586 / f
        parts.append(torch.sin(v) * parity + torch.cos(v) * (1 - parity))
    return torch.cat(parts, -1)


class Detector:
    def __init__(self):
        self.neck = []
        for j in range(3):
            scale = []
            if j == 0:
                scale = [(torch.randn(1024, 512, 2, 2) * 0.02, torch.randn(512) * 0.1),
                         (torch.randn(512, 256, 2, 2) * 0.03, torch.randn(256) * 0.1)]
            elif j == 1:
                scale = [(torch.randn(1024, 512, 2, 2) * 0.02, torch.randn(512) * 0.1)]
            c = {0: 256, 1: 512, 2: 1024}[j]
            self.neck.append((scale, (torch.randn(256, c, 1, 1) / math.sqrt(c), torch.randn(256) * 0.1),
                              (torch.randn(256, 256, 3, 3) / 48, torch.randn(256) * 0.1)))
        self.tokens = torch.randn(VOCAB, TW) * 0.02
        self.positions = torch.randn(1, 32, TW) * 0.02
        self.text_layers = [dict(n1=norm(TW), a=attention(TW), n2=norm(TW), mlp=mlp(TW, TMLP)) for _ in range(TLAYERS)]
        self.final = norm(TW)
        self.text_projection = lin(TW, D)
        self.encoder = [dict(n1=norm(D), sa=attention(D), n2=norm(D), ca=attention(D), n3=norm(D), mlp=mlp(D, FFN))
                        for _ in range(ENC)]
        self.decoder = [dict(sa=attention(D), san=norm(D), ta=attention(D), tan=norm(D), va=attention(D), van=norm(D),
                             mlp=mlp(D, FFN), mlpn=norm(D)) for _ in range(DEC)]
        self.output_norm, self.presence_norm = norm(D), norm(D)
        self.box_head = decoder_mlp(D, D, 4, 3)
        self.query_embed = torch.randn(1, N, D)
        self.reference_points = torch.randn(1, N, 4)
        self.presence_token = torch.randn(1, 1, D)
        self.presence_head = decoder_mlp(D, D, 1, 3)
        self.ref_point_head = decoder_mlp(2 * D, D, D, 2)
        self.rpb_x, self.rpb_y = decoder_mlp(2, D, HEADS, 2), decoder_mlp(2, D, HEADS, 2)
        self.text_mlp = decoder_mlp(D, FFN, D, 2)
        self.text_mlp_norm = norm(D)
        self.text_proj, self.query_proj = lin(D, D), lin(D, D)
        self.prompt_attn, self.prompt_norm = attention(D), norm(D)
        self.convs = [(torch.randn(D, D, 3, 3) / 48, torch.randn(D) * 0.1) for _ in range(3)]
        self.norms = [norm(D) for _ in range(3)]
        self.instance = (torch.randn(D, D, 1, 1) / 16, torch.randn(D) * 0.1)
        self.embedder = [lin(D, D) for _ in range(3)]

    def features(self, x):
        levels = []
        for j, (scale, p1, p2) in enumerate(self.neck):
            s = x
            if j == 0:
                s = F.conv_transpose2d(F.gelu(F.conv_transpose2d(s, *scale[0], stride=2)), *scale[1], stride=2)
            elif j == 1:
                s = F.conv_transpose2d(s, *scale[0], stride=2)
            levels.append(F.conv2d(F.conv2d(s, *p1), *p2, padding=1))
        h = levels[2].shape[2]
        src = levels[2].flatten(2).transpose(1, 2).contiguous()
        pos = sine_grid(h, h, D // 2).flatten(2).transpose(1, 2).contiguous()
        return levels, src, pos, h

    def text(self, ids, mask):
        x = self.tokens[ids][None] + self.positions
        L = len(ids)
        keep = torch.tensor(mask)
        allowed = torch.tril(torch.ones(L, L, dtype=torch.bool)) & keep[None, :]
        bias = torch.full((L, L), LOWEST).masked_fill(allowed, 0.0)[None, None]
        for l in self.text_layers:
            h = ln(x, l["n1"])
            x = x + attend(l["a"], h, h, h, bias, THEADS)
            x = x + run_mlp(l["mlp"], ln(x, l["n2"]), gelu=True)
        x = ln(x, self.final)
        kb = torch.where(keep, 0.0, LOWEST).view(1, 1, 1, L)
        return F.linear(x, *self.text_projection), kb

    def rpb(self, r, s):
        b = xyxy(r)[0]
        g = (torch.arange(s, dtype=torch.float32) * (1.0 / s)).view(1, s, 1)
        dy = g - b[:, None, [1, 3]]
        dx = g - b[:, None, [0, 2]]

        def scaled(d):
            v = 8 * d
            return torch.sign(v) * torch.log(v.abs() + 1) / 2.0794415416798357

        ey = run_decoder_mlp(self.rpb_y, scaled(dy))
        ex = run_decoder_mlp(self.rpb_x, scaled(dx))
        bias = (ey[:, :, None, :] + ex[:, None, :, :]).reshape(N, s * s, HEADS).permute(2, 0, 1)
        return torch.cat([torch.zeros(HEADS, 1, s * s), bias], 1)[None].contiguous()

    def predict(self, features, ids, mask):
        levels, src, pos, s = features
        text, kb = self.text(ids, mask)
        x = src
        for l in self.encoder:
            h = ln(x, l["n1"])
            q = h + pos
            x = x + attend(l["sa"], q, q, h, None, HEADS)
            h = ln(x, l["n2"])
            x = x + attend(l["ca"], h, text, text, kb, HEADS)
            x = x + run_mlp(l["mlp"], ln(x, l["n3"]))
        memory = x
        r = torch.sigmoid(self.reference_points)
        t = torch.cat([self.presence_token, self.query_embed], 1)
        keys = memory + pos
        for l in self.decoder:
            positions = torch.cat([torch.zeros(1, 1, D), run_decoder_mlp(self.ref_point_head, box_sine(r))], 1)
            vb = self.rpb(r, s)
            q = t + positions
            t = ln(t + attend(l["sa"], q, q, t, None, HEADS), l["san"])
            q = t + positions
            t = ln(t + attend(l["ta"], q, text, text, kb, HEADS), l["tan"])
            q = t + positions
            t = ln(t + attend(l["va"], q, keys, memory, vb, HEADS), l["van"])
            t = ln(t + run_mlp(l["mlp"], t), l["mlpn"])
            hs = ln(t[:, 1:], self.output_norm)
            r = torch.sigmoid(run_decoder_mlp(self.box_head, hs) + inverse_sigmoid(r))
            p = run_decoder_mlp(self.presence_head, ln(t[:, :1], self.presence_norm)).clamp(-10, 10)
        ts = ln(run_decoder_mlp(self.text_mlp, text) + text, self.text_mlp_norm)
        wt = torch.tensor(mask, dtype=torch.float32).view(1, -1, 1)
        pooled = (ts * wt).sum(1) / wt.sum().clamp(min=1.0)
        scores = (F.linear(hs, *self.query_proj) @ F.linear(pooled, *self.text_proj)[..., None] / 16).clamp(-12, 12)
        prompted = memory + attend(self.prompt_attn, ln(memory, self.prompt_norm), text, text, kb, HEADS)
        x = prompted.transpose(1, 2).reshape(1, D, s, s)
        for step in range(2):
            level = levels[1 - step]
            x = F.interpolate(x, size=level.shape[2:], mode="nearest") + level
            x = F.relu(F.group_norm(F.conv2d(x, *self.convs[step], padding=1), 8, *self.norms[step], 1e-5))
        pixels = F.conv2d(x, *self.instance)
        m = hs
        for i, p_ in enumerate(self.embedder):
            m = F.linear(m, *p_)
            if i < 2:
                m = F.relu(m)
        masks = (m @ pixels.flatten(2)).view(N, pixels.shape[2], pixels.shape[3])
        boxes = xyxy(r).flatten().tolist()
        return scores.flatten().tolist(), boxes, masks, p.flatten().tolist()[0]


def merge(scores, masks, presence, threshold):
    g = 1 / (1 + math.exp(-presence))
    kept = [i for i, s in enumerate(scores) if threshold < g / (1 + math.exp(-s))]
    if not kept:
        return None
    best = max(g / (1 + math.exp(-scores[i])) for i in kept)
    return torch.amax(masks[kept], 0).flatten().tolist(), best


def main():
    print("threads torch", torch.get_num_threads())
    with torch.inference_mode():
        det = Detector()
        backbone = torch.randn(1, 1024, 72, 72)
        t0 = time.perf_counter()
        features = det.features(backbone)
        print("time features", time.perf_counter() - t0)
        ids = [49406, 518, 1746, 1615, 49407] + [49407] * 27
        mask = [k < 5 for k in range(32)]

        def request():
            scores, boxes, masks, presence = det.predict(features, ids, mask)
            return merge(scores, masks, presence, 0.5)

        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
        before = status_kib("VmRSS")
        t0 = time.perf_counter()
        request()
        times = [time.perf_counter() - t0]
        if times[0] < 5:
            times = []
            for _ in range(REPEATS):
                t0 = time.perf_counter()
                request()
                times.append(time.perf_counter() - t0)
        print("time request", statistics.median(times))
        print("peak_mib request", (status_kib("VmHWM") - before) / 1024)
        print("blas torch", blas_loaded())


main()
