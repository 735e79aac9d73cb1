"""References of the face detector on make_nets.py's YuNet-shaped detectors (sides 64 and 128,
the input scaled down by 1/128 and the head biases raised, so that some cells score above one
half with boxes near their cells):

- the network input: the picture resized by a float32 transcription of the separable resize
  (area weights when shrinking, linear when enlarging), letterboxed top left, planes B, G, R;
- the head outputs for that input by a float64 numpy transcription of the network and by
  OpenCV's importer (cv2.dnn.readNetFromONNX);
- the faces decoded from the numpy outputs by a float32 transcription of the decoding and
  the suppression, for two sets of parameters.

Usage: detector_ref.py OUTDIR. Writes the models, pictures (packed RGB), inputs and outputs
(raw float32) and OUTDIR/manifest.jsonl, one row per case: model, side, picture, width,
height, scale, input, numpy / opencv (output name -> file), faces (one list per params)."""

import json
import math
import os
import sys

import cv2
import numpy as np
import onnx
from onnx import numpy_helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "onnx"))
import make_nets  # noqa: E402

F = np.float32


# ---- the resize and letterbox ----------------------------------------------

def taps(src, dst):
    r = F(src) / F(dst)
    out = []
    for i in range(dst):
        fi = F(i)
        if r >= 1:
            lo, hi = r * fi, r * (fi + F(1))
            a = math.floor(lo)
            b = min(math.ceil(hi), src)
            end = max(b, a + 1)
            w = [max(F(0), min(F(k + 1), hi) - max(F(k), lo)) / r for k in range(a, end)]
            out.append((min(src - 1, a), w))
        else:
            x = max(F(0), r * (fi + F(0.5)) - F(0.5))
            i0 = min(src - 1, math.floor(x))
            i1 = min(src - 1, i0 + 1)
            out.append((i0, [F(1)] if i1 == i0 else [F(1) - (x - F(i0)), x - F(i0)]))
    return out


def resample(lines, tap_list, n):
    """lines: (n, ..., C) along axis 0; each output = sum of weight * line, skipping outside."""
    out = []
    for start, w in tap_list:
        acc = np.zeros(lines.shape[1:], F)
        for k, wk in enumerate(w):
            if start + k < n:
                acc = acc + F(wk) * lines[start + k]
        out.append(acc)
    return np.stack(out)


def letterbox(pic, side):
    h, w = pic.shape[:2]
    f = min(F(side) / F(w), F(side) / F(h))
    fitted = lambda n: max(1, min(side, int(math.floor(float(f * F(n))) + (1 if float(f * F(n)) % 1 >= 0.5 else 0))))
    nw, nh = fitted(w), fitted(h)
    p = pic.astype(F)
    across = resample(p.transpose(1, 0, 2), taps(w, nw), w).transpose(1, 0, 2)  # h x nw x 3
    down = resample(across, taps(h, nh), h)  # nh x nw x 3
    x = np.zeros((1, 3, side, side), F)
    x[0, 0, :nh, :nw] = down[:, :, 2]
    x[0, 1, :nh, :nw] = down[:, :, 1]
    x[0, 2, :nh, :nw] = down[:, :, 0]
    return x, f


# ---- the network in numpy ---------------------------------------------------

def attrs(node):
    return {a.name: onnx.helper.get_attribute_value(a) for a in node.attribute}


def conv(x, w, b, a):
    s = a.get("strides", [1, 1])[0]
    p = a.get("pads", [0, 0, 0, 0])
    g = a.get("group", 1)
    k = w.shape[2]
    xp = np.pad(x, ((0, 0), (0, 0), (p[0], p[2]), (p[1], p[3])))
    ho = (xp.shape[2] - k) // s + 1
    wo = (xp.shape[3] - k) // s + 1
    cout, cin_g = w.shape[0], w.shape[1]
    cout_g = cout // g
    y = np.zeros((1, cout, ho, wo))
    for gi in range(g):
        xs = xp[0, gi * cin_g:(gi + 1) * cin_g]
        ws = w[gi * cout_g:(gi + 1) * cout_g]
        for ky in range(k):
            for kx in range(k):
                patch = xs[:, ky:ky + s * (ho - 1) + 1:s, kx:kx + s * (wo - 1) + 1:s]
                y[0, gi * cout_g:(gi + 1) * cout_g] += np.tensordot(ws[:, :, ky, kx], patch, axes=(1, 0))
    if b is not None:
        y += b.reshape(1, -1, 1, 1)
    return y


def run_numpy(model, x):
    weights = {t.name: numpy_helper.to_array(t).astype(np.float64) if t.data_type == 1 else numpy_helper.to_array(t)
               for t in model.graph.initializer}
    values = {model.graph.input[0].name: x.astype(np.float64)}
    get = lambda n: values[n] if n in values else weights[n]
    for node in model.graph.node:
        a = attrs(node)
        i = [get(n) if n else None for n in node.input]
        op = node.op_type
        if op == "Conv":
            y = conv(i[0], i[1], i[2] if len(i) > 2 else None, a)
        elif op == "BatchNormalization":
            sh = (1, -1, 1, 1)
            y = (i[0] - i[3].reshape(sh)) / np.sqrt(i[4].reshape(sh) + a.get("epsilon", 1e-5)) * i[1].reshape(sh) + i[2].reshape(sh)
        elif op == "Relu":
            y = np.maximum(i[0], 0)
        elif op == "MaxPool":
            n, c, hh, ww = i[0].shape
            y = i[0][:, :, :hh // 2 * 2, :ww // 2 * 2].reshape(n, c, hh // 2, 2, ww // 2, 2).max(axis=(3, 5))
        elif op == "Resize":
            y = i[0].repeat(2, axis=2).repeat(2, axis=3)
        elif op == "Add":
            y = i[0] + i[1]
        elif op == "Transpose":
            y = i[0].transpose(a["perm"])
        elif op == "Reshape":
            y = i[0].reshape([int(v) for v in i[1]])
        elif op == "Sigmoid":
            y = 1 / (1 + np.exp(-i[0]))
        elif op == "Identity":
            y = i[0]
        else:
            raise SystemExit("no transcription of " + op)
        values[node.output[0]] = y
    return {o.name: values[o.name].astype(F) for o in model.graph.output}


# ---- the decoding -------------------------------------------------------------

def decode(outs, side, f, width, height, max_faces, score_min, nms):
    cands = []
    fw, fh = F(width), F(height)
    for s in (8, 16, 32):
        g = side // s
        cls, obj = outs["cls_%d" % s].reshape(-1), outs["obj_%d" % s].reshape(-1)
        box, kps = outs["bbox_%d" % s].reshape(-1), outs["kps_%d" % s].reshape(-1)
        sf = F(s)
        for k in range(g * g):
            p = F(min(max(cls[k], F(0)), F(1))) * F(min(max(obj[k], F(0)), F(1)))
            if not p >= 0:
                continue
            score = np.sqrt(p, dtype=F)
            if score < score_min:
                continue
            row, col = F(k // g), F(k % g)
            dx, dy, dw, dh = box[4 * k:4 * k + 4]
            cx, cy = (dx + col) * sf, (dy + row) * sf
            w = np.exp(F(min(max(dw, F(-10)), F(10))), dtype=F) * sf
            h = np.exp(F(min(max(dh, F(-10)), F(10))), dtype=F) * sf
            rect = [(cx - w / F(2)) / f / fw, (cy - h / F(2)) / f / fh, (cx + w / F(2)) / f / fw, (cy + h / F(2)) / f / fh]
            lm = [[(kps[10 * k + 2 * j] + col) * sf / f / fw, (kps[10 * k + 2 * j + 1] + row) * sf / f / fh] for j in range(5)]
            cands.append((score, rect, lm))
    cands.sort(key=lambda c: -c[0])  # stable
    cands = cands[:4000]
    kept = []
    for score, rect, lm in cands:
        if len(kept) >= max_faces:
            break
        r = [F(min(max(v, F(0)), F(1))) for v in rect]
        w, h = r[2] - r[0], r[3] - r[1]
        if not (w > F(0.0001) and h > F(0.0001)):
            continue
        ok = True
        for _, q, _ in kept:
            inter = max(F(0), min(r[2], q[2]) - max(r[0], q[0])) * max(F(0), min(r[3], q[3]) - max(r[1], q[1]))
            union = w * h + (q[2] - q[0]) * (q[3] - q[1]) - inter
            iou = inter / union if union > 0 else F(0)
            if iou > nms:
                ok = False
                break
        if ok:
            kept.append((score, r, lm))
    return [{"score": float(sc), "rect": [float(v) for v in r], "landmarks": [[float(a), float(b)] for a, b in lm]}
            for sc, r, lm in kept]


# ---- the cases ------------------------------------------------------------------

def picture(rng, w, h):
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    base = np.stack([120 + 90 * np.sin(x / 5.0 + y / 17.0), 100 + 80 * np.cos(y / 6.0), 60 + 0.5 * x], axis=-1)
    return np.clip(base + rng.normal(0, 25, base.shape), 0, 255).astype(np.uint8)


def main(out):
    os.makedirs(out, exist_ok=True)
    rng = np.random.default_rng(20270110)
    models = {}
    for side, seed in ((64, 31), (128, 32)):
        m = make_nets.detector(side, 8, seed, 1.0, 1.0 / 128)
        path = os.path.join(out, "detector-%d.onnx" % side)
        onnx.save(m, path)
        models[side] = (m, path)
    params = [(200, F(0.5), F(0.3)), (3, F(0.0), F(0.6))]
    rows = []
    for n, (side, w, h) in enumerate(((64, 40, 25), (64, 150, 90), (128, 300, 500), (128, 1, 300))):
        model, path = models[side]
        pic = picture(rng, w, h)
        base = os.path.join(out, "case%d" % n)
        pic.tofile(base + ".rgb")
        x, f = letterbox(pic, side)
        x.astype("<f4").tofile(base + ".in")
        ours = run_numpy(model, x)
        net = cv2.dnn.readNetFromONNX(path)
        net.setInput(x)
        names = [o.name for o in model.graph.output]
        cv = dict(zip(names, net.forward(names)))
        files = {"numpy": {}, "opencv": {}}
        for name in names:
            for by, values in (("numpy", ours), ("opencv", cv)):
                p = "%s.%s.%s" % (base, by, name)
                np.ascontiguousarray(values[name], dtype="<f4").tofile(p)
                files[by][name] = p
        faces = [decode(ours, side, f, w, h, *ps) for ps in params]
        rows.append({"model": path, "side": side, "picture": base + ".rgb", "width": w, "height": h, "scale": float(f),
                     "input": base + ".in", "numpy": files["numpy"], "opencv": files["opencv"],
                     "params": [[p[0], float(p[1]), float(p[2])] for p in params], "faces": faces})
    with open(os.path.join(out, "manifest.jsonl"), "w") as fh:
        for r in rows:
            fh.write(json.dumps(r) + "\n")
    print("cases", len(rows), "faces", [[len(f) for f in r["faces"]] for r in rows])


if __name__ == "__main__":
    main(sys.argv[1])
