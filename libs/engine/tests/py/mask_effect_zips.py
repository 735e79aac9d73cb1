"""Zip archives for the mask-effect import's tests, written with Python's own zipfile module.

  mask_effect_zips.py SPEC.json DIR   writes each archive SPEC names into DIR. SPEC maps an
      archive's file name to its members, each [name, content]: a text, {"zip": [members]}
      for an archive inside the archive, or {"zeros": N} for N zero bytes written in chunks.
"""
import io
import json
import os
import sys
import zipfile


def write(z, members):
    for name, content in members:
        if isinstance(content, str):
            z.writestr(zipfile.ZipInfo(name), content.encode("utf-8"), compress_type=zipfile.ZIP_DEFLATED)
        elif "zip" in content:
            inner = io.BytesIO()
            with zipfile.ZipFile(inner, "w") as nested:
                write(nested, content["zip"])
            z.writestr(zipfile.ZipInfo(name), inner.getvalue(), compress_type=zipfile.ZIP_STORED)
        else:
            info = zipfile.ZipInfo(name)
            info.compress_type = zipfile.ZIP_DEFLATED
            # Zlib's fastest level: the same bytes unpacked, and deflating hundreds of MiB of
            # zeros at the default level was most of a suite's time.
            info._compresslevel = 1
            chunk = bytes(1 << 20)
            left = content["zeros"]
            with z.open(info, "w", force_zip64=True) as f:
                while left > 0:
                    f.write(chunk[: min(left, len(chunk))])
                    left -= len(chunk)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        spec = json.load(f)
    for archive, members in spec.items():
        with zipfile.ZipFile(os.path.join(sys.argv[2], archive), "w") as z:
            write(z, members)


main()
