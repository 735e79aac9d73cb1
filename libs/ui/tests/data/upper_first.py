# The first character of each word in upper case as Python's str.upper maps it (full
# mappings); words starting in a Georgian block are kept. Reads and writes a JSON list.
import json
import sys

def georgian(c):
    o = ord(c)
    return 0x10A0 <= o <= 0x10FF or 0x1C90 <= o <= 0x1CBF or 0x2D00 <= o <= 0x2D2F

with open(sys.argv[1], encoding="utf-8") as f:
    words = json.load(f)
out = [w if not w or georgian(w[0]) else w[0].upper() + w[1:] for w in words]
sys.stdout.write(json.dumps(out))
