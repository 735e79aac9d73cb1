# seeds.py KIND OUT_DIR: writes seed inputs for the fuzz targets whose inputs no file of the
# repository holds (see cmake/ZorvaFuzz.cmake), small and deterministic:
#   gif          GIFs: one frame, interlaced, transparent, local tables, several blocks and
#                frames, LZW minimum code sizes 2 to 11, a full code table
#   bmp          BMPs of 1, 8, 24 and 32 bits, bottom-up and top-down, RLE
#   jpeg-eighth  baseline JPEGs (grey and colour, subsampled, with and without restart
#                intervals) behind the byte that picks the decoder's piece count
#   ljpeg        lossless JPEG frames (SOF3) of one to four components, predictors 1 to 7
#   obu          AV1 packets: a temporal delimiter, a sequence header, padding and frame OBUs
#   bytes        byte strings of several lengths, for targets that build their input from bytes
import io
import os
import random
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "libs", "codecs", "tests", "py"))


def write(out, name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def picture(w, h, seed):
    rnd = random.Random(seed)
    return [(x * 255 // max(w - 1, 1), y * 255 // max(h - 1, 1), rnd.randrange(256)) for y in range(h) for x in range(w)]


def gif(out):
    from PIL import Image
    from gif_lzw import lzw

    for name, mode, extra in [("plain", "P", {}), ("interlaced", "P", {"interlace": True}),
                              ("transparent", "P", {"transparency": 3})]:
        im = Image.new("RGB", (17, 9))
        im.putdata(picture(17, 9, 1))
        buf = io.BytesIO()
        im.convert(mode, palette=Image.ADAPTIVE, colors=16).save(buf, "GIF", **extra)
        write(out, f"{name}.gif", buf.getvalue())
    frames = []
    for k in range(3):
        im = Image.new("RGB", (8, 8), (k * 80, 255 - k * 80, 40))
        frames.append(im.convert("P", palette=Image.ADAPTIVE))
    buf = io.BytesIO()
    frames[0].save(buf, "GIF", save_all=True, append_images=frames[1:], duration=[0, 50, 50], loop=0, disposal=2)
    write(out, "animated.gif", buf.getvalue())
    # Several blocks with local tables and LZW code sizes beyond 8.
    for size in (2, 8, 9, 11):
        pixels = [(i * 7 + size) % 4 for i in range(48)]
        data, _ = lzw(pixels, size)
        body = b"," + struct.pack("<HHHHB", 2, 1, 8, 6, 0x81) + bytes(range(12)) + bytes([size])
        for i in range(0, len(data), 255):
            body += bytes([len(data[i:i + 255])]) + data[i:i + 255]
        head = b"GIF89a" + struct.pack("<HHBBB", 12, 8, 0xF1, 0, 0) + bytes(range(0, 48, 4))
        control = b"\x21\xf9\x04\x00\x00\x00\x00\x00"
        write(out, f"code-size-{size}.gif", head + control + body + b"\x00" + body + b"\x00;")
    rnd = random.Random(3)
    pixels = [rnd.randrange(256) for _ in range(64 * 64)]
    data, _ = lzw(pixels, 8)
    head = b"GIF89a" + struct.pack("<HHBBB", 64, 64, 0xF7, 0, 0) + bytes(rnd.randrange(256) for _ in range(768))
    body = b"," + struct.pack("<HHHHB", 0, 0, 64, 64, 0) + b"\x08"
    for i in range(0, len(data), 255):
        body += bytes([len(data[i:i + 255])]) + data[i:i + 255]
    write(out, "full-table.gif", head + body + b"\x00;")


def bmp(out):
    from PIL import Image

    im = Image.new("RGB", (13, 7))
    im.putdata(picture(13, 7, 2))
    for name, made in [("rgb24", im), ("rgba32", im.convert("RGBA")), ("p8", im.convert("P", palette=Image.ADAPTIVE)),
                       ("p4", im.convert("P", palette=Image.ADAPTIVE, colors=16)), ("mono", im.convert("1")),
                       ("grey", im.convert("L"))]:
        buf = io.BytesIO()
        made.save(buf, "BMP")
        write(out, f"{name}.bmp", buf.getvalue())
    # Top-down: a negative height.
    buf = io.BytesIO()
    im.save(buf, "BMP")
    data = bytearray(buf.getvalue())
    struct.pack_into("<i", data, 22, -7)
    write(out, "top-down.bmp", bytes(data))
    # 8-bit RLE, one run and an end of bitmap.
    palette = b"".join(bytes([i, 255 - i, i // 2, 0]) for i in range(256))
    rle = bytes([4, 9, 0, 0, 4, 3, 0, 1])
    info = struct.pack("<IiiHHIIiiII", 40, 4, 2, 1, 8, 1, len(rle), 2835, 2835, 256, 0)
    head = b"BM" + struct.pack("<IHHI", 14 + len(info) + len(palette) + len(rle), 0, 0, 14 + len(info) + len(palette))
    write(out, "rle8.bmp", head + info + palette + rle)


def jpeg_eighth(out, work):
    from PIL import Image

    for w, h, mode in [(64, 48, "RGB"), (37, 29, "RGB"), (40, 24, "L")]:
        im = Image.new("RGB", (w, h))
        im.putdata(picture(w, h, w))
        ppm = os.path.join(work, f"in-{w}.ppm")
        im.convert(mode).save(ppm)
        for name, args in [("plain", []), ("restart", ["-restart", "1"]), ("444", ["-sample", "1x1"])]:
            made = subprocess.run(["cjpeg", "-quality", "80", *args, ppm], check=True, capture_output=True).stdout
            for pieces in (0, 3):
                write(out, f"{mode}-{w}x{h}-{name}-{pieces}.bin", bytes([pieces]) + made)


class Bits:
    def __init__(self):
        self.out, self.acc, self.n = bytearray(), 0, 0

    def put(self, code, length):
        for i in reversed(range(length)):
            self.acc = self.acc << 1 | (code >> i & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc, self.n = 0, 0

    def done(self):
        if self.n:
            self.put((1 << (8 - self.n)) - 1, 8 - self.n)
        return bytes(self.out)


def ljpeg_frame(w, h, components, predictor, bits, seed):
    rnd = random.Random(seed)
    top = 1 << bits
    rows = [[[rnd.randrange(top // 4, top * 3 // 4) for _ in range(components)] for _ in range(w)] for _ in range(h)]
    # One table: difference category k has code k in four bits (lengths 4 only, 16 symbols).
    counts = [0, 0, 0, 16] + [0] * 12
    table = b"\xff\xc4" + struct.pack(">H", 2 + 1 + 16 + 16) + b"\x00" + bytes(counts) + bytes(range(16))
    sof = b"\xff\xc3" + struct.pack(">HBHHB", 8 + 3 * components, bits, h, w, components)
    sof += b"".join(bytes([c + 1, 0x11, 0]) for c in range(components))
    sos = b"\xff\xda" + struct.pack(">HB", 6 + 2 * components, components)
    sos += b"".join(bytes([c + 1, 0]) for c in range(components)) + bytes([predictor, 0, 0])
    out = Bits()
    for y in range(h):
        for x in range(w):
            for c in range(components):
                a = rows[y][x - 1][c] if x else None
                b = rows[y - 1][x][c] if y else None
                cc = rows[y - 1][x - 1][c] if x and y else None
                if x == 0 and y == 0:
                    p = 1 << (bits - 1)
                elif y == 0:
                    p = a
                elif x == 0:
                    p = b
                else:
                    p = [None, a, b, cc, a + b - cc, a + ((b - cc) >> 1), b + ((a - cc) >> 1), (a + b) // 2][predictor]
                d = (rows[y][x][c] - p) % 65536
                if d >= 32768:
                    d -= 65536
                k = abs(d).bit_length()
                out.put(k, 4)
                if k:
                    out.put(d if d > 0 else d + (1 << k) - 1, k)
    return b"\xff\xd8" + table + sof + sos + out.done() + b"\xff\xd9"


def ljpeg(out):
    for components in (1, 2, 3, 4):
        for predictor in (1, 4, 7):
            write(out, f"c{components}-p{predictor}.ljpeg", ljpeg_frame(6, 4, components, predictor, 12, components * 10 + predictor))


def leb128(n):
    out = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        out.append(byte | (0x80 if n else 0))
        if not n:
            return bytes(out)


def obu(kind, payload):
    return bytes([kind << 3 | 2]) + leb128(len(payload)) + payload


def obus(out):
    sequence = bytes([0x00, 0x00, 0x00, 0x0A, 0x0B, 0xF0, 0x00, 0x20, 0x00])
    write(out, "delimiter.obu", obu(2, b""))
    write(out, "sequence.obu", obu(2, b"") + obu(1, sequence))
    write(out, "frame.obu", obu(2, b"") + obu(1, sequence) + obu(6, bytes(range(40))))
    write(out, "padding.obu", obu(2, b"") + obu(15, bytes(7)) + obu(6, bytes(12)))


def random_bytes(out):
    rnd = random.Random(11)
    for n in (16, 64, 256, 1024, 4096):
        write(out, f"bytes-{n}.bin", bytes(rnd.randrange(256) for _ in range(n)))


def main(kind, out):
    os.makedirs(out, exist_ok=True)
    if kind == "gif":
        gif(out)
    elif kind == "bmp":
        bmp(out)
    elif kind == "jpeg-eighth":
        import tempfile
        with tempfile.TemporaryDirectory() as work:
            jpeg_eighth(out, work)
    elif kind == "ljpeg":
        ljpeg(out)
    elif kind == "obu":
        obus(out)
    elif kind == "bytes":
        random_bytes(out)
    else:
        sys.exit(f"seeds.py: no kind {kind}")


main(sys.argv[1], sys.argv[2])
