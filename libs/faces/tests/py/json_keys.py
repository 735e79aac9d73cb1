"""Reads a JSON file with Python's json module and prints, as JSON, the keys of every object in
the order written (nested objects under their key); a key repeated in one object fails.

Usage: json_keys.py FILE"""

import json
import sys


def pairs(items):
    keys = [k for k, _ in items]
    if len(keys) != len(set(keys)):
        raise SystemExit("a key repeats: %r" % keys)
    return {"__order__": keys, **{k: v for k, v in items if isinstance(v, dict)}}


def order(obj):
    return [k if not isinstance(obj.get(k), dict) else {k: order(obj[k])} for k in obj["__order__"]]


with open(sys.argv[1], encoding="utf-8") as f:
    print(json.dumps(order(json.load(f, object_pairs_hook=pairs))))
