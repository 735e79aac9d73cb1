"""Reads one photo record's compact JSON text from the file named by the argument with
Python's json module (integers of any size stay exact) and prints, one per line,
tab-separated:
  keys     the top-level keys in written order, joined by commas
  <key>    the decimal value of each of "id", "file_size", "copy_of", "local_baseline"
           that is present (refusing anything but an integer)
  fnv      FNV-1a (64-bit) of the text with a trailing "local_baseline" entry cut out
"""
import json
import re
import sys

with open(sys.argv[1], "rb") as f:
    text = f.read().decode("utf-8")
pairs = json.loads(text, object_pairs_hook=lambda p: p)
print("keys\t" + ",".join(k for k, _ in pairs))
values = dict(pairs)
for key in ("id", "file_size", "copy_of", "local_baseline"):
    if key in values:
        v = values[key]
        if not isinstance(v, int) or isinstance(v, bool):
            sys.exit("%s is not an integer: %r" % (key, v))
        print("%s\t%d" % (key, v))

hashed = re.sub(r',"local_baseline":[0-9]+}$', "}", text)
h = 0xcbf29ce484222325
for b in hashed.encode("utf-8"):
    h = ((h ^ b) * 0x100000001b3) % (1 << 64)
print("fnv\t%d" % h)
