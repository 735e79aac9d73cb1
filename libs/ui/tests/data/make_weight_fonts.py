#!/usr/bin/python3
# Writes the small fonts of the UI font tests: weight_variable.ttf ("wght" 100 to 900, default
# 400), weight_light.ttf ("wght" 100 to 500, default 300), weight_capped.ttf ("wght" 100 to
# 400, default 400: no heavier variant) and weight_static.ttf, the same glyphs without axes.
# Run with Debian's python3 (python3-fonttools) from this folder.
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def square(size):
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((100, size))
    pen.lineTo((100 + size, size))
    pen.lineTo((100 + size, 0))
    pen.closePath()
    return pen.glyph()


def build(path, family, axis):
    fb = FontBuilder(1000, isTTF=True)
    order = [".notdef", "A"]
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord("A"): "A"})
    fb.setupGlyf({".notdef": square(500), "A": square(600)})
    fb.setupHorizontalMetrics({".notdef": (800, 100), "A": (800, 100)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    if axis:
        fb.setupFvar(axes=[("wght",) + axis + ("Weight",)], instances=[])
        # FreeType sees the axes of a TrueType font only with glyph variations beside them.
        fb.setupGvar({".notdef": [], "A": []})
    fb.save(path)


build("weight_variable.ttf", "Weight Variable", (100, 400, 900))
build("weight_light.ttf", "Weight Light", (100, 300, 500))
build("weight_capped.ttf", "Weight Capped", (100, 400, 400))
build("weight_static.ttf", "Weight Static", None)
