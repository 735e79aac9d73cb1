#!/usr/bin/python3
"""Writes a small Lightroom Classic catalog for the application's import flow, with Python's
sqlite3 and the catalog tables the catalog read's tests use (libs/engine/tests/py).

usage: small_lrcat.py OUTDIR [PHOTOS [sparse]]

OUTDIR/Trip.lrcat holds PHOTOS photos (3 when not given) whose originals are OUTDIR/Photos/
IMG_0001.JPG ... : copies of a tests/data JPEG, each with a comment segment holding its number
so that no two have the same content; with "sparse", each is followed by a hole that makes it
64 MiB long (no disk space, but every byte read: an import that takes its time). Photo 1 is
rated 4 and picked, with develop settings and a keyword; a virtual copy of it and a photo whose
original is missing follow; the collection "Best" holds photo 1. Prints the catalog's path.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "libs", "engine", "tests", "py"))
from lightroom_catalogs import empty_catalog  # noqa: E402

JPEG = os.path.join(ROOT, "tests", "data", "exif-samples", "jpg", "Canon_40D.jpg")
LUA = 's = { Exposure2012 = 0.5, Contrast2012 = 10, WhiteBalance = "As Shot", }'


def main():
    out = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    sparse = len(sys.argv) > 3 and sys.argv[3] == "sparse"
    photos = os.path.join(out, "Photos")
    os.makedirs(photos, exist_ok=True)
    with open(JPEG, "rb") as f:
        jpeg = f.read()
    for n in range(1, count + 1):
        comment = f"photo {n}".encode()
        with open(os.path.join(photos, f"IMG_{n:04}.JPG"), "wb") as f:
            f.write(jpeg[:2] + b"\xff\xfe" + struct.pack(">H", len(comment) + 2) + comment + jpeg[2:])
            if sparse:
                f.truncate(64 << 20)

    db = os.path.join(out, "Trip.lrcat")
    con = empty_catalog(db)
    ex = con.execute
    ex("BEGIN")
    ex("INSERT INTO AgLibraryRootFolder (id_local, id_global, absolutePath, name) VALUES (1, 'ROOT-1', ?, 'Photos')",
       (photos + "/",))
    ex("INSERT INTO AgLibraryFolder (id_local, id_global, pathFromRoot, rootFolder) VALUES (2, 'FOLDER-2', '', 1)")
    # Files 10 + n, images n; the last file's original is not there.
    names = [f"IMG_{n:04}.JPG" for n in range(1, count + 1)] + ["IMG_9999.JPG"]
    for n, name in enumerate(names, start=1):
        base, ext = name.rsplit(".", 1)
        ex("INSERT INTO AgLibraryFile (id_local, id_global, baseName, extension, folder, idx_filename,"
           " originalFilename) VALUES (?, ?, ?, ?, 2, ?, ?)", (10 + n, f"FILE-{n}", base, ext, name, name))
        rating, pick = (4, 1) if n == 1 else (0, 0)
        ex("INSERT INTO Adobe_images (id_local, id_global, captureTime, fileFormat, fileHeight, fileWidth,"
           " orientation, pick, rating, rootFile) VALUES (?, ?, ?, 'JPG', 2592, 3888, 'AB', ?, ?, ?)",
           (n, f"IMAGE-{n}", "2024-06-01T10:00:00", pick, rating, 10 + n))
    copy = len(names) + 1
    ex("INSERT INTO Adobe_images (id_local, id_global, copyName, fileFormat, masterImage, orientation, rating,"
       " rootFile) VALUES (?, ?, 'Copy 1', 'JPG', 1, 'AB', 2, 11)", (copy, f"IMAGE-{copy}"))
    ex("INSERT INTO Adobe_imageDevelopSettings (id_local, image, text) VALUES (100, 1, ?)", (LUA,))
    ex("INSERT INTO AgLibraryKeyword (id_local, id_global, name, parent) VALUES (300, 'KW-300', NULL, NULL)")
    ex("INSERT INTO AgLibraryKeyword (id_local, id_global, name, parent) VALUES (301, 'KW-301', 'Harbour', 300)")
    ex("INSERT INTO AgLibraryKeywordImage (id_local, image, tag) VALUES (400, 1, 301)")
    ex("INSERT INTO AgLibraryCollection (id_local, creationId, name) VALUES (500, 'com.adobe.ag.library.collection',"
       " 'Best')")
    ex("INSERT INTO AgLibraryCollectionImage (id_local, collection, image, positionInCollection)"
       " VALUES (600, 500, 1, 'z1')")
    ex("COMMIT")
    con.close()
    print(db)


if __name__ == "__main__":
    main()
