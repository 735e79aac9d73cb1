"""Reads a PDF the way a strict reader would: from startxref to the cross-reference table,
each entry to its "N 0 obj", each stream by its /Length to "endstream", and every Flate
stream through zlib.decompress.

  pdf_objects.py FILE     prints "xref ok" (or "xref bad N"), "order N N ...", then one
                          "obj N <dictionary>" line per object and, for each stream,
                          "stream N <stored bytes> <decoded bytes> <crc32 hex of decoded>"
  pdf_objects.py --inflate DIR  for each NAME.z: "NAME <decoded bytes> <crc32 hex of decoded>"
"""
import os
import re
import sys
import zlib


def read_pdf(path):
    data = open(path, 'rb').read()
    m = re.search(rb'startxref\n(\d+)\n%%EOF\n$', data)
    if not m:
        print('no startxref')
        return
    xref = int(m.group(1))
    if data[xref:xref + 5] != b'xref\n':
        print('startxref misses the table')
        return
    head = data[xref:].split(b'\n', 3)
    first, size = map(int, head[1].split())
    table = data[xref + len(head[0]) + len(head[1]) + 2:]
    entries = [table[20 * i:20 * i + 20] for i in range(size)]
    if first != 0 or entries[0] != b'0000000000 65535 f \n':
        print('xref bad 0')
        return
    bad = []
    offsets = {}
    for n in range(1, size):
        e = entries[n]
        if not re.fullmatch(rb'\d{10} 00000 n \n', e):
            bad.append(n)
            continue
        off = int(e[:10])
        if not data[off:].startswith(b'%d 0 obj\n' % n) or (off > 0 and data[off - 1:off] != b'\n'):
            bad.append(n)
        offsets[n] = off
    print('xref ok' if not bad else 'xref bad ' + ' '.join(map(str, bad)))
    order = sorted(offsets, key=lambda n: offsets[n])
    print('order ' + ' '.join(map(str, order)))
    for n in order:
        start = offsets[n] + len(b'%d 0 obj\n' % n)
        end = data.index(b'\nendobj\n', start)
        s = data.find(b'\nstream\n', start, end)
        dictionary = data[start:s if s >= 0 else end]
        print('obj %d %s' % (n, dictionary.decode('latin-1')))
        if s < 0:
            continue
        length = int(re.search(rb'/Length (\d+)', dictionary).group(1))
        body = data[s + 8:s + 8 + length]
        tail = b'\nendstream\nendobj\n'
        if data[s + 8 + length:s + 8 + length + len(tail)] != tail:
            print('stream %d misses endstream' % n)
            continue
        if b'/FlateDecode' in dictionary:
            decoded = zlib.decompress(body)
            print('stream %d %d %d %08x' % (n, len(body), len(decoded), zlib.crc32(decoded)))
        else:
            print('stream %d %d - -' % (n, len(body)))


def inflate_all(folder):
    for name in sorted(os.listdir(folder)):
        if name.endswith('.z'):
            data = zlib.decompress(open(os.path.join(folder, name), 'rb').read())
            print('%s %d %08x' % (name[:-2], len(data), zlib.crc32(data)))


if __name__ == '__main__':
    if sys.argv[1] == '--inflate':
        inflate_all(sys.argv[2])
    else:
        read_pdf(sys.argv[1])
