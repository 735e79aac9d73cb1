# lzw_full_gif.py OUT_DIR: writes GIFs whose LZW code table fills to its 4,096-code maximum,
# each as a different encoder goes on from there, and prints their names:
#   deferred.gif   the full table used as it stands, no clear code (a "deferred clear", which
#                  the format allows and some encoders write): 96 x 96 random pixels, 256 colours
#   cleared.gif    a clear code each time the table fills: 160 x 160 random pixels
#   small.gif      4 colours with 2-bit codes, the table filled and used on
#   last-code.gif  the table's last code (4,095) used right after it is made (its string is the
#                  previous one and its own first pixel), then used on
#   last-reused.gif  the table's last code used again and again once the table is full (a
#                  reader that never stores code 4,095 reads these with the wrong string, and
#                  then runs out of codes before the picture is whole)
# Each file is checked to read back to its pixels with Pillow.
import random
import struct
import sys

from PIL import Image

from gif_lzw import lzw


def write(path, w, h, pixels, colours, min_size, clear_when_full=False):
    bits = max(1, (colours - 1).bit_length())
    b = bytearray(b"GIF89a") + struct.pack("<HHBBB", w, h, 0xF0 | (bits - 1), 0, 0)
    for i in range(1 << bits):
        b += bytes([i * 255 // ((1 << bits) - 1), (i * 7) & 255, 255 - i * 255 // ((1 << bits) - 1)])
    b += b"," + struct.pack("<HHHHB", 0, 0, w, h, 0) + bytes([min_size])
    data, full = lzw(pixels, min_size, clear_when_full)
    assert clear_when_full or full == 4096, "the table must fill"
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        b += bytes([len(chunk)]) + chunk
    b += b"\x00;"
    with open(path, "wb") as f:
        f.write(b)
    with Image.open(path) as im:
        assert im.size == (w, h) and list(im.getdata()) == pixels, f"Pillow reads {path} differently"


def random_pixels(n, colours, seed):
    rnd = random.Random(seed)
    return [rnd.randrange(colours) for _ in range(n)]


# Random pixels until the encoder's table holds 4,095 codes, then a run of one colour whose
# pair is not in the table: its pair becomes code 4,095 and is sent at once.
def last_code_pixels(w, seed):
    rnd = random.Random(seed)
    table = {bytes([i]) for i in range(256)}
    nxt = 258
    pixels = [rnd.randrange(256)]
    cur = bytes(pixels)
    while nxt < 4094:
        k = rnd.randrange(256)
        pixels.append(k)
        if cur + bytes([k]) in table:
            cur += bytes([k])
            continue
        table.add(cur + bytes([k]))
        nxt += 1
        cur = bytes([k])
    c = next(c for c in range(256) if bytes([c, c]) not in table and cur + bytes([c]) not in table)
    pixels += [c] * 6
    pixels += [rnd.randrange(256) for _ in range(-len(pixels) % w + 4 * w)]
    return pixels


# The strings of the codes a deferred-clear encoder makes from `pixels` (8-bit codes).
def code_strings(pixels):
    table = {bytes([i]): i for i in range(256)}
    strings, nxt, cur = {}, 258, bytes(pixels[:1])
    for k in pixels[1:]:
        if cur + bytes([k]) in table:
            cur += bytes([k])
            continue
        if nxt < 4096:
            table[cur + bytes([k])] = nxt
            strings[nxt] = cur + bytes([k])
            nxt += 1
        cur = bytes([k])
    return strings


# Random pixels that fill the table, then the last code's string again and again with one to
# four random pixels between (where the encoder's match ends varies, so most repeats are sent
# as code 4,095).
def last_reused_pixels(w, h, seed):
    rnd = random.Random(seed)
    pixels = [rnd.randrange(256) for _ in range(w * h // 2)]
    last = code_strings(pixels)[4095]
    while len(pixels) < w * h - 64:
        pixels += list(last) + [rnd.randrange(256) for _ in range(rnd.randrange(1, 5))]
    return pixels + [0] * (w * h - len(pixels))


def main(out):
    write(f"{out}/deferred.gif", 96, 96, random_pixels(96 * 96, 256, 7), 256, 8)
    write(f"{out}/cleared.gif", 160, 160, random_pixels(160 * 160, 256, 8), 256, 8, clear_when_full=True)
    write(f"{out}/small.gif", 200, 150, random_pixels(200 * 150, 4, 9), 4, 2)
    pixels = last_code_pixels(128, 10)
    write(f"{out}/last-code.gif", 128, len(pixels) // 128, pixels, 256, 8)
    write(f"{out}/last-reused.gif", 128, 128, last_reused_pixels(128, 128, 3), 256, 8)
    print("deferred.gif cleared.gif small.gif last-code.gif last-reused.gif")


main(sys.argv[1])
