"""Writes a baseline JPEG with Pillow: a picture of two halves.

Input lines:
  out PATH
  size W H
  split X          columns left of X take the left colour
  left R G B
  right R G B
Output: "written W H"
"""
import sys

from PIL import Image


def main():
    it = {}
    for line in open(sys.argv[1]):
        parts = line.split()
        if parts:
            it[parts[0]] = parts[1:]
    w, h = int(it["size"][0]), int(it["size"][1])
    split = int(it["split"][0])
    left = tuple(int(v) for v in it["left"])
    right = tuple(int(v) for v in it["right"])
    img = Image.new("RGB", (w, h), right)
    img.paste(Image.new("RGB", (split, h), left), (0, 0))
    img.save(it["out"][0], "JPEG", quality=95, subsampling=0)
    print("written %d %d" % (w, h))


main()
