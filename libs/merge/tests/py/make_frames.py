"""Writes the small photo files of the frame loader's tests into OUTPUT_FOLDER.

Usage: make_frames.py OUTPUT_FOLDER OPCODE_LIST_FILE [WIDTH HEIGHT]

  lens.dng     LinearRaw RGB 64 x 48 (or the size given), 16-bit, opcode list 3 from
               OPCODE_LIST_FILE, a default crop 8 pixels smaller at (4, 2), orientation 6,
               white-balance neutral (0.5, 1, 0.8)
  plain.dng    the same picture without opcodes, crop or orientation
  broken.dng   plain.dng with its strip placed beyond the end of the file
  white.jpg    a grey picture with a white patch (its brightest pixels decode to 1.0)
  dark.jpg     a smooth gradient that peaks near 0.5 in linear light
  black.png    all black
  pileup.png   half of it at one level, the rest far below
  ramp.png     a smooth ramp up to the same level
  turned.jpg   EXIF orientation 6
DNGs are written as the raw reader's tests write theirs (tifffile with the DNG tags).
"""
import sys
from pathlib import Path

import numpy as np
import tifffile
from PIL import Image

out = Path(sys.argv[1])
opcodes = Path(sys.argv[2]).read_bytes()
W, H = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) > 4 else (64, 48)


def dng_tags(extra=()):
    tags = [
        (50706, 'B', 4, (1, 4, 0, 0), True),
        (254, 'I', 1, (0,), True),
        (271, 's', 0, 'Tifffile', True),
        (272, 's', 0, 'Test Camera', True),
        (50717, 'I', 1, (65535,), True),
        (50721, 'i', 18, (1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1), True),  # ColorMatrix1
        (50778, 'H', 1, (21,), True),
        (50728, '2I', 3, (1, 2, 1, 1, 4, 5), True),  # AsShotNeutral 0.5, 1, 0.8
    ]
    return tags + list(extra)


y, x = np.mgrid[0:H, 0:W]
rgb = np.stack([x * 900 + 1000, y * 1100 + 2000, (x + y) * 500 + 500], axis=-1).astype(np.uint16)
tifffile.imwrite(out / 'plain.dng', rgb, photometric=34892, planarconfig='contig', extratags=dng_tags())
tifffile.imwrite(out / 'lens.dng', rgb, photometric=34892, planarconfig='contig',
                 extratags=dng_tags([(51022, 'B', len(opcodes), opcodes, True),
                                     (50719, 'I', 2, (4, 2), True), (50720, 'I', 2, (W - 8, H - 8), True),
                                     (274, 'H', 1, (6,), True)]))

broken = bytearray((out / 'plain.dng').read_bytes())
for i in range(int.from_bytes(broken[8:10], 'little')):
    entry = 10 + 12 * i
    if int.from_bytes(broken[entry:entry + 2], 'little') == 273:  # StripOffsets, one inline LONG
        broken[entry + 8:entry + 12] = (len(broken) * 4).to_bytes(4, 'little')
(out / 'broken.dng').write_bytes(broken)

grey = np.full((H, W, 3), 128, np.uint8)
grey[H // 5:H * 5 // 8, W // 3:W * 2 // 3] = 255
Image.fromarray(grey).save(out / 'white.jpg', quality=95)

ramp = np.clip((x + y) / (W + H - 2) * 188, 0, 255).astype(np.uint8)
Image.fromarray(np.stack([ramp] * 3, axis=-1)).save(out / 'dark.jpg', quality=95)

Image.fromarray(np.zeros((H, W, 3), np.uint8)).save(out / 'black.png')

pile = np.full((H, W, 3), 90, np.uint8)
pile[:, : W // 2] = 200
Image.fromarray(pile).save(out / 'pileup.png')
# Every level up to the top about equally often: the band below the top is dense.
smooth = (np.arange(H * W) / (H * W - 1) * 200).round().astype(np.uint8).reshape(H, W)
Image.fromarray(np.stack([smooth] * 3, axis=-1)).save(out / 'ramp.png')

exif = Image.Exif()
exif[0x0112] = 6
turned = np.zeros((H, W, 3), np.uint8)
turned[:, :8] = 255  # a bright left edge, at the top once turned
Image.fromarray(turned).save(out / 'turned.jpg', quality=95, exif=exif.tobytes())
