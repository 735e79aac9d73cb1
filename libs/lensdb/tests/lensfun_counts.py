"""Cameras and lens profiles per lensfun XML file, counted with xml.etree.

A camera needs a maker and a model; a profile is a <calibration> of a lens with a maker and
a model, holding at least one usable entry: a distortion (poly3, poly5, ptlens) or TCA
(linear, poly3) entry with a focal length in (0, 1e6), or a "pa" vignetting entry with
a focal length and an aperture in (0, 1e6).

Usage: lensfun_counts.py FOLDER; prints "file cameras profiles" per file, sorted by name.
"""
import math
import os
import sys
import xml.etree.ElementTree as ET


def text(el):
    return (el.text or "").strip() if el is not None else ""


def in_range(value):
    try:
        v = float((value or "").strip())
    except ValueError:
        return False
    return math.isfinite(v) and 0 < v < 1e6


def usable(entry):
    model = (entry.get("model") or "").strip()
    if not in_range(entry.get("focal")):
        return False
    if entry.tag == "distortion":
        return model in ("poly3", "poly5", "ptlens")
    if entry.tag == "tca":
        return model in ("linear", "poly3")
    if entry.tag == "vignetting":
        return model == "pa" and in_range(entry.get("aperture"))
    return False


def counts(path):
    root = ET.parse(path).getroot()
    assert root.tag == "lensdatabase", path
    cameras = sum(1 for c in root.findall("camera") if text(c.find("maker")) and text(c.find("model")))
    profiles = 0
    for lens in root.findall("lens"):
        if not text(lens.find("maker")) or not any(text(m) for m in lens.findall("model")):
            continue
        profiles += sum(1 for cal in lens.findall("calibration") if any(usable(e) for e in cal))
    return cameras, profiles


folder = sys.argv[1]
for name in sorted(os.listdir(folder)):
    if name.lower().endswith(".xml"):
        c, p = counts(os.path.join(folder, name))
        print(name, c, p)
