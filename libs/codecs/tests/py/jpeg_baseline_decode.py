# A small, slow, independent decoder of baseline sequential JPEG (Huffman, 8-bit, one
# interleaved scan, restart intervals): decode JPEG PNM writes the picture as a binary PGM/PPM,
# chroma repeated (no smoothing) and colour converted as JFIF says. It reads what libjpeg
# cannot, such as widths above 65500. `read` gives the quantised coefficients for
# jpeg_reoptimize.py.
import sys

import numpy as np

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7,
          14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46,
          53, 60, 61, 54, 47, 55, 62, 63]


def fail(msg):
    sys.stderr.write(msg + "\n")
    sys.exit(1)


def lookup_table(bits, huffval):
    # 16-bit prefix -> (symbol, length)
    table = [None] * 65536
    code, k = 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            start = code << (16 - length)
            for i in range(start, start + (1 << (16 - length))):
                table[i] = (huffval[k], length)
            code += 1
            k += 1
        code <<= 1
    return table


def read(data):
    """The frame, tables and restart interval of a baseline file, and the quantised
    coefficients of every block of every component (MCU padding included), in zig-zag order."""
    if data[:2] != b"\xff\xd8":
        fail("no SOI")
    pos = 2
    qt, huff, restart = {}, {}, 0
    frame = None
    while True:
        if data[pos] != 0xFF:
            fail("marker expected at %d" % pos)
        marker = data[pos + 1]
        length = (data[pos + 2] << 8) | data[pos + 3]
        seg = data[pos + 4:pos + 2 + length]
        pos += 2 + length
        if marker == 0xDB:
            i = 0
            while i < len(seg):
                if seg[i] >> 4:
                    fail("16-bit table")
                qt[seg[i] & 15] = list(seg[i + 1:i + 65])
                i += 65
        elif marker == 0xC4:
            i = 0
            while i < len(seg):
                tc = seg[i]
                bits = list(seg[i + 1:i + 17])
                n = sum(bits)
                huff[tc] = lookup_table(bits, list(seg[i + 17:i + 17 + n]))
                i += 17 + n
        elif marker == 0xDD:
            restart = (seg[0] << 8) | seg[1]
        elif marker == 0xC0:
            height, width = (seg[1] << 8) | seg[2], (seg[3] << 8) | seg[4]
            comps = [(seg[6 + 3 * c], seg[7 + 3 * c] >> 4, seg[7 + 3 * c] & 15, seg[8 + 3 * c]) for c in range(seg[5])]
            frame = (width, height, comps)
        elif marker in (0xC1, 0xC2, 0xC3):
            fail("not baseline")
        elif marker == 0xDA:
            ns = seg[0]
            tables = [(seg[2 + 2 * c] >> 4, seg[2 + 2 * c] & 15) for c in range(ns)]
            break
    width, height, comps = frame
    if len(comps) != ns:
        fail("scan does not hold every component")
    hmax = max(c[1] for c in comps)
    vmax = max(c[2] for c in comps)
    mcux = -(-width // (8 * hmax))
    mcuy = -(-height // (8 * vmax))
    end = data.rfind(b"\xff\xd9")
    if end < pos:
        fail("no EOI")
    # Split the scan at restart markers; unstuff each piece into one bit string. The bytes
    # between two 0xFF go over whole (a step per byte was most of the reading).
    pieces, cur, i, expect = [], bytearray(), pos, 0
    while i < end:
        ff = data.find(b"\xff", i, end)
        if ff < 0:
            cur += data[i:end]
            break
        cur += data[i:ff]
        nxt = data[ff + 1]
        if nxt == 0x00:
            cur.append(0xFF)
        elif 0xD0 <= nxt <= 0xD7:
            if nxt != 0xD0 + expect:
                fail("restart marker out of order")
            expect = (expect + 1) % 8
            pieces.append(cur)
            cur = bytearray()
        else:
            fail("unexpected marker in scan")
        i = ff + 2
    pieces.append(cur)
    total = mcux * mcuy
    per = restart if restart else total
    if len(pieces) != -(-total // per):
        fail("%d pieces for %d MCUs" % (len(pieces), total))
    blocks = [np.zeros((mcuy * c[2], mcux * c[1], 64), dtype=np.int64) for c in comps]
    for p, piece in enumerate(pieces):
        bits = (format(int.from_bytes(piece, "big"), "0%db" % (8 * len(piece))) if piece else "") + "1" * 16
        at = 0

        def symbol(table):
            nonlocal at
            hit = table[int(bits[at:at + 16], 2)]
            if hit is None:
                fail("bad code")
            at += hit[1]
            return hit[0]

        def extra(size):
            nonlocal at
            if size == 0:
                return 0
            v = int(bits[at:at + size], 2)
            at += size
            return v if v >= 1 << (size - 1) else v - (1 << size) + 1

        pred = [0] * len(comps)
        for m in range(p * per, min(total, (p + 1) * per)):
            my, mx = divmod(m, mcux)
            for ci, (cid, h, v, tq) in enumerate(comps):
                dc_t, ac_t = huff[tables[ci][0]], huff[0x10 | tables[ci][1]]
                for by in range(v):
                    for bx in range(h):
                        # A list, put into the array whole: a numpy store per coefficient
                        # cost more than its decoding.
                        coef = [0] * 64
                        pred[ci] += extra(symbol(dc_t))
                        coef[0] = pred[ci]
                        k = 1
                        while k < 64:
                            rs = symbol(ac_t)
                            r, s = rs >> 4, rs & 15
                            if s == 0:
                                if r != 15:
                                    break
                                k += 16
                                continue
                            k += r
                            if k > 63:
                                fail("run past the block")
                            coef[k] = extra(s)
                            k += 1
                        blocks[ci][my * v + by, mx * h + bx] = coef
        # What is left must be the 1-padding of the last byte.
        rest = len(bits) - 16 - at
        if rest > 7 or bits[at:at + rest] != "1" * rest:
            fail("piece %d: %d bits left over" % (p, rest))
    return {"width": width, "height": height, "comps": comps, "qt": qt, "restart": restart, "tables": tables,
            "mcux": mcux, "mcuy": mcuy, "blocks": blocks}


def main():
    f = read(open(sys.argv[1], "rb").read())
    width, height, comps, qt = f["width"], f["height"], f["comps"], f["qt"]
    hmax = max(c[1] for c in comps)
    vmax = max(c[2] for c in comps)
    # Inverse DCT of every block at once.
    x = np.arange(8)
    cu = np.where(x == 0, np.sqrt(0.5), 1.0)
    basis = cu[:, None] * np.cos((2 * x[None, :] + 1) * x[:, None] * np.pi / 16) / 2  # [u, x]
    planes = []
    for ci, (cid, h, v, tq) in enumerate(comps):
        # Zig-zag to natural order, dequantised (the tables are stored in zig-zag order).
        natural = np.argsort(ZIGZAG)
        b = (f["blocks"][ci] * np.array(qt[tq]))[:, :, natural].astype(np.float64)
        ny, nx = b.shape[0], b.shape[1]
        c = b.reshape(ny, nx, 8, 8)  # [by, bx, v, u]
        # Contracted a pair at a time (optimize): the three at once walked every block 4,096
        # times over, most of the script's time.
        pix = np.einsum("vy,ux,abvu->abyx", basis, basis, c, optimize=True) + 128
        plane = pix.transpose(0, 2, 1, 3).reshape(ny * 8, nx * 8)
        plane = np.repeat(np.repeat(plane, vmax // v, axis=0), hmax // h, axis=1)
        planes.append(plane[:height, :width])
    if len(planes) == 1:
        out = np.clip(np.round(planes[0]), 0, 255).astype(np.uint8)
        header = b"P5\n%d %d\n255\n" % (width, height)
    else:
        y, cb, cr = planes[0], planes[1] - 128, planes[2] - 128
        rgb = np.stack([y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb], axis=-1)
        out = np.clip(np.round(rgb), 0, 255).astype(np.uint8)
        header = b"P6\n%d %d\n255\n" % (width, height)
    with open(sys.argv[2], "wb") as f:
        f.write(header + out.tobytes())


if __name__ == "__main__":
    main()
