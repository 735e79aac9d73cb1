#!/usr/bin/python3
"""Reads a source-row archive the way any zlib and JSON reader would.

usage: lightroom_archive_check.py ARCHIVE

Prints one JSON object: "header", the first 12 bytes in hex; "compact", whether the document
text has no white space outside its strings;
"zlib_same", whether the stream equals zlib.compress(text, 6); "doc", the document, its
members in the archive's order.
"""
import json
import sys
import zlib


def compact(text):
    inside = escaped = False
    for c in text:
        if inside:
            if escaped:
                escaped = False
            elif c == "\\":
                escaped = True
            elif c == '"':
                inside = False
        elif c == '"':
            inside = True
        elif c in " \t\n\r":
            return False
    return True


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    text = zlib.decompress(data[12:])
    doc = json.loads(text.decode("utf-8"))
    print(json.dumps({"header": data[:12].hex(), "compact": compact(text.decode("utf-8")),
                      "zlib_same": zlib.compress(text, 6) == data[12:], "doc": doc}))


if __name__ == "__main__":
    main()
