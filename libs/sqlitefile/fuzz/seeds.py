#!/usr/bin/python3
"""Seeds of the SQLite reader's fuzzer, made from the tests' database files.

usage: seeds.py OUTDIR

Each seed is the fuzzer's input form: the image's length (little-endian u32), the image, then
its log. Only files of up to 256 KB are kept, so that runs stay quick.
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PY = os.path.join(HERE, "..", "tests", "py")
PATCHED = ["plain", "levels-65", "shared-child", "cycle", "overflow-self", "long-text", "payload-4062", "utf16-pair",
           "alias-past-stored", "schema-repeated-root", "schema-bad-sql", "seven-columns", "infinite-real"]


def seed(out, name, db, wal=None):
    with open(db, "rb") as f:
        image = f.read()
    log = b""
    if wal:
        with open(wal, "rb") as f:
            log = f.read()
    if len(image) + len(log) > 256 * 1024:
        return
    with open(os.path.join(out, name), "wb") as f:
        f.write(struct.pack("<I", len(image)) + image + log)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([sys.executable, os.path.join(PY, "sqlite_fixtures.py"), d], check=True)
        with open(os.path.join(d, "manifest.tsv"), encoding="utf-8") as f:
            for line in f:
                name, db, wal = line.rstrip("\n").split("\t")
                seed(out, name, db, None if wal == "-" else wal)
        for case in PATCHED:
            db = os.path.join(d, case + ".db")
            subprocess.run([sys.executable, os.path.join(PY, "sqlite_patch.py"), case, db], check=True)
            seed(out, case, db)


if __name__ == "__main__":
    main()
