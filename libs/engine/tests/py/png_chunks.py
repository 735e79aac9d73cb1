# Lists a PNG's chunks in order, one a line; cICP with its four bytes, cLLI with its two
# values (cd/m² × 10000). Checks every chunk's CRC.
import struct
import sys
import zlib

data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
pos = 8
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    (crc,) = struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])
    assert zlib.crc32(kind + body) == crc, 'bad CRC in ' + kind.decode('latin-1')
    name = kind.decode('latin-1')
    if name == 'cICP':
        print('cICP', *body)
    elif name == 'cLLI':
        print('cLLI', *struct.unpack('>II', body))
    else:
        print(name)
    pos += 12 + length

from PIL import Image  # noqa: E402

with Image.open(sys.argv[1]) as im:
    im.load()
    print('decoded', im.size[0], im.size[1])
