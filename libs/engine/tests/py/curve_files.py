"""Reference side of the curve preset file tests, with Python's own json module.

  redump FILE     print json.dumps(json.load(FILE), indent=2, sort_keys=True), no line feed
  shapes DIR      write the three accepted shapes into DIR: wrapped.bncurve (with "format",
                  "version" 7 and "presets"), bare.bncurve (an array) and one.bncurve (one
                  preset object)
"""
import json
import os
import sys


def preset(name, master):
    return {"name": name, "master": master, "red": [], "green": [[0.0, 0.1], [1.0, 0.9]], "blue": []}


def main():
    mode, where = sys.argv[1], sys.argv[2]
    if mode == "redump":
        with open(where, encoding="utf-8") as f:
            sys.stdout.write(json.dumps(json.load(f), indent=2, sort_keys=True))
    elif mode == "shapes":
        wrapped = {"version": 7, "format": "someone.else", "presets": [preset("Fade", [[0, 0.1], [1, 1]]),
                                                                        preset("Crush", [[0.2, 0], [1, 1]])]}
        files = {"wrapped.bncurve": wrapped,
                 "bare.bncurve": [preset("Matte", [[0, 0.15], [0.5, 0.5], [1, 0.9]])],
                 "one.bncurve": preset("  Strong Contrast ", [[0, 0], [0.5, 0.6], [1, 1]])}
        for name, value in files.items():
            with open(os.path.join(where, name), "w", encoding="utf-8") as f:
                json.dump(value, f)
    else:
        sys.exit("unknown mode " + mode)


main()
