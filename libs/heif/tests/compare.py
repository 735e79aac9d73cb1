#!/usr/bin/python3
# Largest difference, in 8-bit steps, between our 16-bit PAM output and a PNG written by
# another decoder. Prints "<max> <width>x<height>x<channels>". Alpha is compared when both
# have it; a PNG without alpha against our RGBA compares colour only.
import sys
import zlib

import numpy as np


def read_png(path):
    """The samples as read, and the scale that turns them into 8-bit steps (None: they are)."""
    data = open(path, 'rb').read()
    if data[24] == 8 and data[28] == 0:
        # 8-bit: Pillow reads these quickly and exactly.
        from PIL import Image
        img = Image.open(path)
        mode = 'RGBA' if img.mode in ('RGBA', 'LA', 'PA') or 'transparency' in img.info else 'RGB'
        return np.asarray(img.convert(mode)), None
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
    pos, idat, ihdr = 8, b'', None
    while pos < len(data):
        n = int.from_bytes(data[pos:pos + 4], 'big')
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            ihdr = body
        elif kind == b'IDAT':
            idat += body
        pos += 12 + n
    w, h = int.from_bytes(ihdr[0:4], 'big'), int.from_bytes(ihdr[4:8], 'big')
    depth, ctype, interlace = ihdr[8], ihdr[9], ihdr[12]
    assert interlace == 0 and depth in (8, 16) and ctype in (0, 2, 4, 6), 'unsupported PNG layout'
    ch = {0: 1, 2: 3, 4: 2, 6: 4}[ctype]
    bpp = ch * depth // 8
    raw = zlib.decompress(idat)
    stride = w * bpp
    out = np.zeros((h, stride), dtype=np.int32)
    prev = np.zeros(stride, dtype=np.int32)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = np.frombuffer(raw, dtype=np.uint8, count=stride, offset=y * (stride + 1) + 1).astype(np.int32)
        cur = np.zeros(stride, dtype=np.int32)
        if f == 0:
            cur = line
        elif f == 2:
            cur = (line + prev) & 255
        else:
            for x in range(stride):
                a = cur[x - bpp] if x >= bpp else 0
                b = prev[x]
                c = prev[x - bpp] if x >= bpp else 0
                if f == 1:
                    p = a
                elif f == 3:
                    p = (a + b) // 2
                else:
                    pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                    p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                cur[x] = (line[x] + p) & 255
        out[y] = cur
        prev = cur
    if depth == 16:
        pix = (out[:, 0::2] << 8) | out[:, 1::2]
    else:
        pix = out
    pix = pix.reshape(h, w, ch)
    if ch == 1:
        pix = np.repeat(pix, 3, axis=2)
    elif ch == 2:
        pix = np.concatenate([np.repeat(pix[:, :, :1], 3, axis=2), pix[:, :, 1:]], axis=2)
    return pix, (1 << depth) - 1


def read_pam(path):
    data = open(path, 'rb').read()
    end = data.index(b'ENDHDR\n') + 7
    fields = dict(line.split(' ', 1) for line in data[:end].decode().splitlines()[1:-1])
    w, h, ch = int(fields['WIDTH']), int(fields['HEIGHT']), int(fields['DEPTH'])
    return np.frombuffer(data, dtype='>u2', offset=end, count=w * h * ch).reshape(h, w, ch)


def steps(pix, scale):
    pix = pix.astype(np.float64)
    return pix if scale is None else pix / scale * 255.0


ours, (theirs, scale) = read_pam(sys.argv[1]), read_png(sys.argv[2])
if ours.shape[:2] != theirs.shape[:2]:
    print('size', ours.shape, theirs.shape)
    sys.exit(1)
ch = min(ours.shape[2], theirs.shape[2])
# A band of rows at a time: a camera picture as whole float planes is hundreds of MB, whose
# pages cost more than the arithmetic.
diff = 0.0
for y in range(0, ours.shape[0], 128):
    band = np.abs(steps(ours[y:y + 128, :, :ch], 65535.0) - steps(theirs[y:y + 128, :, :ch], scale))
    diff = max(diff, band.max())
print('%.3f %dx%dx%d' % (diff, ours.shape[1], ours.shape[0], ch))
