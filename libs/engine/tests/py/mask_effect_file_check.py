"""Checks an exported mask-effect file with two peers.

argv: the file. ExifTool must see a JSON file with Format "zorva.maskEffects", Version 2 and
Effects equal to the file's presets (one preset comes out as an object, several as a list);
and the bytes must be what Python's json writes for the same document with two-space indent
and sorted keys. Prints "ok" or what differs.
"""
import json
import subprocess
import sys

path = sys.argv[1]
raw = open(path, "rb").read()
doc = json.loads(raw)
problems = []
ours = raw.decode("utf-8")
theirs = json.dumps(doc, indent=2, sort_keys=True, ensure_ascii=False)
if ours != theirs:
    problems.append("bytes differ from json.dumps:\n" + ours + "\n---\n" + theirs)
out = subprocess.run(["/usr/bin/exiftool", "-j", "-struct", "-G", path], capture_output=True, check=True).stdout
tags = json.loads(out)[0]
if tags.get("File:FileType") != "JSON":
    problems.append(f"file type {tags.get('File:FileType')}")
if tags.get("JSON:Format") != "zorva.maskEffects":
    problems.append(f"format {tags.get('JSON:Format')}")
if tags.get("JSON:Version") != 2:
    problems.append(f"version {tags.get('JSON:Version')}")
effects = tags.get("JSON:Effects")
if isinstance(effects, dict):
    effects = [effects]


def same(a, b):
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, bool) or isinstance(b, bool):
        # ExifTool writes JSON booleans as they were.
        return a == b
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return float(a) == float(b)
    return a == b


if not same(effects, doc["effects"]):
    problems.append(f"ExifTool's effects differ:\n{effects}\n---\n{doc['effects']}")
print("ok" if not problems else "\n".join(problems))
