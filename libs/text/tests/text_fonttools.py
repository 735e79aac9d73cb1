#!/usr/bin/python3
# Horizontal text laid out from the fonts' own tables with fontTools: each character from the
# first font whose cmap maps it (else the first font's glyph 0), advanced by hmtx, scaled so
# that hhea's ascender-to-descender span is the size. Prints "face glyph x y" per glyph.
# Usage: text_fonttools.py SIZE UTF8_HEX FILE:INDEX...
import sys
from fontTools.ttLib import TTFont

size = float(sys.argv[1])
text = bytes.fromhex(sys.argv[2]).decode("utf-8")
fonts = []
for arg in sys.argv[3:]:
    path, index = arg.rsplit(":", 1)
    font = TTFont(path, fontNumber=int(index), lazy=True)
    assert "kern" not in font, "kerning is not modelled here"
    fonts.append((font, font.getBestCmap(), font["hhea"].ascent, font["hhea"].descent))
x = y = 0.0
for ch in text:
    c = ord(ch)
    if ch == "\n":
        x, y = 0.0, y + size
        continue
    if c <= 0x1F or 0x7F <= c <= 0x9F:
        continue
    k = next((k for k, f in enumerate(fonts) if c in f[1]), 0)
    font, cmap, ascent, descent = fonts[k]
    name = cmap.get(c, font.getGlyphOrder()[0])
    s = size / (ascent - descent)
    print(k, font.getGlyphID(name), repr(x), repr(y + ascent * s))
    x += font["hmtx"][name][0] * s
