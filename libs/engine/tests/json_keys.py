"""Reads a JSON file with Python's own reader and prints, for every object, its path and
its keys in file order (one line each, "path: k1,k2"). Exits non-zero on a repeated key."""
import json
import sys


class Pairs(list):
    pass


def pairs(items):
    keys = [k for k, _ in items]
    if len(keys) != len(set(keys)):
        sys.exit("repeated key among %r" % keys)
    return Pairs(items)


def walk(value, path, out):
    if isinstance(value, Pairs):
        out.append("%s: %s" % (path, ",".join(k for k, _ in value)))
        for k, v in value:
            walk(v, path + "/" + k, out)
    elif isinstance(value, list):
        for i, v in enumerate(value):
            walk(v, "%s/%d" % (path, i), out)


with open(sys.argv[1], "rb") as f:
    doc = json.loads(f.read().decode("utf-8"), object_pairs_hook=pairs)
lines = []
walk(doc, "", lines)
print("\n".join(lines))
