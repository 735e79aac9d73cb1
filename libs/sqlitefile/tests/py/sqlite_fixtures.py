#!/usr/bin/python3
"""Makes the database files the SQLite reader's tests compare against the sqlite3 program.

usage: sqlite_fixtures.py OUTDIR

Every file is made by the sqlite3 command-line program from
libs/foreign/tests/data/catalog_import/schema.sql and the rows below; a few logs are then damaged on purpose. OUTDIR/manifest.tsv lists
"name<TAB>database<TAB>log or -" per fixture. Anything unexpected ends the script with an error.
"""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The other program's catalog schema, which the engine's catalog tests read too.
SCHEMA = os.path.join(HERE, "..", "..", "..", "foreign", "tests", "data", "catalog_import", "schema.sql")
NO_CHECKPOINT = [".dbconfig no_ckpt_on_close on", "PRAGMA journal_mode=WAL", "PRAGMA wal_autocheckpoint=0"]


def cli(db, *commands, sql=None):
    """Runs sqlite3 on db: the dot-commands or statements, then sql, one session on stdin."""
    script = "PRAGMA synchronous=OFF;\n" + "".join(c + ("\n" if c.startswith(".") else ";\n") for c in commands) + (sql or "")
    result = subprocess.run(["sqlite3", "-batch", db], input=script, capture_output=True, text=True)
    if result.returncode != 0 or result.stderr.strip():
        sys.exit(f"sqlite3 failed on {db}: {result.stderr}")
    return result.stdout


def schema_text():
    with open(SCHEMA, encoding="utf-8") as f:
        return f.read()


def catalog_rows(n):
    """A few rows in every catalog table, sharing ids the way a catalog does."""
    return f"""
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {n})
INSERT INTO AgLibraryRootFolder (id_local, id_global, absolutePath, name, relativePathFromCatalog)
  SELECT i, 'ROOT-' || i, '/Users/ann/Pictures/Root ' || i || '/', 'Root ' || i, NULL FROM k WHERE i <= 2;
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {n})
INSERT INTO AgLibraryFolder (id_local, id_global, pathFromRoot, rootFolder) SELECT i, 'FOLDER-' || i, '2024/' || i || '/', 1 + i % 2 FROM k;
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {n})
INSERT INTO AgLibraryFile (id_local, id_global, baseName, extension, folder, idx_filename, originalFilename)
  SELECT i, 'FILE-' || i, 'IMG_' || i, 'CR2', i, 'IMG_' || i || '.CR2', 'IMG_' || i || '.CR2' FROM k;
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {n})
INSERT INTO Adobe_images (id_local, id_global, captureTime, colorLabels, copyName, fileFormat, fileHeight, fileWidth,
                          masterImage, orientation, pick, rating, rootFile)
  SELECT i, 'IMAGE-' || i, '2024-05-0' || (1 + i % 9) || 'T10:00:00', CASE i % 3 WHEN 0 THEN 'Red' ELSE '' END,
         CASE WHEN i % 7 = 0 THEN 'Copy 1' END, 'RAW', 4000, 6000.5, CASE WHEN i % 7 = 0 THEN i - 1 END,
         'AB', i % 2, i % 6, i FROM k;
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {n})
INSERT INTO Adobe_imageDevelopSettings (id_local, image, text)
  SELECT i, i, 's = {{ Exposure2012 = ' || (i % 5) || '.25, Contrast2012 = -999999, WhiteBalance = "As Shot", }}' FROM k;
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {n})
INSERT INTO Adobe_AdditionalMetadata (id_local, id_global, image, xmp) SELECT i, 'XMP-' || i, i, CAST(zeroblob(40) || randomblob(i % 300) AS BLOB) FROM k;
INSERT INTO AgLibraryKeyword (id_local, id_global, name, parent) VALUES (1, 'KW-1', NULL, NULL), (2, 'KW-2', 'Places', 1),
  (3, 'KW-3', 'Zürich', 2), (4, 'KW-4', 'Ålesund 🏔', 2);
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {n})
INSERT INTO AgLibraryKeywordImage (id_local, image, tag) SELECT i, i, 2 + i % 3 FROM k;
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {n} * 3)
INSERT INTO Adobe_libraryImageDevelopHistoryStep (id_local, id_global, dateCreated, image, name, text)
  SELECT i, 'STEP-' || i, 700000000.5 + i, 1 + i % {n}, 'Exposure', 's = {{ Exposure2012 = ' || i || ' }}' FROM k;
INSERT INTO Adobe_libraryImageDevelopSnapshot (id_local, id_global, image, name, text) VALUES (1, 'SNAP-1', 1, 'Before', 's = {{}}');
INSERT INTO AgLibraryCollection (id_local, creationId, genealogy, name, parent, systemOnly) VALUES
  (1, 'com.adobe.ag.library.group', '/11', 'Trips', NULL, ''), (2, 'com.adobe.ag.library.collection', '/11/22', 'Norway', 1, ''),
  (3, 'com.adobe.ag.library.smart_collection', '/13', 'Five stars', NULL, ''), (4, 'com.adobe.ag.library.collection', '/14', 'quick', NULL, 1);
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {n})
INSERT INTO AgLibraryCollectionImage (id_local, collection, image, pick, positionInCollection) SELECT i, 2, i, 0, 'z' || i FROM k;
INSERT INTO AgLibraryCollectionContent (id_local, collection, content, owningModule) VALUES (1, 3, 's = {{ rating = 5 }}', 'ag.library.smart_collection');
INSERT INTO "Quoted ""Table"" Name" VALUES ('a''b', 1, x'00ff'), ('', NULL, x'');
INSERT INTO AgWideCache (c0, c150, c299) VALUES (1, 2, 3), (NULL, NULL, 4);
"""


VALUES = """
CREATE TABLE samples (id INTEGER PRIMARY KEY, v);
INSERT INTO samples (v) VALUES (NULL), (0), (1), (-1), (127), (128), (-128), (-129), (32767), (32768), (-32769),
  (8388607), (8388608), (-8388609), (2147483647), (2147483648), (-2147483649), (140737488355327), (140737488355328),
  (-140737488355329), (9223372036854775807), (-9223372036854775808), (0.0), (-0.0), (0.1), (1.5), (-2.75e-300),
  (1.7976931348623157e308), (4.9e-324), (3.0), (1e15), (123456789.123456789), (''), ('plain text'), ('é ü ß 日本 😀'),
  (char(65279) || 'after a byte-order mark'), ('line' || char(10) || 'feed and ''quotes'''), (x''), (x'00'), (x'deadbeef00');
CREATE TABLE sized (id INTEGER PRIMARY KEY, kind, v);
"""


def sized_rows(page_size, reserved=0, reach=2):
    """Texts and blobs whose payload lies on both sides of each overflow threshold."""
    usable = page_size - reserved
    max_local = usable - 35
    min_local = max(0, (usable - 12) * 32 // 255 - 23)
    points = set()
    for j in range(reach + 1):
        points.add(max_local + j * (usable - 4))
        points.add(min_local + j * (usable - 4))
    lengths = sorted({p + d for p in points for d in range(-4, 4) if p + d > 0})
    rows = []
    for length in lengths:
        # The payload is the header (length, two serial types) plus the value: the value's
        # length is picked so that the payload lands on the threshold.
        rows.append(f"INSERT INTO sized (kind, v) VALUES ('text', substr(hex(randomblob({length})), 1, {length}));")
        rows.append(f"INSERT INTO sized (kind, v) VALUES ('blob', randomblob({length}));")
    return "\n".join(rows)


def make(out, name, setup, sql, wal=False):
    db = os.path.join(out, name + ".db")
    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(db + suffix):
            os.remove(db + suffix)
    cli(db, *setup, sql=sql)
    return db


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    manifest = []
    schema = schema_text()

    for page_size in (512, 1024, 2048, 4096, 8192, 16384, 32768, 65536):
        name = f"page-{page_size}"
        db = make(out, name, [f"PRAGMA page_size={page_size}"],
                  schema + catalog_rows(40) + VALUES + sized_rows(page_size))
        if cli(db, "PRAGMA page_size").strip() != str(page_size):
            sys.exit(f"{name}: page size not taken")
        manifest.append((name, db, "-"))

    for encoding in ("UTF-8", "UTF-16le", "UTF-16be"):
        name = "encoding-" + encoding.lower()
        db = make(out, name, [f"PRAGMA encoding='{encoding}'"], schema + catalog_rows(20) + VALUES + sized_rows(1024))
        manifest.append((name, db, "-"))

    db = make(out, "reserved-32", ["PRAGMA page_size=1024"], schema + catalog_rows(30) + VALUES)
    cli(db, ".filectrl reserve_bytes 32", "VACUUM")
    with open(db, "rb") as f:
        if f.read(21)[20] != 32:
            sys.exit("reserved-32: reserve_bytes not taken")
    cli(db, sql=sized_rows(1024, reserved=32))
    manifest.append(("reserved-32", db, "-"))

    db = make(out, "large-values", ["PRAGMA page_size=4096"], VALUES + """
INSERT INTO sized (kind, v) VALUES ('text', substr(hex(randomblob(1048576)), 1, 1048576)), ('blob', randomblob(1048577)),
  ('text', substr(hex(randomblob(5000000)), 1, 10000000)), ('blob', randomblob(10000000));
""")
    manifest.append(("large-values", db, "-"))

    db = make(out, "deep-tree", ["PRAGMA page_size=512"], """
CREATE TABLE rows (id INTEGER PRIMARY KEY, label TEXT, n);
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 30000)
INSERT INTO rows (label, n) SELECT 'row number ' || i || ' ' || hex(randomblob(20)), i * 3 FROM k;
""")
    # Levels of the table's tree: the root's path is "/", a child's "/000/", and so on.
    levels = cli(db, "SELECT max(length(path) - length(replace(path, '/', ''))) FROM dbstat WHERE name = 'rows'")
    if int(levels.strip()) < 4:
        sys.exit(f"deep-tree: only {levels.strip()} levels")
    manifest.append(("deep-tree", db, "-"))

    db = make(out, "freelist", ["PRAGMA page_size=1024"], schema + catalog_rows(60) + """
CREATE TABLE scratch (id INTEGER PRIMARY KEY, filler);
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 3000)
INSERT INTO scratch (filler) SELECT randomblob(300) FROM k;
DELETE FROM scratch WHERE id % 10 != 0;
DELETE FROM Adobe_images WHERE id_local % 3 = 0;
""")
    if int(cli(db, "PRAGMA freelist_count").strip()) <= 0:
        sys.exit("freelist: no free pages")
    manifest.append(("freelist", db, "-"))

    db = make(out, "added-column", [], """
CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT);
INSERT INTO people (name) VALUES ('Ann'), ('Bo'), ('Cy');
ALTER TABLE people ADD COLUMN city TEXT DEFAULT 'Oslo';
INSERT INTO people (name, city) VALUES ('Di', 'Bergen'), ('Ed', NULL);
""")
    manifest.append(("added-column", db, "-"))

    # Logs. The file holds the schema and a few rows; what follows stays in the log, which
    # also rewrites page 1 (a new table) and grows the database past the file's end.
    def logged(name, page_size, body, check=True):
        db = make(out, name, [f"PRAGMA page_size={page_size}"], schema + catalog_rows(10))
        cli(db, *NO_CHECKPOINT, sql=body)
        if not os.path.exists(db + "-wal") or os.path.getsize(db + "-wal") == 0:
            sys.exit(f"{name}: no log left")
        if not check:
            return db
        with open(db + "-wal", "rb") as f:
            wal = f.read()
        file_pages = os.path.getsize(db) // page_size
        logged_pages = {int.from_bytes(wal[at:at + 4], "big") for at in range(32, len(wal), page_size + 24)}
        if check and 1 not in logged_pages or max(logged_pages) <= file_pages:
            sys.exit(f"{name}: the log should rewrite page 1 and hold pages past the file's end")
        return db

    grow = """
CREATE TABLE logged (id INTEGER PRIMARY KEY, v);
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 400)
INSERT INTO logged (v) SELECT randomblob(100 + i) FROM k;
UPDATE Adobe_images SET rating = 5 WHERE id_local = 3;
"""
    db = logged("wal-open", 4096, grow + "INSERT INTO logged (v) VALUES ('last transaction');")
    manifest.append(("wal-open", db, db + "-wal"))

    db = logged("wal-restarted", 1024, grow + """
PRAGMA wal_checkpoint(PASSIVE);
INSERT INTO logged (v) VALUES ('after the restart');
""", check=False)
    with open(db + "-wal", "rb") as f:
        wal = f.read()
    salts = {wal[at + 8:at + 16] for at in range(32, len(wal) - 1024, 1024 + 24)}
    if len(salts) < 2 or wal[16:24] not in salts:
        sys.exit("wal-restarted: the log was not restarted over older frames")
    manifest.append(("wal-restarted", db, db + "-wal"))

    frame = 1024 + 24
    for name, damage in (("wal-bad-checksum", "checksum"), ("wal-cut", "cut")):
        db = logged(name, 1024, grow + "INSERT INTO logged (v) VALUES ('lost');")
        wal = db + "-wal"
        with open(wal, "r+b") as f:
            data = bytearray(f.read())
            if (len(data) - 32) % frame != 0:
                sys.exit(f"{name}: log is not whole frames")
            if damage == "checksum":
                data[-100] ^= 0x55
            else:
                data = data[: len(data) - frame // 2]
            f.seek(0)
            f.truncate()
            f.write(data)
        manifest.append((name, db, wal))

    for _, db, _ in manifest:
        if os.path.exists(db + "-shm"):
            os.remove(db + "-shm")
    with open(os.path.join(out, "manifest.tsv"), "w", encoding="utf-8") as f:
        for row in manifest:
            f.write("\t".join(row) + "\n")


if __name__ == "__main__":
    main()
