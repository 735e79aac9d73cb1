#!/usr/bin/python3
"""Makes the catalog and the originals bench_lightroom_import imports.

usage: lightroom_import_catalog.py SCHEMA OUTDIR

OUTDIR/photos/{n // 1000}/IMG_{n}.jpg, for n from 1 to 100,000: one small JPEG made with Pillow,
each copy with a COM segment after its SOI marker holding its number, so that every file has
content of its own. OUTDIR/Bench.lrcat: one root folder at OUTDIR/photos, a folder per thousand,
one image per file with a rating, a pick flag, a label, a capture time and two keywords, and 200
collections holding every image once.
"""
import io
import os
import sqlite3
import sys

from PIL import Image

IMAGES = 100_000


def base_jpeg():
    img = Image.new("RGB", (64, 48))
    img.putdata([((x * 4) % 256, (y * 5) % 256, ((x + y) * 3) % 256) for y in range(48) for x in range(64)])
    out = io.BytesIO()
    img.save(out, "JPEG", quality=85)
    return out.getvalue()


def main():
    schema_path, out = sys.argv[1], sys.argv[2]
    photos = os.path.join(out, "photos")
    jpeg = base_jpeg()
    for n in range(1, IMAGES + 1):
        folder = os.path.join(photos, str(n // 1000))
        if n % 1000 == 0 or n == 1:
            os.makedirs(folder, exist_ok=True)
        text = f"image {n}".encode("ascii")
        segment = b"\xff\xfe" + (len(text) + 2).to_bytes(2, "big") + text
        with open(os.path.join(folder, f"IMG_{n}.jpg"), "wb") as f:
            f.write(jpeg[:2] + segment + jpeg[2:])

    db = os.path.join(out, "Bench.lrcat")
    for path in (db, db + "-wal", db + "-journal"):
        if os.path.exists(path):
            os.remove(path)
    con = sqlite3.connect(db, isolation_level=None)
    con.execute("PRAGMA synchronous=OFF")
    with open(schema_path, encoding="utf-8") as f:
        con.executescript(f.read())
    ex = con.executemany
    con.execute("BEGIN")
    con.execute("INSERT INTO AgLibraryRootFolder (id_local, id_global, absolutePath, name) VALUES (1, 'ROOT-1', ?, 'Photos')",
                (photos + "/",))
    ex("INSERT INTO AgLibraryFolder (id_local, id_global, pathFromRoot, rootFolder) VALUES (?, ?, ?, 1)",
       [(k + 1, f"FOLDER-{k}", f"{k}/") for k in range(IMAGES // 1000 + 1)])
    ex("INSERT INTO AgLibraryFile (id_local, id_global, baseName, extension, folder, idx_filename, originalFilename)"
       " VALUES (?, ?, ?, 'jpg', ?, ?, ?)",
       [(n, f"FILE-{n}", f"IMG_{n}", n // 1000 + 1, f"IMG_{n}.jpg", f"IMG_{n}.jpg") for n in range(1, IMAGES + 1)])
    ex("INSERT INTO Adobe_images (id_local, id_global, captureTime, colorLabels, fileFormat, fileHeight, fileWidth,"
       " orientation, pick, rating, rootFile) VALUES (?, ?, ?, ?, 'JPG', 48, 64, 'AB', ?, ?, ?)",
       [(n, f"{n:08X}-BENCH-{n:012d}", f"2024-05-{1 + n % 28:02d}T10:{n % 60:02d}:00", "Red" if n % 5 == 0 else "",
         n % 3 - 1, n % 6, n) for n in range(1, IMAGES + 1)])
    ex("INSERT INTO AgLibraryKeyword (id_local, id_global, name, parent) VALUES (?, ?, ?, NULL)",
       [(k, f"KW-{k}", f"keyword {k}") for k in range(1, 101)])
    ex("INSERT INTO AgLibraryKeywordImage (id_local, image, tag) VALUES (?, ?, ?)",
       [(2 * n + j, n, 1 + (n * (j + 1)) % 100) for n in range(1, IMAGES + 1) for j in range(2)])
    ex("INSERT INTO AgLibraryCollection (id_local, creationId, name, parent, systemOnly)"
       " VALUES (?, 'com.adobe.ag.library.collection', ?, NULL, 0)",
       [(c, f"Collection {c}") for c in range(1, 201)])
    ex("INSERT INTO AgLibraryCollectionImage (id_local, collection, image, positionInCollection) VALUES (?, ?, ?, ?)",
       [(n, 1 + n % 200, n, f"z{n:06d}") for n in range(1, IMAGES + 1)])
    con.execute("COMMIT")
    con.close()


if __name__ == "__main__":
    main()
