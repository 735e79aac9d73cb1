"""Reads a library's operation log with Python's json and describes its last record.

  culling_log_ref.py LOG

Prints "records N" (the lines of the log), then for the last record: "checksum ok" when its
CRC-32 is that of its operation's text, "op NAME", and for a batch "members N",
"kinds K1 K2 ..." (the distinct member tags, sorted), "ids FIRST LAST UNIQUE" and
"values V1 V2 ..." (the distinct ratings, flags or labels set).
"""
import json
import sys
import zlib

lines = [line for line in open(sys.argv[1], "rb").read().split(b"\n") if line.strip()]
print("records", len(lines))
last = lines[-1]
record = json.loads(last.decode("utf-8"))
op_text = last[last.index(b',"op":') + len(b',"op":'):-1]
if zlib.crc32(op_text) == record["crc"]:
    print("checksum ok")
op = record["op"]
print("op", op["op"])
if op["op"] == "batch":
    members = op["ops"]
    print("members", len(members))
    print("kinds", " ".join(sorted({m["op"] for m in members})))
    ids = [m["id"] for m in members]
    print("ids", min(ids), max(ids), len(set(ids)))
    values = set()
    for m in members:
        for key in ("rating", "flag", "label", "deleted"):
            if key in m:
                values.add(json.dumps(m[key]))
    print("values", " ".join(sorted(values)))
