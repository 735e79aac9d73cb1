#!/usr/bin/python3
# Writes kern_test.ttf: a small TrueType font for the text layout tests, with what the carried
# fonts lack: a "kern" table (a pair a-b of -100 units), and U+3002 that vertical shaping
# leaves as it is while U+FE12 is mapped (its "vert" feature turns only "c" into "b").
# Glyphs: "a" (a 600-unit box) for U+F0000 and U+3002, "b" (500) for U+F0001 and U+FE12, "c"
# (700) for U+F0002. 1000 units per em, ascender 800, descender -200.
import os
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder([".notdef", "a", "b", "c"])
fb.setupCharacterMap({0xF0000: "a", 0x3002: "a", 0xF0001: "b", 0xFE12: "b", 0xF0002: "c"})
fb.setupGlyf({".notdef": box(50, 0, 450, 700), "a": box(50, 0, 550, 700), "b": box(100, -200, 400, 800), "c": box(0, 0, 700, 500)})
fb.setupHorizontalMetrics({".notdef": (500, 50), "a": (600, 50), "b": (500, 100), "c": (700, 0)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Kern Test", "styleName": "Regular"})
fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
fb.setupPost()
fb.addOpenTypeFeatures("languagesystem DFLT dflt;\nfeature vert { sub c by b; } vert;\n")
kern = newTable("kern")
kern.version = 0
table = KernTable_format_0()
table.version = 0
table.coverage = 1
table.format = 0
table.kernTable = {("a", "b"): -100}
kern.kernTables = [table]
fb.font["kern"] = kern
fb.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "kern_test.ttf"))
