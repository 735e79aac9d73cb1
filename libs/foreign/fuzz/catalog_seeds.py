#!/usr/bin/python3
"""Seeds of the catalog rows' fuzzer: small catalogs of the tests' schema made by Python's sqlite3.

usage: catalog_seeds.py OUTDIR

Each seed is the fuzzer's input form: the image's length (little-endian u32), the image, then
its log. The catalogs hold a photo and XMP rows with a sound packet, a packet whose declared
length is wrong and one cut short; one of them keeps its last rows in its log.
"""
import os
import shutil
import sqlite3
import struct
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMA = os.path.join(HERE, "..", "tests", "data", "catalog_import", "schema.sql")
XMP = '<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF/></x:xmpmeta>'.encode()


def packet(text, declared=None):
    return struct.pack(">I", len(text) if declared is None else declared) + zlib.compress(text)


ROWS = [
    ("INSERT INTO AgLibraryRootFolder (id_local, id_global, absolutePath, name) VALUES (1, 'R1', '/photos/', 'Root')", ()),
    ("INSERT INTO AgLibraryFolder (id_local, id_global, pathFromRoot, rootFolder) VALUES (1, 'F1', 'a/', 1)", ()),
    ("INSERT INTO AgLibraryFile (id_local, id_global, folder, idx_filename) VALUES (1, 'FILE1', 1, 'one.jpg')", ()),
    ("INSERT INTO Adobe_images (id_local, id_global, rootFile, rating) VALUES (1, 'IMG1', 1, 4.5)", ()),
    ("INSERT INTO Adobe_AdditionalMetadata (id_local, id_global, image, xmp) VALUES (1, 'M1', 1, ?)", (packet(XMP),)),
    ("INSERT INTO Adobe_AdditionalMetadata (id_local, id_global, image, xmp) VALUES (2, 'M2', 1, ?)", (packet(XMP, 7),)),
    ("INSERT INTO Adobe_AdditionalMetadata (id_local, id_global, image, xmp) VALUES (3, 'M3', 1, ?)", (packet(XMP)[:12],)),
]


def write_seed(out, name, db):
    with open(db, "rb") as f:
        image = f.read()
    log = b""
    if os.path.exists(db + "-wal"):
        with open(db + "-wal", "rb") as f:
            log = f.read()
    with open(os.path.join(out, name), "wb") as f:
        f.write(struct.pack("<I", len(image)) + image + log)


def catalog(path, wal):
    con = sqlite3.connect(path)
    con.execute("PRAGMA page_size=1024")  # small pages keep the seeds small
    with open(SCHEMA, encoding="utf-8") as f:
        con.executescript(f.read())
    if wal:
        con.execute("PRAGMA journal_mode=WAL")
        con.execute("PRAGMA wal_autocheckpoint=0")
    for sql, args in ROWS:
        con.execute(sql, args)
        con.commit()
    return con


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp()
    try:
        for name, wal in (("plain", False), ("logged", True)):
            db = os.path.join(work, name + ".lrcat")
            con = catalog(db, wal)
            write_seed(out, name, db)  # while open, so that the log is still there
            con.close()
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
