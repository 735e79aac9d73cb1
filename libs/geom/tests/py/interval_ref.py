# Expected interval results: each bound stepped outwards with math.nextafter. Reads lines
# "op alo ahi b1 b2" (b2 unused by scalar ops) and prints "lo hi" as float.hex, or "empty".
import math
import sys

INF = math.inf


def down(v):
    return math.nextafter(v, -INF)


def up(v):
    return math.nextafter(v, INF)


def fin(*v):
    return all(math.isfinite(e) for e in v)


def make(lo, hi):
    if fin(lo, hi) and lo <= hi:
        return (lo, hi)
    return None


def hull(vals):
    if not fin(*vals):
        return None
    return make(down(min(vals)), up(max(vals)))


def clamp(v, lo, hi):
    if v < lo:
        v = lo
    if v > hi:
        v = hi
    return v


def evaluate(op, a, b):
    if a is None:
        return None
    alo, ahi = a
    if op in ("add", "sub", "mul", "div"):
        if b is None:
            return None
        blo, bhi = b
        if op == "add":
            return make(down(alo + blo), up(ahi + bhi))
        if op == "sub":
            return make(down(alo - bhi), up(ahi - blo))
        if op == "mul":
            return hull([alo * blo, alo * bhi, ahi * blo, ahi * bhi])
        if not (blo > 0 or bhi < 0):
            return None
        return hull([alo / blo, alo / bhi, ahi / blo, ahi / bhi])
    c = b[0]
    if op == "adds":
        return make(down(alo + c), up(ahi + c))
    if op == "subs":
        return make(down(alo - c), up(ahi - c))
    if op == "muls":
        return make(down(alo * c), up(ahi * c)) if c >= 0 else make(down(ahi * c), up(alo * c))
    if op == "divs":
        if c > 0:
            return make(down(alo / c), up(ahi / c))
        if c < 0:
            return make(down(ahi / c), up(alo / c))
        return None
    if op == "sqrt":
        if ahi < 0:
            return None
        return make(down(math.sqrt(max(alo, 0.0))), up(math.sqrt(ahi)))
    if op == "clamp":
        lo, hi = b
        if not (lo <= hi):
            return None
        return make(clamp(alo, lo, hi), clamp(ahi, lo, hi))
    raise SystemExit("unknown op " + op)


for line in open(sys.argv[1]):
    t = line.split()
    if not t:
        continue
    op = t[0]
    a = make(float(t[1]), float(t[2]))
    b1, b2 = float(t[3]), float(t[4])
    b = make(b1, b2) if op in ("add", "sub", "mul", "div") else (b1, b2)
    r = evaluate(op, a, b)
    print("empty" if r is None else r[0].hex() + " " + r[1].hex())
