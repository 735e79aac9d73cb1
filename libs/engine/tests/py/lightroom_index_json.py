#!/usr/bin/python3
"""The import index as Python's json module writes and reads it.

usage: lightroom_index_json.py write PATH   writes a fixed index, compact, non-ASCII escaped
       lightroom_index_json.py echo PATH    loads PATH and prints it again, compact, keys sorted
"""
import json
import sys

INDEX = {
    "photos": {"8F0A-11": 1, "/Volumes/Ph\u00f6tos/Main.lrcat:4711": 18446744073709551615, "C:/x.lrcat:2": 7,
               "8f0a-11": 2},
    "collections": {"/a.lrcat:9": 3},
}


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "write":
        with open(path, "w", encoding="utf-8") as f:
            f.write(json.dumps(INDEX, separators=(",", ":")))
    else:
        with open(path, encoding="utf-8") as f:
            value = json.load(f)
        sys.stdout.write(json.dumps(value, separators=(",", ":"), sort_keys=True, ensure_ascii=False))


if __name__ == "__main__":
    main()
