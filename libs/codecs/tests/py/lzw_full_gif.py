# Writes a GIF whose LZW code table fills to its 4,096-code maximum and is then used as it
# stands, with no clear code (a "deferred clear", which the format allows and some encoders
# write): 96 x 96 pixels of a seeded random pattern over a 256-colour table.
import random
import struct
import sys


def lzw(indices, min_size=8):
    clear = 1 << min_size
    eoi = clear + 1
    table = {bytes([i]): i for i in range(clear)}
    nxt, width = eoi + 1, min_size + 1
    codes = [(clear, width)]
    w = bytes([indices[0]])
    for k in indices[1:]:
        wk = w + bytes([k])
        if wk in table:
            w = wk
            continue
        codes.append((table[w], width))
        if nxt < 4096:
            table[wk] = nxt
            nxt += 1
            if nxt > (1 << width) and width < 12:
                width += 1
        w = bytes([k])
    codes += [(table[w], width), (eoi, width)]
    assert nxt == 4096, "the table must fill"
    acc = n = 0
    out = bytearray()
    for code, wd in codes:
        acc |= code << n
        n += wd
        while n >= 8:
            out.append(acc & 255)
            acc >>= 8
            n -= 8
    if n:
        out.append(acc & 255)
    return bytes(out)


def main(path):
    w = h = 96
    rnd = random.Random(7)
    pixels = [rnd.randrange(256) for _ in range(w * h)]
    b = bytearray(b"GIF89a") + struct.pack("<HHBBB", w, h, 0xF7, 0, 0)
    for i in range(256):
        b += bytes([i, (i * 7) & 255, 255 - i])
    b += b"," + struct.pack("<HHHHB", 0, 0, w, h, 0) + bytes([8])
    data = lzw(pixels)
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        b += bytes([len(chunk)]) + chunk
    b += b"\x00;"
    with open(path, "wb") as f:
        f.write(b)


main(sys.argv[1])
