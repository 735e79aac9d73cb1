#!/usr/bin/python3
# Pillow's rendering of text in one font at an em size, its baseline starting at (X, BASELINE)
# of a WIDTH × HEIGHT grey image. Prints "ink SUM" (coverage summed, 0 to 1 a pixel) and
# "bbox X0 Y0 X1 Y1" (inked pixels, right and bottom exclusive).
# Pillow hints outlines, which at small sizes moves stems by design; below 64 px an em the
# text is drawn 8 times larger and box-averaged down, which is the unhinted coverage.
# Usage: text_pillow.py FILE INDEX EM UTF8_HEX X BASELINE WIDTH HEIGHT
import sys
from PIL import Image, ImageDraw, ImageFont

path, index, em, text_hex, x, baseline, width, height = sys.argv[1:]
scale = 8 if int(em) < 64 else 1
font = ImageFont.truetype(path, int(em) * scale, index=int(index), layout_engine=ImageFont.Layout.BASIC)
image = Image.new("L", (int(width) * scale, int(height) * scale), 0)
ImageDraw.Draw(image).text((int(x) * scale, int(baseline) * scale), bytes.fromhex(text_hex).decode("utf-8"),
                           fill=255, font=font, anchor="ls")
if scale > 1:
    image = image.reduce(scale)
print("ink", sum(image.getdata()) / 255)
print("bbox", *image.getbbox())
