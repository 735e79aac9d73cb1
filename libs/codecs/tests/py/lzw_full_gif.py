# Writes a GIF whose LZW code table fills to its 4,096-code maximum and is then used as it
# stands, with no clear code (a "deferred clear", which the format allows and some encoders
# write): 96 x 96 pixels of a seeded random pattern over a 256-colour table.
import random
import struct
import sys

from gif_lzw import lzw


def main(path):
    w = h = 96
    rnd = random.Random(7)
    pixels = [rnd.randrange(256) for _ in range(w * h)]
    b = bytearray(b"GIF89a") + struct.pack("<HHBBB", w, h, 0xF7, 0, 0)
    for i in range(256):
        b += bytes([i, (i * 7) & 255, 255 - i])
    b += b"," + struct.pack("<HHHHB", 0, 0, w, h, 0) + bytes([8])
    data, full = lzw(pixels)
    assert full == 4096, "the table must fill"
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        b += bytes([len(chunk)]) + chunk
    b += b"\x00;"
    with open(path, "wb") as f:
        f.write(b)


main(sys.argv[1])
