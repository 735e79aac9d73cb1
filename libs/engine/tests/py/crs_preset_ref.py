#!/usr/bin/python3
"""Camera Raw settings of XMP presets as partial develop settings, transcribed here on its
own from the rules (direct rows, the true/false settings, point curves, white balance with
no photo bound) and applied to what `exiftool -j -struct` read from each file. Reads that
JSON from the file named as the argument; prints {file name: partial settings} as JSON."""

import json
import math
import re
import sys

# exiftool's own tag names where they differ from the property's.
EXIFTOOL_NAMES = {"ColorTemperature": "Temperature"}

DIRECT = [
    ("Exposure2012", "light.exposure"), ("Contrast2012", "light.contrast"),
    ("Highlights2012", "light.highlights"), ("Shadows2012", "light.shadows"),
    ("Whites2012", "light.whites"), ("Blacks2012", "light.blacks"),
    ("Texture", "effects.texture"), ("Clarity2012", "effects.clarity"),
    ("Dehaze", "effects.dehaze"), ("Vibrance", "color.vibrance"), ("Saturation", "color.saturation"),
]
for colour in ["Red", "Orange", "Yellow", "Green", "Aqua", "Blue", "Purple", "Magenta"]:
    key = colour.lower()
    DIRECT += [("HueAdjustment" + colour, "mixer." + key + ".hue"),
               ("SaturationAdjustment" + colour, "mixer." + key + ".sat"),
               ("LuminanceAdjustment" + colour, "mixer." + key + ".lum"),
               ("GrayMixer" + colour, "bw_mix." + key)]
DIRECT += [
    ("ParametricShadows", "curve.shadows"), ("ParametricDarks", "curve.darks"),
    ("ParametricLights", "curve.lights"), ("ParametricHighlights", "curve.highlights"),
    ("ParametricShadowSplit", "curve.split_shadows"), ("ParametricMidtoneSplit", "curve.split_mid"),
    ("ParametricHighlightSplit", "curve.split_highlights"), ("CurveRefineSaturation", "curve.refine_saturation"),
]
GRADING = [
    ("SplitToningShadowHue", "grading.shadows.hue"), ("SplitToningShadowSaturation", "grading.shadows.sat"),
    ("ColorGradeShadowLum", "grading.shadows.lum"), ("SplitToningHighlightHue", "grading.highlights.hue"),
    ("SplitToningHighlightSaturation", "grading.highlights.sat"), ("ColorGradeHighlightLum", "grading.highlights.lum"),
    ("ColorGradeMidtoneHue", "grading.midtones.hue"), ("ColorGradeMidtoneSat", "grading.midtones.sat"),
    ("ColorGradeMidtoneLum", "grading.midtones.lum"), ("ColorGradeGlobalHue", "grading.global.hue"),
    ("ColorGradeGlobalSat", "grading.global.sat"), ("ColorGradeGlobalLum", "grading.global.lum"),
    ("ColorGradeBlending", "grading.blending"), ("SplitToningBalance", "grading.balance"),
]
DETAIL = [
    ("Sharpness", "detail.sharpen_amount"), ("SharpenRadius", "detail.sharpen_radius"),
    ("SharpenDetail", "detail.sharpen_detail"), ("SharpenEdgeMasking", "detail.sharpen_masking"),
    ("LuminanceSmoothing", "detail.nr_luminance"), ("ColorNoiseReduction", "detail.nr_color"),
]
VIGNETTE = [
    ("PostCropVignetteAmount", "vignette.amount"), ("PostCropVignetteMidpoint", "vignette.midpoint"),
    ("PostCropVignetteRoundness", "vignette.roundness"), ("PostCropVignetteFeather", "vignette.feather"),
    ("PostCropVignetteHighlightContrast", "vignette.highlights"),
]
GRAIN = [("GrainAmount", "grain.amount"), ("GrainSize", "grain.size"), ("GrainFrequency", "grain.roughness")]

DECIMAL = re.compile(r"-?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?")


def decimal(text):
    if DECIMAL.fullmatch(text):
        return float(text)
    return None


def first(props, name):
    v = props.get(name)
    if isinstance(v, list):
        return v[0] if v else None
    return v


def num(props, name):
    v = first(props, name)
    if v is None or isinstance(v, bool):
        return None
    if isinstance(v, (int, float)):
        return float(v)
    text = str(v).strip()
    if not text:
        return None
    if text.startswith("+"):
        text = text[1:]
    if "/" in text:
        a, b = text.split("/", 1)
        a, b = decimal(a.strip()), decimal(b.strip())
        if a is None or b is None or b == 0 or not math.isfinite(a / b):
            return None
        return a / b
    x = decimal(text)
    return x if x is not None and math.isfinite(x) else None


def boolean(props, name):
    v = first(props, name)
    if v is None:
        return None
    if isinstance(v, bool):
        return v
    text = str(v).strip()
    if not text:
        return None
    if len(text) == 1:
        return text == "1"
    return len(text) == 4 and text.lower() == "true"


def curve(props, name):
    values = props.get(name)
    if values is None:
        return None
    if not isinstance(values, list):
        values = [values]
    points = []
    for v in values:
        text = str(v)
        if "," not in text:
            return None
        xs, ys = text.split(",", 1)
        try:
            x, y = float(xs.strip()), float(ys.strip())
        except ValueError:
            return None
        if not (math.isfinite(x) and math.isfinite(y)):
            return None
        points.append({"x": min(max(x / 255, 0.0), 1.0), "y": min(max(y / 255, 0.0), 1.0)})
    if len(points) < 2:
        return None
    if len(points) == 2 and all(len(set(p.strip() for p in str(v).split(","))) == 1 for v in values):
        return []
    return points


def put(partial, dotted, value):
    parts = dotted.split(".")
    node = partial
    for part in parts[:-1]:
        if part not in node:
            node[part] = {}
        elif not isinstance(node[part], dict):
            return
        node = node[part]
    node[parts[-1]] = value


def direct(partial, props, rows):
    for name, key in rows:
        v = num(props, name)
        if v is not None:
            put(partial, key, v)


def white_balance(partial, props):
    mode = first(props, "WhiteBalance")
    mode = str(mode).strip() if mode is not None else ""
    if mode:
        mode = mode.lower().replace(" ", "")
        named = ["auto", "daylight", "cloudy", "shade", "tungsten", "fluorescent", "flash"]
        mode = "asShot" if mode == "asshot" else mode if mode in named else "custom"
    temp = num(props, "Temperature")
    tint = num(props, "Tint") if temp is not None else None
    inc_temp, inc_tint = num(props, "IncrementalTemperature"), num(props, "IncrementalTint")
    chosen = None
    if temp is not None:
        chosen = (temp, tint, True)
    elif inc_temp is not None or inc_tint is not None:
        shift = min(max(inc_temp or 0.0, -100.0), 100.0)
        chosen = (1000000 / (157.53846153846152 - 0.8 * shift), inc_tint, False)
    if mode and mode != "custom":
        put(partial, "wb.mode", mode)
    elif chosen:
        put(partial, "wb.mode", "custom")
        put(partial, "wb.temp", chosen[0])
        if chosen[1] is not None:
            put(partial, "wb.tint", chosen[1])
        if chosen[2]:
            put(partial, "wb.scale", "kelvin")
    elif mode == "custom":
        put(partial, "wb.mode", "custom")


def to_partial(props):
    partial = {}
    direct(partial, props, DIRECT[:6])
    hdr = boolean(props, "HDREditMode")
    if hdr is not None:
        put(partial, "hdr.enabled", hdr)
    direct(partial, props, DIRECT[6:11])
    white_balance(partial, props)
    gray = boolean(props, "ConvertToGrayscale")
    if gray is not None:
        put(partial, "treatment", "bw" if gray else "color")
    direct(partial, props, DIRECT[11:])
    old = curve(props, "ToneCurve")
    if old and "ToneCurvePV2012" not in props:
        put(partial, "curve.master", old)
    master = curve(props, "ToneCurvePV2012")
    if master is not None:
        put(partial, "curve.master", master)
    channels = [curve(props, "ToneCurvePV2012" + c) for c in ["Red", "Green", "Blue"]]
    if all(c is not None for c in channels):
        for name, c in zip(["red", "green", "blue"], channels):
            put(partial, "curve." + name, c)
    direct(partial, props, GRADING + DETAIL + VIGNETTE)
    style = num(props, "PostCropVignetteStyle")
    if style is not None:
        put(partial, "vignette.style", {2: "colorPriority", 3: "paintOverlay"}.get(int(style), "highlightPriority"))
    direct(partial, props, GRAIN)
    if boolean(props, "LensProfileEnable"):
        put(partial, "optics.lens_profile", True)
    ca = boolean(props, "AutoLateralCA")
    if ca is not None:
        put(partial, "optics.remove_ca", ca)
    return partial


with open(sys.argv[1], encoding="utf-8") as f:
    files = json.load(f)
out = {}
for entry in files:
    props = {EXIFTOOL_NAMES.get(k, k): v for k, v in entry.items()}
    out[entry["FileName"]] = to_partial(props)
sys.stdout.write(json.dumps(out, ensure_ascii=True) + "\n")
