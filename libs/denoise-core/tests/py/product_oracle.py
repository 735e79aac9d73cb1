"""An independent reader and writer of denoised-picture files, for the format tests.

  read FILE OUT          check FILE wholly and write its pixels to OUT (float32 RGB); print "ok W H"
  table OURS             compare OURS (65,536 float32, our decode table) with numpy's float16
  round IN OURS          compare OURS (uint16 codes) with IN (float32) through astype(float16)
  means FILE READS OUT   block means of FILE's pixels for each "left top width height scale whole" line
  hostile DIR            write the hostile files into DIR
"""
import json
import struct
import sys
import zlib

import numpy as np


def deflate(raw, level=3):
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    return c.compress(raw) + c.flush()


def inflate(data):
    return zlib.decompress(data, -15)


def decode(codes):
    """float32 of binary16 codes, the infinity and NaN codes read as +-65504."""
    codes = np.asarray(codes, dtype=np.uint16)
    values = codes.view("<f2").astype(np.float32)
    top = (codes & 0x7C00) == 0x7C00
    values[top] = np.where(codes[top] & 0x8000, np.float32(-65504), np.float32(65504))
    return values


def encode(values):
    """Codes as our writer stores them: clamped to +-65504, NaN as +0."""
    v = np.asarray(values, dtype=np.float32)
    codes = v.astype(np.float16).view(np.uint16).copy()
    codes[np.abs(v) >= 65504] = np.where(v[np.abs(v) >= 65504] < 0, 0xFBFF, 0x7BFF)
    codes[np.isnan(v)] = 0
    return codes


def planes_of(codes, width, rows):
    """Six byte planes (low, high of R, G, B) of a strip's (rows, width, 3) codes."""
    out = bytearray()
    for k in range(3):
        c = codes[:, :, k].reshape(-1)
        out += (c & 0xFF).astype(np.uint8).tobytes()
        out += (c >> 8).astype(np.uint8).tobytes()
    return bytes(out)


def build(width, height, key, codes, header=None, strips=None, table=None):
    """A file from (height, width, 3) codes; header, strips and table may be given instead."""
    if header is None:
        header = json.dumps({"width": width, "height": height, "strip": 128, "key": key}, separators=(",", ":"))
    header = header.encode() if isinstance(header, str) else header
    if strips is None:
        strips = [deflate(planes_of(codes[y:y + 128], width, min(128, height - y))) for y in range(0, height, 128)]
    if table is None:
        table = [(len(s), zlib.crc32(s)) for s in strips]
    out = b"BNDN" + struct.pack("<II", 1, len(header)) + header
    out += b"".join(struct.pack("<II", n, crc) for n, crc in table)
    return out + b"".join(strips)


def read(path):
    data = open(path, "rb").read()
    assert data[:4] == b"BNDN" and data[4] == 1, "magic or version"
    length = struct.unpack_from("<I", data, 8)[0]
    assert length <= 4096
    text = data[12:12 + length].decode()
    header = json.loads(text)
    expected = json.dumps({"width": header["width"], "height": header["height"], "strip": 128, "key": header["key"]},
                          separators=(",", ":"), ensure_ascii=False)
    assert text == expected, f"header {text!r}, not {expected!r}"
    width, height = header["width"], header["height"]
    n = (height + 127) // 128
    at = 12 + length
    table = [struct.unpack_from("<II", data, at + 8 * s) for s in range(n)]
    at += 8 * n
    assert len(data) == at + sum(t[0] for t in table), "length"
    rows = []
    for s, (size, crc) in enumerate(table):
        packed = data[at:at + size]
        at += size
        assert zlib.crc32(packed) == crc, f"crc of strip {s}"
        assert size <= width * 1536 + 4096
        raw = inflate(packed)
        r = min(128, height - 128 * s)
        assert len(raw) == 6 * width * r, f"strip {s} inflates to {len(raw)}"
        b = np.frombuffer(raw, dtype=np.uint8).reshape(6, r, width).astype(np.uint16)
        rows.append(np.stack([b[2 * k] | (b[2 * k + 1] << 8) for k in range(3)], axis=-1))
    return width, height, decode(np.concatenate(rows, axis=0))


def main():
    cmd = sys.argv[1]
    if cmd == "read":
        width, height, pixels = read(sys.argv[2])
        pixels.astype("<f4").tofile(sys.argv[3])
        print("ok", width, height)
    elif cmd == "table":
        ours = np.fromfile(sys.argv[2], dtype="<f4")
        theirs = decode(np.arange(65536, dtype=np.uint32).astype(np.uint16))
        bad = np.nonzero(ours.view(np.uint32) != theirs.view(np.uint32))[0]
        print("ok" if len(bad) == 0 else f"code {bad[0]:#06x}: ours {ours[bad[0]]!r}, numpy {theirs[bad[0]]!r}")
    elif cmd == "round":
        values = np.fromfile(sys.argv[2], dtype="<f4")
        ours = np.fromfile(sys.argv[3], dtype="<u2")
        with np.errstate(over="ignore", invalid="ignore"):
            theirs = values.astype(np.float16)
        finite = np.isfinite(theirs)
        bad = np.nonzero(finite & (theirs.view(np.uint16) != ours))[0]
        if len(bad):
            i = bad[0]
            print(f"{values[i]!r}: ours {ours[i]:#06x}, numpy {theirs.view(np.uint16)[i]:#06x}")
        else:
            print("ok", int(finite.sum()))
    elif cmd == "means":
        width, height, pixels = read(sys.argv[2])
        px = pixels.reshape(height, width, 3).astype(np.float64)
        # Sums over [0, y) x [0, x) for every corner: a block's sum from four of them.
        sums = np.zeros((height + 1, width + 1, 3))
        sums[1:, 1:] = px.cumsum(axis=0).cumsum(axis=1)
        out = []
        for line in open(sys.argv[3]):
            left, top, w, h, s, whole = map(int, line.split())
            if not whole:
                w, h = w // s * s, h // s * s
            xs = np.minimum(np.arange(left, left + w + s, s), left + w)
            ys = np.minimum(np.arange(top, top + h + s, s), top + h)
            xs, ys = np.unique(xs), np.unique(ys)
            block = sums[ys[1:]][:, xs[1:]] - sums[ys[:-1]][:, xs[1:]] - sums[ys[1:]][:, xs[:-1]] + sums[ys[:-1]][:, xs[:-1]]
            count = np.outer(np.diff(ys), np.diff(xs))[:, :, None]
            out.append((block / count).reshape(-1, 3))
        out = np.concatenate(out)
        np.asarray(out, dtype="<f8").tofile(sys.argv[4])
        print("ok", len(out))
    elif cmd == "hostile":
        hostile(sys.argv[2])
    else:
        raise SystemExit(f"unknown command {cmd}")


def hostile(folder):
    rng = np.random.default_rng(7)
    width, height, key = 8, 600, "hostile-key"
    codes = encode(rng.uniform(0.25, 1.0, size=(height, width, 3)))
    strips = [deflate(planes_of(codes[y:y + 128], width, min(128, height - y))) for y in range(0, height, 128)]
    good = build(width, height, key, codes, strips=strips)
    files = {}

    def header(**members):
        base = {"width": width, "height": height, "strip": 128, "key": key}
        base.update(members)
        return json.dumps({k: v for k, v in base.items() if v is not None}, separators=(",", ":"))

    files["good"] = good
    files["bad-magic"] = b"BNDX" + good[4:]
    files["version-2"] = good[:4] + b"\x02" + good[5:]
    files["junk-after-version"] = good[:5] + b"\xab\xcd\xef" + good[8:]
    files["too-short"] = good[:11]
    text = header()
    files["header-4096"] = build(width, height, key, codes, header=text + " " * (4096 - len(text)), strips=strips)
    files["header-4097"] = build(width, height, key, codes, header=text + " " * (4097 - len(text)), strips=strips)
    files["header-empty"] = build(width, height, key, codes, header="", strips=strips)
    files["header-not-json"] = build(width, height, key, codes, header="{width:8}", strips=strips)
    files["header-array"] = build(width, height, key, codes, header=f'[{width},{height},128,"{key}"]', strips=strips)
    files["header-extra-member"] = build(width, height, key, codes,
                                         header=text[:-1] + ',"model":"x"}', strips=strips)
    files["header-no-key"] = build(width, height, key, codes, header=header(key=None), strips=strips)
    files["header-twice"] = build(width, height, key, codes, header=text[:-1] + ',"width":8}', strips=strips)
    files["header-negative"] = build(width, height, key, codes, header=header(width=-8), strips=strips)
    files["strip-64"] = build(width, height, key, codes, header=header(strip=64), strips=strips)
    files["width-0"] = build(width, height, key, codes, header=header(width=0), strips=strips)
    files["width-131073"] = build(width, height, key, codes, header=header(width=131073), strips=strips)
    files["over-110-megapixels"] = build(width, height, key, codes, header=header(width=10500, height=10500),
                                         strips=strips)
    # Strip 0 padded with bytes after its stream up to the bound, and one byte more.
    bound = width * 1536 + 4096
    files["strip-at-bound"] = build(width, height, key, codes, strips=[strips[0] + b"\0" * (bound - len(strips[0]))] + strips[1:])
    files["strip-above-bound"] = build(width, height, key, codes,
                                       strips=[strips[0] + b"\0" * (bound + 1 - len(strips[0]))] + strips[1:])
    files["byte-appended"] = good + b"\0"
    files["byte-cut"] = good[:-1]
    end_of_table = 12 + len(text) + 8 * len(strips)
    at3 = end_of_table + sum(len(s) for s in strips[:3])
    flipped = bytearray(good)
    flipped[at3 + len(strips[3]) // 2] ^= 0x40
    files["strip-3-flipped"] = bytes(flipped)
    files["damaged-past-table"] = bytes(flipped) + b"junk"
    # Streams whose CRC is right but whose data is not: damaged, too long, too short.
    files["strip-1-bad-data"] = build(width, height, key, codes, strips=[strips[0], b"\xff" * 40] + strips[2:])
    longer = deflate(planes_of(codes[128:256], width, 128) + b"\0")
    files["strip-1-too-long"] = build(width, height, key, codes, strips=[strips[0], longer] + strips[2:])
    shorter = deflate(planes_of(codes[128:256], width, 128)[:-1])
    files["strip-1-too-short"] = build(width, height, key, codes, strips=[strips[0], shorter] + strips[2:])
    for name, data in files.items():
        with open(f"{folder}/{name}.bndn", "wb") as f:
            f.write(data)
    codes.astype("<u2").tofile(f"{folder}/good.codes")
    print("ok", len(files))


if __name__ == "__main__":
    main()
