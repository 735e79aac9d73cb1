# gif_code_sizes.py OUT_DIR SIZE...: writes one 4 x 4 picture as a GIF for each LZW minimum
# code size given (size-N.gif: a 16-colour global table, four colours used, so that size 2
# holds it too), with Pillow's RGBA of each beside it (size-N.rgba), and prints the names.
# giflib refuses sizes above 8, which Pillow and ImageMagick read.
import struct
import sys

from PIL import Image

from gif_lzw import lzw

PIXELS = [0, 1, 2, 3,
          3, 3, 3, 3,
          0, 1, 0, 1,
          2, 2, 1, 0]
PALETTE = [(i * 17, 255 - i * 13, (i * 71) % 256) for i in range(16)]


def write(path, min_size):
    head = b"GIF89a" + struct.pack("<HHBBB", 4, 4, 0xF3, 0, 0) + bytes(c for rgb in PALETTE for c in rgb)
    data, _ = lzw(PIXELS, min_size)
    body = b"," + struct.pack("<HHHHB", 0, 0, 4, 4, 0) + bytes([min_size])
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        body += bytes([len(chunk)]) + chunk
    with open(path, "wb") as f:
        f.write(head + body + b"\x00;")


def main(out, sizes):
    names = []
    for size in sizes:
        name = f"size-{size}"
        write(f"{out}/{name}.gif", size)
        with Image.open(f"{out}/{name}.gif") as im:
            assert list(im.getdata()) == PIXELS, f"Pillow reads {name}.gif differently"
            with open(f"{out}/{name}.rgba", "wb") as f:
                f.write(im.convert("RGBA").tobytes())
        names.append(name)
    print(" ".join(names))


main(sys.argv[1], [int(s) for s in sys.argv[2:]])
