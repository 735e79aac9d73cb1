"""Luminar looks and look collections for the tests, written with plistlib and zipfile.

  write SPEC DIR   SPEC is a JSON object from a file name to what it holds:
                     {"plist": value}   a look or description written by plistlib (XML); JSON
                                        objects keep their key order, whole numbers are
                                        integers, {"$data": "text"} is a data element
                     {"text": "..."}    the text as it is
                     {"zip": [[member name, entry], ...]}   a zip archive (deflated) whose
                                        members are entries of the same two kinds
"""
import json
import os
import plistlib
import sys
import zipfile


def plain(value):
    if isinstance(value, dict):
        if list(value.keys()) == ["$data"]:
            return value["$data"].encode()
        return {k: plain(v) for k, v in value.items()}
    if isinstance(value, list):
        return [plain(v) for v in value]
    return value


def content(entry):
    if "plist" in entry:
        return plistlib.dumps(plain(entry["plist"]), fmt=plistlib.FMT_XML, sort_keys=False)
    if "binary" in entry:
        return plistlib.dumps(plain(entry["binary"]), fmt=plistlib.FMT_BINARY)
    return entry["text"].encode()


def main():
    with open(sys.argv[2], encoding="utf-8") as f:
        spec = json.load(f)
    where = sys.argv[3]
    for name, entry in spec.items():
        path = os.path.join(where, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if "zip" in entry:
            with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
                members = entry["zip"]
                for member, inner in (members.items() if isinstance(members, dict) else members):
                    z.writestr(member, content(inner))
        else:
            with open(path, "wb") as f:
                f.write(content(entry))


main()
