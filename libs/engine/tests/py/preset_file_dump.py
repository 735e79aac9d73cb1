#!/usr/bin/python3
"""Reads a preset file with Python's own json module and prints, as one JSON line, the
file dumped again the way Python writes it (indent 2, UTF-8 as is), the top-level keys in
the order read, every preset's keys in the order read, and every preset's two flags."""

import json
import sys

with open(sys.argv[1], encoding="utf-8") as f:
    text = f.read()
doc = json.loads(text)
report = {
    "text": json.dumps(doc, indent=2, ensure_ascii=False),
    "keys": list(doc.keys()),
    "preset_keys": [list(p.keys()) for p in doc["presets"]],
    "flags": [[p["favorite"], p["builtin"]] for p in doc["presets"]],
}
sys.stdout.write(json.dumps(report, ensure_ascii=True) + "\n")
