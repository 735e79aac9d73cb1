"""Zip archives for the preset import's tests, written with Python's own zipfile module.

  write DIR   oracle.zip (stored and deflated members, a 65,535-byte comment, backslashed
              names, resource forks, hidden files, a doubled slash, "../" and "/" names, a
              member written with force_zip64) and bzip2.zip (one method-12 member); prints
              what zipfile itself reads from oracle.zip as JSON: [[name, hex of bytes], ...]
"""
import json
import os
import sys
import zipfile


def main():
    where = sys.argv[2]
    members = [
        ("Presets/Warm/a.xmp", b"<x:xmpmeta/>", zipfile.ZIP_DEFLATED),
        ("stored.txt", b"kept as it is", zipfile.ZIP_STORED),
        ("Folder\\Sub\\b.xmp", b"backslashed", zipfile.ZIP_DEFLATED),
        ("__MACOSX/._a.xmp", b"fork", zipfile.ZIP_STORED),
        (".DS_Store", b"finder", zipfile.ZIP_STORED),
        ("Presets//c.xmp", b"doubled", zipfile.ZIP_DEFLATED),
        ("Presets/.hidden/d.xmp", b"hidden", zipfile.ZIP_DEFLATED),
        ("Presets/", b"", zipfile.ZIP_STORED),
        ("../../x.xmp", b"escape", zipfile.ZIP_DEFLATED),
        ("/abs.xmp", b"absolute", zipfile.ZIP_DEFLATED),
        ("empty.xmp", b"", zipfile.ZIP_DEFLATED),
        ("big.lrtemplate", bytes(range(256)) * 300, zipfile.ZIP_DEFLATED),
    ]
    path = os.path.join(where, "oracle.zip")
    with zipfile.ZipFile(path, "w") as z:
        for name, data, method in members:
            z.writestr(zipfile.ZipInfo(name), data, compress_type=method)
        info = zipfile.ZipInfo("zip64.xmp")
        info.compress_type = zipfile.ZIP_DEFLATED
        with z.open(info, "w", force_zip64=True) as f:
            f.write(b"written with zip64 headers" * 10)
        z.comment = b"c" * 65535
    with zipfile.ZipFile(os.path.join(where, "bzip2.zip"), "w", zipfile.ZIP_BZIP2) as z:
        z.writestr("look.xmp", b"bzip2 data" * 20)
    with zipfile.ZipFile(path) as z:
        print(json.dumps([[i.filename, z.read(i).hex()] for i in z.infolist()]))


main()
