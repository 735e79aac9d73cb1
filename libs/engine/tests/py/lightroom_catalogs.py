#!/usr/bin/python3
"""Makes the realistic catalog the catalog read's tests read, with Python's sqlite3 and zlib.

usage: lightroom_catalogs.py OUTDIR

OUTDIR/Main.lrcat is made from libs/foreign/tests/data/catalog_import/schema.sql. Its roots are a Unix path,
a drive-letter path, a network share, a "file:" URL and a root recorded on another disk that
now lies beside the catalog ("Moved Root"); the originals that exist are made under OUTDIR.
The last rows (image 10, its keyword and its collection entry) are only in Main.lrcat-wal,
never checkpointed: both files are copied while the writing connection is still open.
OUTDIR/xmp.json maps image ids to their packets as zlib.decompress gives them back.
"""
import json
import os
import shutil
import sqlite3
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMA = os.path.join(HERE, "..", "..", "..", "foreign", "tests", "data", "catalog_import", "schema.sql")

LUA = 's = { Exposure2012 = 0.35, Contrast2012 = -999999, WhiteBalance = "As Shot", ToneCurvePV2012 = { 0, 0, 255, 255, }, }'


def packet(text):
    raw = text.encode("utf-8")
    return struct.pack(">I", len(raw)) + zlib.compress(raw)


def xmp_text(image):
    return ('<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
            f'<rdf:Description xmp:Rating="{image % 6}" xmlns:xmp="http://ns.adobe.com/xap/1.0/">'
            f'<dc:title>Bild {image} – Zürich</dc:title></rdf:Description></rdf:RDF></x:xmpmeta>')


def empty_catalog(db):
    """A new catalog file of the schema's tables, its connection in autocommit."""
    con = sqlite3.connect(db, isolation_level=None)
    con.execute("PRAGMA synchronous=OFF")
    with open(SCHEMA, encoding="utf-8") as f:
        con.executescript(f.read())
    return con


def touch(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"original")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    photos = os.path.join(out, "Photos") + "/"
    scans = os.path.join(out, "Scans")
    for name in ["2024/06 Paris/IMG_0001.CR2", "2024/06 Paris/Day 2/IMG_0002.JPG", "2024/06 Paris/IMG_0010.CR2",
                 "video/clip.mov"]:
        touch(photos + name)
    touch(os.path.join(out, "Moved Root", "2023", "DSC_0004.NEF"))
    touch(os.path.join(scans, "scan.tif"))

    work = os.path.join(out, "work")
    os.makedirs(work, exist_ok=True)
    db = os.path.join(work, "Main.lrcat")
    con = empty_catalog(db)
    ex = con.execute
    ex("BEGIN")
    roots = [(1, photos, "Photos", None), (2, "/Volumes/Old Disk/Moved Root/", "Old Disk", "Moved Root/"),
             (3, "C:\\Users\\ann\\Pictures\\", "Pictures", None), (4, "\\\\nas\\share\\Photos\\", "NAS", None),
             (5, "file://" + scans.replace(" ", "%20") + "/", "Scans", None)]
    for rid, absolute, name, relative in roots:
        ex("INSERT INTO AgLibraryRootFolder (id_local, id_global, absolutePath, name, relativePathFromCatalog)"
           " VALUES (?, ?, ?, ?, ?)", (rid, f"ROOT-{rid}", absolute, name, relative))
    folders = [(11, 1, "2024/06 Paris/"), (12, 1, "2024/06 Paris/Day 2/"), (13, 2, "2023/"), (14, 3, "2022/"),
               (15, 4, "Family/"), (16, 5, ""), (17, 1, "video/")]
    for fid, root, path in folders:
        ex("INSERT INTO AgLibraryFolder (id_local, id_global, pathFromRoot, rootFolder) VALUES (?, ?, ?, ?)",
           (fid, f"FOLDER-{fid}", path, root))
    files = [(21, 11, "IMG_0001.CR2"), (22, 12, "IMG_0002.JPG"), (24, 13, "DSC_0004.NEF"), (25, 14, "P0005.jpg"),
             (26, 15, "mum.jpg"), (27, 16, "scan.tif"), (28, 17, "clip.mov")]
    for fid, folder, name in files:
        base, ext = name.rsplit(".", 1)
        ex("INSERT INTO AgLibraryFile (id_local, id_global, baseName, extension, folder, idx_filename, originalFilename)"
           " VALUES (?, ?, ?, ?, ?, ?, ?)", (fid, f"FILE-{fid}", base, ext, folder, name, name))
    # id, global id, root file, master, copy name, rating, pick, orientation, label, format; "Client" is a
    # library's own label name, "Mauve" none at all
    images = [(1, "A1B2-0001", 21, None, None, 5, 1, "AB", "Red", "RAW"),
              (2, "A1B2-0002", 22, None, None, 3, 0, "BC", "", "JPG"),
              (3, "A1B2-0003", 22, 2, "Copy 1", 4, 0, "BC", "Red", "JPG"),
              (4, "A1B2-0004", 24, None, None, 0, -1, "AB", "Client", "RAW"),
              (5, "", 25, None, None, 2, 0, None, "Red", "JPG"), (6, "A1B2-0006", 26, None, None, 1, 0, "AB", "", "JPG"),
              (7, "A1B2-0007", 27, None, None, 0, 0, "AB", "Mauve", "TIFF"),
              (8, "A1B2-0008", 28, None, None, 0, 0, "AB", "", "VIDEO"),
              (9, "A1B2-0009", 28, 8, "Copy 1", 0, 0, "AB", "Red", "VIDEO")]
    for iid, gid, root_file, master, copy, rating, pick, orientation, label, file_format in images:
        ex("INSERT INTO Adobe_images (id_local, id_global, aspectRatioCache, captureTime, colorLabels, copyName,"
           " fileFormat, fileHeight, fileWidth, masterImage, orientation, pick, rating, rootFile)"
           " VALUES (?, ?, 1.5, ?, ?, ?, ?, 4000, 6000, ?, ?, ?, ?, ?)",
           (iid, gid, f"2024-06-0{iid}T10:00:00", label, copy, file_format, master, orientation, pick, rating,
            root_file))
    for iid in [1, 2, 3, 4]:
        text = LUA.replace("0.35", f"0.{iid}5")
        if iid == 2:  # a crop, stored in the sensor's frame of a photo turned once
            text = text.replace("s = { ", "s = { CropLeft = 0.1, CropTop = 0.2, CropRight = 0.5, CropBottom = 0.6, ")
        ex("INSERT INTO Adobe_imageDevelopSettings (id_local, image, text, digest) VALUES (?, ?, ?, X'00FF')",
           (100 + iid, iid, text))
    packets = {}
    for iid in [1, 2, 3, 4, 7]:
        packets[iid] = xmp_text(iid)
        ex("INSERT INTO Adobe_AdditionalMetadata (id_local, id_global, image, xmp) VALUES (?, ?, ?, ?)",
           (200 + iid, f"XMP-{iid}", iid, packet(packets[iid])))
    ex("INSERT INTO Adobe_AdditionalMetadata (id_local, id_global, image, xmp) VALUES (205, 'XMP-5', 5, X'000001')")
    keywords = [(301, None, None), (302, "Places", 301), (303, "France", 302), (304, "Paris", 303),
                (305, "Family", 301), (306, "", 302)]
    for kid, name, parent in keywords:
        ex("INSERT INTO AgLibraryKeyword (id_local, id_global, name, parent) VALUES (?, ?, ?, ?)",
           (kid, f"KW-{kid}", name, parent))
    for kiid, image, tag in [(401, 1, 304), (402, 1, 305), (403, 2, 303), (404, 6, 305), (405, 1, 306)]:
        ex("INSERT INTO AgLibraryKeywordImage (id_local, image, tag) VALUES (?, ?, ?)", (kiid, image, tag))
    for sid, image, name in [(501, 1, "Import"), (502, 1, "Exposure"), (503, 2, "Import")]:
        ex("INSERT INTO Adobe_libraryImageDevelopHistoryStep (id_local, id_global, dateCreated, image, name, text)"
           " VALUES (?, ?, ?, ?, ?, ?)", (sid, f"STEP-{sid}", 700000000.5 + sid, image, name, LUA))
    ex("INSERT INTO Adobe_libraryImageDevelopSnapshot (id_local, id_global, image, name, text)"
       " VALUES (601, 'SNAP-601', 1, 'Before', ?)", (LUA,))
    collections = [(701, "com.adobe.ag.library.group", "Trips", None, ""),
                   (702, "com.adobe.ag.library.collection", "Paris", 701, ""),
                   (703, "com.adobe.ag.library.smart_collection", "Five stars", None, ""),
                   (704, "com.adobe.ag.library.collection", "Quick Collection", None, 1)]
    for cid, creation, name, parent, system in collections:
        ex("INSERT INTO AgLibraryCollection (id_local, creationId, name, parent, systemOnly) VALUES (?, ?, ?, ?, ?)",
           (cid, creation, name, parent, system))
    for ciid, collection, image in [(801, 702, 1), (802, 702, 2), (803, 704, 4)]:
        ex("INSERT INTO AgLibraryCollectionImage (id_local, collection, image, positionInCollection)"
           " VALUES (?, ?, ?, ?)", (ciid, collection, image, f"z{ciid}"))
    ex("INSERT INTO AgLibraryCollectionContent (id_local, collection, content, owningModule)"
       " VALUES (901, 703, 's = { { criteria = \"rating\", operation = \">=\", value = 5, }, combine = \"intersect\", }',"
       " 'ag.library.smart_collection')")
    ex("COMMIT")

    # The rest only in the log.
    ex("PRAGMA journal_mode=WAL")
    ex("PRAGMA wal_autocheckpoint=0")
    ex("BEGIN")
    ex("INSERT INTO AgLibraryFile (id_local, id_global, baseName, extension, folder, idx_filename, originalFilename)"
       " VALUES (30, 'FILE-30', 'IMG_0010', 'CR2', 11, 'IMG_0010.CR2', 'IMG_0010.CR2')")
    ex("INSERT INTO Adobe_images (id_local, id_global, captureTime, fileFormat, orientation, pick, rating, rootFile)"
       " VALUES (10, 'A1B2-0010', '2024-06-10T10:00:00', 'RAW', 'AB', 0, 1, 30)")
    ex("INSERT INTO AgLibraryKeywordImage (id_local, image, tag) VALUES (406, 10, 304)")
    ex("INSERT INTO AgLibraryCollectionImage (id_local, collection, image, positionInCollection) VALUES (804, 702, 10, 'z804')")
    ex("UPDATE Adobe_images SET rating = 2 WHERE id_local = 4")
    ex("COMMIT")
    for suffix in ["", "-wal"]:
        shutil.copyfile(db + suffix, os.path.join(out, "Main.lrcat" + suffix))
    con.close()
    shutil.rmtree(work)
    with open(os.path.join(out, "xmp.json"), "w", encoding="utf-8") as f:
        json.dump({str(k): zlib.decompress(packet(v)[4:]).decode("utf-8") for k, v in packets.items()}, f)


if __name__ == "__main__":
    main()
