"""Reads a segmentation-model status reply as Python's json module does and prints each key
with the Python type of its value, one per line in sorted order, then the download's keys."""
import json
import sys

status = json.load(open(sys.argv[1], encoding="utf-8"))
for key in sorted(status):
    print(key, type(status[key]).__name__)
print("download", " ".join(sorted(status["download"])))
print("licenseUrl", status["licenseUrl"])
