"""Property lists written by Python's plistlib, with the trees they hold.

  trees SEED COUNT DIR   writes DIR/N.plist (XML, N from 0) and DIR/binary.plist, and prints
                         JSON [tree, ...] in the form the tests compare with: {"dict": [[key,
                         value], ...]}, {"array": [...]}, {"s": text} (dates as the text
                         plistlib writes), {"n": float}, {"b": bool}, {"data": null}
"""
import datetime
import json
import os
import plistlib
import random
import sys

CHARS = list("abcXYZ 019&<>\"';#xX\t\nÄßΣ日本") + ["\U0001F600", "&amp;", "&#65;", "]]>", "<!--", "-->", "</key>"]


def text(rng):
    return "".join(rng.choice(CHARS) for _ in range(rng.randint(0, 12)))


def value(rng, depth):
    kind = rng.choice(["dict", "array", "s", "int", "float", "b", "data", "date"] if depth < 6 else
                      ["s", "int", "float", "b", "data", "date"])
    if kind == "dict":
        pairs = {}
        for _ in range(rng.randint(0, 5)):
            v, tree = value(rng, depth + 1)
            pairs[text(rng)] = (v, tree)
        return {k: v for k, (v, _) in pairs.items()}, {"dict": [[k, t] for k, (_, t) in pairs.items()]}
    if kind == "array":
        items = [value(rng, depth + 1) for _ in range(rng.randint(0, 5))]
        return [v for v, _ in items], {"array": [t for _, t in items]}
    if kind == "s":
        s = text(rng)
        return s, {"s": s}
    if kind == "int":
        i = rng.choice([0, 1, -1, 42, rng.randint(-2**63, 2**63 - 1), rng.randint(0, 2**64 - 1)])
        return i, {"n": float(i)}
    if kind == "float":
        f = rng.choice([0.0, -0.0, 0.1, 1e300, 5e-324, rng.uniform(-1e6, 1e6), 1e-7])
        return f, {"n": f}
    if kind == "b":
        b = rng.random() < 0.5
        return b, {"b": b}
    if kind == "data":
        return bytes(rng.randint(0, 255) for _ in range(rng.randint(0, 20))), {"data": None}
    d = datetime.datetime(rng.randint(1900, 2100), rng.randint(1, 12), rng.randint(1, 28), rng.randint(0, 23),
                          rng.randint(0, 59), rng.randint(0, 59))
    return d, {"s": d.strftime("%Y-%m-%dT%H:%M:%SZ")}


def main():
    rng = random.Random(int(sys.argv[2]))
    where = sys.argv[4]
    trees = []
    for n in range(int(sys.argv[3])):
        top, tree = value(rng, 0)
        if not isinstance(top, (dict, list)):
            top, tree = [top], {"array": [tree]}
        with open(os.path.join(where, "%d.plist" % n), "wb") as f:
            f.write(plistlib.dumps(top, fmt=plistlib.FMT_XML, sort_keys=False))
        trees.append(tree)
    with open(os.path.join(where, "binary.plist"), "wb") as f:
        f.write(plistlib.dumps({"a": 1}, fmt=plistlib.FMT_BINARY))
    print(json.dumps(trees))


main()
