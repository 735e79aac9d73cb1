# PSNR of an exported JPEG against the picture it was encoded from (a binary PPM), and that
# of libjpeg through Pillow at the same quality with full-resolution chroma, on one line.
import io
import sys

import numpy as np
from PIL import Image

reference = Image.open(sys.argv[1]).convert('RGB')
ours = Image.open(sys.argv[2]).convert('RGB')
quality = int(sys.argv[3])


def psnr(a, b):
    a = np.asarray(a).astype(np.float64)
    b = np.asarray(b).astype(np.float64)
    mse = ((a - b) ** 2).mean()
    return float('inf') if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


buf = io.BytesIO()
reference.save(buf, 'JPEG', quality=quality, subsampling=0)
buf.seek(0)
print('%.3f %.3f' % (psnr(reference, ours), psnr(reference, Image.open(buf).convert('RGB'))))
