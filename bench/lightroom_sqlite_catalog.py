#!/usr/bin/python3
"""Makes the catalogs bench_lightroom_sqlite reads, with the sqlite3 program.

usage: lightroom_sqlite_catalog.py SCHEMA OUTDIR

OUTDIR/logged.lrcat holds four fifths of a 100,000-image catalog and logged.lrcat-wal the last
fifth, never checkpointed; OUTDIR/whole.lrcat is the same catalog with the log checkpointed
into the file. Every image has a develop settings text and an XMP packet (its length and a zlib
stream, as the other program stores it); there are keywords, collections and 300,000 history
steps.
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

IMAGES = 100_000


def cli(db, script):
    result = subprocess.run(["sqlite3", "-batch", db], input=script, capture_output=True, text=True)
    if result.returncode != 0 or result.stderr.strip():
        sys.exit(f"sqlite3 failed on {db}: {result.stderr}")


XMP = ('<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
       '<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/"'
       ' xmp:Rating="{rating}" xmp:CreateDate="2024-05-{day:02d}T10:{minute:02d}:00"><dc:title><rdf:Alt>'
       '<rdf:li xml:lang="x-default">Image {i}</rdf:li></rdf:Alt></dc:title><dc:subject><rdf:Bag>{keywords}'
       '</rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>')


def xmp_rows(first, last):
    """The XMP table's rows for images first..last, 500 to a statement."""
    statements = []
    for start in range(first, last + 1, 500):
        values = []
        for i in range(start, min(start + 500, last + 1)):
            keywords = "".join(f"<rdf:li>keyword {1 + (i * j) % 500}</rdf:li>" for j in range(1, 1 + i % 6))
            text = XMP.format(i=i, rating=i % 6, day=1 + i % 28, minute=i % 60, keywords=keywords).encode("utf-8")
            blob = struct.pack(">I", len(text)) + zlib.compress(text)
            values.append(f"({i}, 'XMP-{i}', {i}, X'{blob.hex()}')")
        statements.append("INSERT INTO Adobe_AdditionalMetadata (id_local, id_global, image, xmp) VALUES\n  " +
                          ",\n  ".join(values) + ";")
    return "\n".join(statements)


def rows(first, last):
    """Every table's rows for images first..last (inclusive)."""
    k = f"WITH RECURSIVE k(i) AS (SELECT {first} UNION ALL SELECT i + 1 FROM k WHERE i < {last})"
    return f"""
BEGIN;
{k} INSERT INTO AgLibraryFolder (id_local, id_global, pathFromRoot, rootFolder)
  SELECT i, 'FOLDER-' || i, '2024/' || (i / 100) || '/' || i || '/', 1 + i % 2 FROM k WHERE i % 100 = 0;
{k} INSERT INTO AgLibraryFile (id_local, id_global, baseName, extension, folder, idx_filename, originalFilename)
  SELECT i, 'FILE-' || i, 'IMG_' || i, 'CR3', 100 * ((i + 99) / 100), 'IMG_' || i || '.CR3', 'IMG_' || i || '.CR3' FROM k;
{k} INSERT INTO Adobe_images (id_local, id_global, captureTime, colorLabels, fileFormat, fileHeight, fileWidth,
                             masterImage, orientation, pick, rating, rootFile)
  SELECT i, printf('%08X-%04X-IMAGE-%012d', i * 2654435761 % 4294967296, i % 65536, i),
         strftime('%Y-%m-%dT%H:%M:%S', 1600000000 + i * 613, 'unixepoch'), CASE i % 5 WHEN 0 THEN 'Red' ELSE '' END,
         'RAW', 4000, 6000, CASE WHEN i % 50 = 0 THEN i - 1 END, 'AB', i % 3 - 1, i % 6, i FROM k;
{k} INSERT INTO Adobe_imageDevelopSettings (id_local, image, text)
  SELECT i, i, 's = {{ ' || (SELECT group_concat(printf('Setting%02d = %d.%03d', j, (i * j) % 97, (i + j) % 1000), ', ')
                            FROM (WITH RECURSIVE n(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM n WHERE j < 40)
                                  SELECT j FROM n)) || ' }}' FROM k;
{xmp_rows(first, last)}
{k} INSERT INTO AgLibraryKeywordImage (id_local, image, tag) SELECT i, i, 1 + i % 500 FROM k;
{k} INSERT INTO AgLibraryCollectionImage (id_local, collection, image, pick, positionInCollection)
  SELECT i, 1 + i % 200, i, 0, 'z' || i FROM k;
{k} INSERT INTO Adobe_libraryImageDevelopHistoryStep (id_local, id_global, dateCreated, image, name, text)
  SELECT 3 * i + j, 'STEP-' || (3 * i + j), 700000000.5 + i, i, 'Exposure',
         's = {{ Exposure2012 = ' || (i % 7) || '.' || j || ', Contrast2012 = ' || (i % 11) || ' }}'
  FROM k, (SELECT 0 AS j UNION ALL SELECT 1 UNION ALL SELECT 2);
COMMIT;
"""


def main():
    schema_path, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    with open(schema_path, encoding="utf-8") as f:
        schema = f.read()
    logged = os.path.join(out, "logged.lrcat")
    whole = os.path.join(out, "whole.lrcat")
    for path in (logged, logged + "-wal", logged + "-shm", whole, whole + "-wal", whole + "-shm"):
        if os.path.exists(path):
            os.remove(path)
    four_fifths = IMAGES * 4 // 5
    cli(logged, "PRAGMA page_size=4096;\n" + schema + """
INSERT INTO AgLibraryRootFolder (id_local, id_global, absolutePath, name) VALUES
  (1, 'ROOT-1', '/Users/ann/Pictures/', 'Pictures'), (2, 'ROOT-2', 'D:/Photos/', 'Photos');
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 500)
INSERT INTO AgLibraryKeyword (id_local, id_global, name, parent) SELECT i, 'KW-' || i, 'keyword ' || i, CASE WHEN i > 20 THEN 1 + i % 20 END FROM k;
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 200)
INSERT INTO AgLibraryCollection (id_local, creationId, genealogy, name, parent, systemOnly)
  SELECT i, 'com.adobe.ag.library.collection', '/1' || i, 'Collection ' || i, NULL, '' FROM k;
""" + rows(1, four_fifths))
    cli(logged, ".dbconfig no_ckpt_on_close on\nPRAGMA journal_mode=WAL;\nPRAGMA wal_autocheckpoint=0;\n" +
        rows(four_fifths + 1, IMAGES))
    shutil.copyfile(logged, whole)
    shutil.copyfile(logged + "-wal", whole + "-wal")
    # Closing checkpoints the copy's log into its file and removes the log.
    cli(whole, "PRAGMA wal_checkpoint(TRUNCATE);\nPRAGMA journal_mode=DELETE;\n")
    for path in (logged + "-shm", whole + "-wal", whole + "-shm"):
        if os.path.exists(path):
            os.remove(path)


if __name__ == "__main__":
    main()
