"""Writes small DNG files with tifffile, each with the samples it holds as NAME.expect
(little-endian uint16 or float32, row-major, interleaved) for the raw reader's tests.

Usage: make_dngs.py OUTPUT_FOLDER
"""
import sys
from pathlib import Path

import numpy as np
import tifffile

out = Path(sys.argv[1])
H, W = 48, 64
rng = np.random.default_rng(7)


def dng_tags(extra=()):
    tags = [
        (50706, 'B', 4, (1, 4, 0, 0), True),
        (254, 'I', 1, (0,), True),
        (271, 's', 0, 'Tifffile', True),
        (272, 's', 0, 'Test Camera', True),
    ]
    return tags + list(extra)


def cfa_tags(white, black, pattern=(0, 1, 1, 2)):
    return [
        (33421, 'H', 2, (2, 2), True),
        (33422, 'B', 4, pattern, True),
        (50717, 'I', 1, (white,), True),
        (50714, 'H', 1, (black,), True),
    ]


def mosaic(bits):
    y, x = np.mgrid[0:H, 0:W]
    v = (x * 53 + y * 97) % (1 << bits)
    v = (v + rng.integers(0, 7, size=v.shape)) % (1 << bits)
    return v


def save(name, data, expected, **kw):
    tifffile.imwrite(out / f'{name}.dng', data, **kw)
    expected.astype(expected.dtype.newbyteorder('<')).tofile(out / f'{name}.expect')


m8 = mosaic(8).astype(np.uint8)
save('cfa8', m8, m8.astype(np.uint16), photometric=32803, extratags=dng_tags(cfa_tags(255, 4)))

m16 = mosaic(16).astype(np.uint16)
save('cfa16', m16, m16, photometric=32803, extratags=dng_tags(cfa_tags(65535, 256)))
save('cfa16_big', m16, m16, photometric=32803, byteorder='>', extratags=dng_tags(cfa_tags(65535, 256, (1, 0, 2, 1))))
save('cfa16_deflate', m16, m16, photometric=32803, compression='zlib', extratags=dng_tags(cfa_tags(65535, 256)))
save('cfa16_pred2', m16, m16, photometric=32803, compression='zlib', predictor=True,
     extratags=dng_tags(cfa_tags(65535, 256)))
save('cfa16_tiles', m16, m16, photometric=32803, tile=(16, 32), extratags=dng_tags(cfa_tags(65535, 256)))
# Active area from row 1, column 1: the stored pattern GBRG belongs to the area.
save('cfa16_area', m16, m16, photometric=32803,
     extratags=dng_tags(cfa_tags(65535, 256, (1, 2, 0, 1)) + [(50829, 'I', 4, (1, 1, H - 1, W - 3), True)]))
# An area at even offsets keeps the phase, so other readers agree on the pattern too.
save('cfa16_area_even', m16, m16, photometric=32803,
     extratags=dng_tags(cfa_tags(65535, 256)) + [(50829, 'I', 4, (2, 4, H - 2, W - 2), True)])
# A linearisation table of 1024 entries on 10-bit data stored as 16-bit words.
m10 = mosaic(10).astype(np.uint16)
table = (np.arange(1024, dtype=np.float64) ** 2 / 1023.0 * 4).astype(np.uint16)
save('cfa_linearised', m10, table[m10], photometric=32803,
     extratags=dng_tags(cfa_tags(4092, 0) + [(50712, 'H', 1024, tuple(int(t) for t in table), True)]))

rgb = np.stack([mosaic(16), mosaic(16)[::-1], mosaic(16)[:, ::-1]], axis=-1).astype(np.uint16)
save('linear_rgb', rgb, rgb, photometric=34892, planarconfig='contig', extratags=dng_tags())
save('linear_rgb_planar', np.moveaxis(rgb, -1, 0).copy(), rgb, photometric=34892, planarconfig='separate',
     extratags=dng_tags())
f32 = (mosaic(12).astype(np.float32) / 4095.0)
save('float32', f32, f32, photometric=32803, extratags=dng_tags([(33421, 'H', 2, (2, 2), True),
                                                                (33422, 'B', 4, (0, 1, 1, 2), True)]))
f16 = (mosaic(10).astype(np.float16) / np.float16(1023.0)).astype(np.float16)
save('float16', f16, f16.astype(np.float32), photometric=32803,
     extratags=dng_tags([(33421, 'H', 2, (2, 2), True), (33422, 'B', 4, (0, 1, 1, 2), True)]))
frgb = np.stack([f32, f32[::-1], f32[:, ::-1]], axis=-1)
save('float32_rgb_deflate', frgb, frgb, photometric=34892, compression='zlib', extratags=dng_tags())
