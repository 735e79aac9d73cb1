# gif_tiled_frame.py OUT_DIR: writes GIFs whose first frame is made of several image blocks
# shown with no delay between them (the way a GIF carries more than 256 colours), and beside
# each one Pillow's picture of that frame as raw RGBA (NAME.rgba, not for "disposal", where
# Pillow 9 shows the block beneath a disposed one instead of clearing it as ImageMagick and
# browsers do), then prints one line "NAME FRAME" per file, FRAME being the index of the block
# that ends the frame.
#   tiles:       four 16 x 16 blocks, each with a local table of 256 colours of its own
#                (1,024 colours in the frame), the last one delayed, then a second frame
#                that must not show
#   transparent: a full-size block, then a smaller block with a transparent hole, the hole
#                letting the first block through; no second frame
#   disposal:    a block disposed to the background before the next is drawn
#   unmarked:    four blocks over the whole screen, opaque, without control or looping
#                extensions: an animation, whose first block is the first frame
import struct
import sys

from PIL import Image, ImageSequence

from gif_lzw import lzw


def control(delay, transparent=None, disposal=1):
    flags = (disposal << 2) | (1 if transparent is not None else 0)
    return b"\x21\xf9\x04" + struct.pack("<BHB", flags, delay, transparent or 0) + b"\x00"


def block(x, y, w, h, pixels, palette):
    out = b"," + struct.pack("<HHHHB", x, y, w, h, 0x87)
    out += bytes(palette)
    out += bytes([8])
    data, _ = lzw(pixels, clear_when_full=True)
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    return out + b"\x00"


def gif(w, h, parts):
    # A two-colour global table that no block uses.
    head = b"GIF89a" + struct.pack("<HHBBB", w, h, 0x80, 0, 0) + bytes([9, 9, 9, 9, 9, 9])
    return head + b"".join(parts) + b";"


def ramp(seed):
    return [((i * 37 + seed * 101) % 256, (i * 11 + seed * 53) % 256, (255 - i + seed * 17) % 256) for i in range(256)]


def flat(colours):
    return [c for rgb in colours for c in rgb]


def tiles():
    parts = []
    for t, (x, y) in enumerate([(0, 0), (16, 0), (0, 16), (16, 16)]):
        parts.append(control(10 if t == 3 else 0))
        parts.append(block(x, y, 16, 16, list(range(256)), flat(ramp(t))))
    parts.append(control(10))
    parts.append(block(0, 0, 32, 32, [7] * 1024, flat(ramp(9))))
    return gif(32, 32, parts), 3


def transparent():
    hole = [200 if 3 <= i % 12 < 9 and 3 <= i // 12 < 9 else i for i in range(144)]
    parts = [control(0), block(0, 0, 20, 20, [i % 256 for i in range(400)], flat(ramp(1))),
             control(0, transparent=200), block(4, 4, 12, 12, hole, flat(ramp(2)))]
    return gif(20, 20, parts), 1


def disposal():
    parts = [control(0), block(0, 0, 16, 16, list(range(256)), flat(ramp(3))),
             control(0, disposal=2), block(8, 0, 8, 8, list(range(64)), flat(ramp(4))),
             control(0), block(0, 8, 8, 8, list(range(64, 128)), flat(ramp(5)))]
    return gif(16, 16, parts), 2


def unmarked():
    parts = [block(0, 0, 12, 10, [(i + 29 * b) % 256 for i in range(120)], flat(ramp(b + 6))) for b in range(4)]
    return gif(12, 10, parts), 0


def main(out_dir):
    for name, make in [("tiles", tiles), ("transparent", transparent), ("disposal", disposal), ("unmarked", unmarked)]:
        data, frame = make()
        path = f"{out_dir}/{name}.gif"
        with open(path, "wb") as f:
            f.write(data)
        if name != "disposal":
            im = Image.open(path)
            pictures = [p.convert("RGBA") for p in ImageSequence.Iterator(im)]
            with open(f"{out_dir}/{name}.rgba", "wb") as f:
                f.write(pictures[frame].tobytes())
        print(name, frame)


main(sys.argv[1])
