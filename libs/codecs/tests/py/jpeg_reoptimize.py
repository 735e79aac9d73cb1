# reoptimize IN OUT: what `jpegtran -optimize -copy none` does to a baseline file, for the
# widths libjpeg refuses: the coefficients are kept, the blocks that only pad an MCU are made
# flat at the DC of the block before, Huffman tables are built from the statistics by the
# procedure of ITU-T T.81 Annex K.2 (ties to the larger symbol, as libjpeg breaks them), and
# the scan is written again with the same restart interval. Out go DQT, SOF0, DHT, DRI, SOS,
# the scan and EOI after SOI, in libjpeg's order.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from jpeg_baseline_decode import read  # noqa: E402


def size_of(v):
    return abs(v).bit_length()


def bits_of(v, n):
    return v if v >= 0 else v + (1 << n) - 1


def ceil_div(a, b):
    return -(-a // b)


def mcu_blocks(f):
    """Per MCU: the (component, block) pairs in scan order, padding blocks rewritten."""
    comps = f["comps"]
    hmax = max(c[1] for c in comps)
    vmax = max(c[2] for c in comps)
    cols = [ceil_div(ceil_div(f["width"] * c[1], hmax), 8) for c in comps]
    rows = [ceil_div(ceil_div(f["height"] * c[2], vmax), 8) for c in comps]
    for my in range(f["mcuy"]):
        for mx in range(f["mcux"]):
            mcu = []
            for ci, (cid, h, v, tq) in enumerate(comps):
                for by in range(v):
                    for bx in range(h):
                        x, y = mx * h + bx, my * v + by
                        if x < cols[ci] and y < rows[ci]:
                            mcu.append((ci, f["blocks"][ci][y, x].tolist()))
                        else:
                            mcu.append((ci, [mcu[-1][1][0]] + [0] * 63))
            yield mcu


def symbols(f):
    """Per restart interval: the list of (table, symbol, extra, extra size)."""
    total = f["mcux"] * f["mcuy"]
    per = f["restart"] or total
    out, cur, pred = [], [], None
    for m, mcu in enumerate(mcu_blocks(f)):
        if m % per == 0:
            if cur:
                out.append(cur)
            cur, pred = [], [0] * len(f["comps"])
        for ci, b in mcu:
            dc_t, ac_t = f["tables"][ci][0], 0x10 | f["tables"][ci][1]
            diff = b[0] - pred[ci]
            pred[ci] = b[0]
            s = size_of(diff)
            cur.append((dc_t, s, bits_of(diff, s), s))
            run = 0
            for k in range(1, 64):
                if b[k] == 0:
                    run += 1
                    continue
                while run >= 16:
                    cur.append((ac_t, 0xF0, 0, 0))
                    run -= 16
                s = size_of(b[k])
                cur.append((ac_t, run * 16 + s, bits_of(b[k], s), s))
                run = 0
            if run > 0:
                cur.append((ac_t, 0, 0, 0))
    out.append(cur)
    return out


def annex_k(freq):
    """BITS and HUFFVAL from 256 counts (Figures K.1 to K.4)."""
    freq = list(freq) + [1]  # the reserved code point keeps the all-ones code unused
    codesize = [0] * 257
    others = [-1] * 257
    while True:
        v1 = v2 = -1
        for i in range(257):
            if freq[i] and (v1 < 0 or freq[i] <= freq[v1]):
                v1 = i
        for i in range(257):
            if freq[i] and i != v1 and (v2 < 0 or freq[i] <= freq[v2]):
                v2 = i
        if v2 < 0:
            break
        freq[v1] += freq[v2]
        freq[v2] = 0
        codesize[v1] += 1
        while others[v1] >= 0:
            v1 = others[v1]
            codesize[v1] += 1
        others[v1] = v2
        codesize[v2] += 1
        while others[v2] >= 0:
            v2 = others[v2]
            codesize[v2] += 1
    bits = [0] * 33
    for i in range(257):
        if codesize[i]:
            bits[codesize[i]] += 1
    i = 32
    while i > 16:
        while bits[i] > 0:
            j = i - 2
            while bits[j] == 0:
                j -= 1
            bits[i] -= 2
            bits[i - 1] += 1
            bits[j + 1] += 2
            bits[j] -= 1
        i -= 1
    while bits[i] == 0:
        i -= 1
    bits[i] -= 1  # the reserved code point goes
    huffval = [s for size in range(1, 33) for s in range(256) if codesize[s] == size]
    return bits[1:17], huffval


def codes(bits, huffval):
    table, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            table[huffval[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return table


def segment(marker, payload):
    return bytes([0xFF, marker, (len(payload) + 2) >> 8, (len(payload) + 2) & 0xFF]) + bytes(payload)


def main():
    data = open(sys.argv[1], "rb").read()
    f = read(data)
    intervals = symbols(f)
    freq = {}
    for piece in intervals:
        for t, s, _, _ in piece:
            freq.setdefault(t, [0] * 256)[s] += 1
    order = []
    for ci in range(len(f["comps"])):
        for t in (f["tables"][ci][0], 0x10 | f["tables"][ci][1]):
            if t not in order:
                order.append(t)
    spec = {t: annex_k(freq.get(t, [0] * 256)) for t in order}
    lookup = {t: codes(*spec[t]) for t in order}

    out = bytearray(b"\xff\xd8")
    for tq in sorted({c[3] for c in f["comps"]}):
        out += segment(0xDB, [tq] + f["qt"][tq])
    width, height, comps = f["width"], f["height"], f["comps"]
    sof = [8, height >> 8, height & 0xFF, width >> 8, width & 0xFF, len(comps)]
    for cid, h, v, tq in comps:
        sof += [cid, h * 16 + v, tq]
    out += segment(0xC0, sof)
    for t in order:
        bits, huffval = spec[t]
        out += segment(0xC4, [t] + bits + huffval)
    if f["restart"]:
        out += segment(0xDD, [f["restart"] >> 8, f["restart"] & 0xFF])
    sos = [len(comps)]
    for ci, (cid, h, v, tq) in enumerate(comps):
        sos += [cid, f["tables"][ci][0] * 16 + f["tables"][ci][1]]
    out += segment(0xDA, sos + [0, 63, 0])
    for p, piece in enumerate(intervals):
        if p > 0:
            out += bytes([0xFF, 0xD0 + (p - 1) % 8])
        acc = []
        for t, s, extra, n in piece:
            code, length = lookup[t][s]
            acc.append(format(code, "0%db" % length))
            if n:
                acc.append(format(extra, "0%db" % n))
        bitstring = "".join(acc)
        bitstring += "1" * (-len(bitstring) % 8)
        raw = int(bitstring, 2).to_bytes(len(bitstring) // 8, "big") if bitstring else b""
        out += raw.replace(b"\xff", b"\xff\x00")
    out += b"\xff\xd9"
    open(sys.argv[2], "wb").write(bytes(out))


if __name__ == "__main__":
    main()
