"""Checks of written model descriptions by Python's own readers.

order FILE: prints the member order of the description and of its two objects, refusing a
repeated key, then the exact size and the two gain numbers as numpy float32 values.
floats FILE: each line holds a number's text and the bits of the float32 it was written for;
prints how many numpy reads back to the same bits.
"""
import json
import sys

import numpy as np


def pairs(items):
    keys = [k for k, _ in items]
    if len(keys) != len(set(keys)):
        raise SystemExit("repeated key in " + " ".join(keys))
    return items


def main():
    mode, path = sys.argv[1], sys.argv[2]
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if mode == "order":
        items = json.loads(text, object_pairs_hook=pairs)
        top = dict(items)
        print(" ".join(k for k, _ in items))
        print("licence: " + " ".join(k for k, _ in top["licence"]))
        print("gain: " + " ".join(k for k, _ in top["gain"]))
        gain = dict(top["gain"])
        print(top["sizeBytes"], float(np.float32(gain["nominal"])), float(np.float32(gain["max_deviation"])))
    elif mode == "floats":
        lines = text.split("\n")[:-1]
        equal = 0
        for line in lines:
            number, bits = line.split()
            if np.array([np.float32(number)]).view(np.uint32)[0] == int(bits):
                equal += 1
            else:
                print("differs:", number, bits)
        print(len(lines), "equal" if equal == len(lines) else "of which %d equal" % equal)


main()
