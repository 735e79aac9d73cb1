"""Zip archives for the place-name tests, written with Python's own zipfile module.

  write DIR   stored.zip, deflated.zip, bzip2.zip (method 12), folder.zip (the entry inside
              a folder, after another entry) and comment.zip (a 65,535-byte comment); prints
              what zipfile reads back for "cities15000.txt" in each as JSON: {file: hex}
              (bzip2.zip included: zipfile reads it, our reader refuses it)
"""
import json
import os
import sys
import zipfile

LINES = "".join(
    f"{i}\tPlace {i}\tPlace {i}\t\t{(i * 7) % 180 - 90}.25\t{(i * 13) % 360 - 180}.5\tP\tPPL\tfr\t\t{i % 20}\n"
    for i in range(400)
).encode()


def main():
    where = sys.argv[2]
    specs = {
        "stored.zip": ([("cities15000.txt", LINES)], zipfile.ZIP_STORED, b""),
        "deflated.zip": ([("cities15000.txt", LINES)], zipfile.ZIP_DEFLATED, b""),
        "bzip2.zip": ([("cities15000.txt", LINES)], zipfile.ZIP_BZIP2, b""),
        "folder.zip": ([("readme.txt", b"about"), ("dump/cities15000.txt", LINES)], zipfile.ZIP_DEFLATED, b""),
        "comment.zip": ([("cities15000.txt", LINES)], zipfile.ZIP_DEFLATED, b"c" * 65535),
    }
    read = {}
    for file, (entries, method, comment) in specs.items():
        path = os.path.join(where, file)
        with zipfile.ZipFile(path, "w", method) as z:
            for name, data in entries:
                z.writestr(name, data)
            z.comment = comment
        with zipfile.ZipFile(path) as z:
            name = next(n for n in z.namelist() if n.endswith("cities15000.txt"))
            read[file] = z.read(name).hex()
    print(json.dumps(read))


main()
