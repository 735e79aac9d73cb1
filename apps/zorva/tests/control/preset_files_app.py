#!/usr/bin/python3
"""Importing and exporting develop presets in the running program over the control channel,
on a library the catalog wrote: "preset.import" of a folder tree (an XMP preset, a Lightroom
template, a mask-effect file and a local-adjustment template), a zip archive zipfile wrote and
a text file answers the presets, mask effects and failures the files hold, a dry run first the
same; a second import skips every preset; "preset.export" writes a file Python's json reads,
and refuses, writing nothing, the path of an original photo, of the catalog and of a file in
the settings folder."""
import json
import os
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, quit_app, start, written_library  # noqa: E402

CRS = "http://ns.adobe.com/camera-raw-settings/1.0/"
LOCAL_TEMPLATE = 's = { title = "Dodge", type = "LocalizedAdjustmentPreset", value = { Exposure2012 = 0.25 } }'


def xmp(attrs):
    return ('<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
            f'<rdf:Description xmlns:crs="{CRS}" {attrs}/></rdf:RDF></x:xmpmeta>')


def put(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def presets_tree(home):
    """The folder "Film Pack" and a text file beside it; their paths."""
    pack = os.path.join(home, "presets", "Film Pack")
    put(os.path.join(pack, "Warm", "a.xmp"), xmp('crs:Name="Warm Glow" crs:Exposure2012="+0.5"'))
    put(os.path.join(pack, "b.lrtemplate"), "s = { title = '$$$/T=Soft', value = { settings = { Exposure2012 = 1 } } }")
    put(os.path.join(pack, "c.bneffect"), json.dumps({"effects": [{"name": "Glow", "adjust": {"exposure": 0.5}}]}))
    put(os.path.join(pack, "d.lrtemplate"), LOCAL_TEMPLATE)
    with zipfile.ZipFile(os.path.join(pack, "e.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("Inside/f.xmp", xmp('crs:Exposure2012="-1"'))
        z.writestr("Local/g.lrtemplate", LOCAL_TEMPLATE.replace("Dodge", "Burn"))
    notes = os.path.join(home, "presets", "notes.txt")
    put(notes, "not a preset")
    return pack, notes


def rows(answer, key):
    return [[r["file"], r["name"], r["group"]] for r in answer[key]]


def check_import(client, pack, notes):
    params = {"paths": [pack, notes]}
    dry = client.ok("engine.execute", {"command": "preset.import", "params": dict(params, dryRun=True)})
    real = client.ok("engine.execute", {"command": "preset.import", "params": params})
    at = lambda *parts: os.path.join(pack, *parts)  # noqa: E731
    imported = [[at("Warm", "a.xmp"), "Warm Glow", "Warm"], [at("b.lrtemplate"), "Soft", "Film Pack"],
                [at("e.zip"), "f", "Inside"]]
    effects = [[at("c.bneffect"), "Glow", ""], [at("d.lrtemplate"), "Dodge", "Film Pack"],
               [at("e.zip") + "/Local/g.lrtemplate", "Burn", "e"]]
    for name, answer in (("dry run", dry), ("import", real)):
        if rows(answer, "imported") != imported:
            fail(f"{name} imported {rows(answer, 'imported')}, not {imported}")
        if rows(answer, "effects") != effects:
            fail(f"{name} found the effects {rows(answer, 'effects')}, not {effects}")
        if [f[0] for f in answer["failed"]] != [notes] or answer["skipped"] != 0 or answer["effectDividers"] != []:
            fail(f"{name} answered {json.dumps(answer)}")
    ids = [r["id"] for r in real["imported"]]
    if not all(i.startswith("user.") for i in ids):
        fail(f"imported ids {ids}")
    again = client.ok("engine.execute", {"command": "preset.import", "params": params})
    if again["imported"] != [] or again["skipped"] != 3:
        fail(f"the second import answered {json.dumps(again)}")
    listed = client.ok("engine.execute", {"command": "mask.effects", "params": {}})
    if sorted(e["name"] for e in listed["effects"]) != ["Burn", "Dodge", "Glow"]:
        fail(f"mask.effects lists {listed['effects']}")
    return ids


def check_export(client, home, library, ids):
    out = os.path.join(home, "out", "mine")
    answer = client.ok("engine.execute", {"command": "preset.export", "params": {"path": out}})
    if answer != {"count": 3, "path": out + ".bnpreset"}:
        fail(f"preset.export answered {answer}")
    with open(out + ".bnpreset", encoding="utf-8") as f:
        written = json.load(f)
    if [p["id"] for p in written["presets"]] != ids or any(p["builtin"] for p in written["presets"]):
        fail(f"the file holds {written['presets']}")
    settings_file = os.path.join(home, "settings", "kept.json")
    put(settings_file, "{}")
    for target in (os.path.join(home, "photos", "photo-00.jpg"), os.path.join(library, "catalog.snap"), settings_file):
        before = open(target, "rb").read()
        reply = client.call("engine.execute", {"command": "preset.export", "params": {"path": target}})
        if reply.get("ok") or not reply.get("error", "").startswith("invalid parameters for `preset.export`: "):
            fail(f"preset.export over {target}: {reply}")
        if open(target, "rb").read() != before:
            fail(f"preset.export changed {target}")


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as home:
        env = environment(home)
        _, library = written_library(home, write_library, 2)
        pack, notes = presets_tree(home)
        process, port = start(program, ["--library", library], env)
        client = Client(port)
        ids = check_import(client, pack, notes)
        check_export(client, home, library, ids)
        quit_app(client, process)
    print("ok")


main()
