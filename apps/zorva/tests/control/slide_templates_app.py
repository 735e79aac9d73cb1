#!/usr/bin/python3
"""Slideshow templates in the running program over the control channel, on a library of one
photo the catalog wrote.

Without a settings folder (ZORVA_CONFIG_DIR set empty) the list holds the five built-ins and
no folder, and saving, importing and renaming are refused. With one, a built-in exported into
a folder not made yet is written in the canonical form (Python's own JSON reader checks the
key order at every level, the two-space indent and the missing final line break) and imported
back under a free name into the settings folder's "slideshow-templates"; an export onto the
library's original photo, and an id that climbs out of the folder, are refused and write
nothing; an applied template answers its settings and is the look "slideshow.preview" renders.
With ZORVA_TEST_SHOTS set, the preview is kept in that folder."""
import hashlib
import json
import os
import shutil
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, quit_app, start, written_library  # noqa: E402

BUILTINS = ["builtin:plain-black", "builtin:gallery-wall", "builtin:edge-to-edge", "builtin:cinema-wide",
            "builtin:shooting-data"]
NO_FOLDER = ("user templates need a settings folder, and this Kelvara Zorva has none (the web build, or "
             "ZORVA_CONFIG_DIR is set empty)")


def run(client, command, params):
    return client.call("engine.execute", {"command": command, "params": params})


def ok(client, command, params):
    reply = run(client, command, params)
    if not reply.get("ok"):
        fail(f"{command} {params}: {reply.get('error')}")
    return reply["result"]


def refused(client, command, params, message):
    reply = run(client, command, params)
    wanted = f"invalid parameters for `{command}`: {message}"
    if reply.get("ok") or reply.get("error") != wanted:
        fail(f"{command} {params}: {reply}, not the refusal {wanted!r}")


def canonical(path):
    """The file's object, after checking it is in the canonical form."""
    with open(path, "rb") as f:
        text = f.read().decode("utf-8")

    def in_byte_order(pairs):
        keys = [k.encode() for k, _ in pairs]
        if keys != sorted(keys):
            fail(f"{path}: keys out of byte order: {[k for k, _ in pairs]}")
        return dict(pairs)

    value = json.loads(text, object_pairs_hook=in_byte_order)
    if text.endswith("\n") or text != json.dumps(value, indent=2, ensure_ascii=False):
        fail(f"{path} is not in the canonical form:\n{text}")
    return value


def without_folder(program, library, home):
    env = dict(environment(home), ZORVA_CONFIG_DIR="")
    process, port = start(program, ["--library", library], env)
    client = Client(port)
    listed = ok(client, "slideshow.templates.list", {})
    if [t["id"] for t in listed["templates"]] != BUILTINS or listed["folder"] is not None or listed["problems"]:
        fail(f"without a settings folder the list is {listed}")
    outside = os.path.join(home, "outside.json")
    with open(outside, "w") as f:
        f.write('{"format": "zorva.slideshowTemplate", "version": 1, "name": "Outside"}')
    refused(client, "slideshow.templates.save", {"name": "Mine"}, NO_FOLDER)
    refused(client, "slideshow.templates.import", {"path": outside}, NO_FOLDER)
    # With no folder there is no user template to rename.
    refused(client, "slideshow.templates.rename", {"id": "user:Mine", "name": "Yours"},
            "no slideshow template `user:Mine`")
    quit_app(client, process)


def with_folder(program, library, home, photo):
    env = environment(home)
    folder = os.path.join(env["ZORVA_CONFIG_DIR"], "slideshow-templates")
    process, port = start(program, ["--library", library], env)
    client = Client(port)
    listed = ok(client, "slideshow.templates.list", {})
    if listed["folder"] != folder or [t["id"] for t in listed["templates"]] != BUILTINS:
        fail(f"the list is {listed}, not the built-ins with the folder {folder}")

    exported = os.path.join(home, "exports", "not made yet", "cinema.json")
    answer = ok(client, "slideshow.templates.export", {"id": "builtin:cinema-wide", "path": exported})
    if answer != {"id": "builtin:cinema-wide", "name": "Cinema Wide", "path": exported}:
        fail(f"export answered {answer}")
    written = canonical(exported)
    if written["name"] != "Cinema Wide" or written["layout"]["aspect"] != "16:9" or "preparePreviews" in written["playback"]:
        fail(f"the exported file holds {written}")

    imported = ok(client, "slideshow.templates.import", {"path": exported})
    saved = os.path.join(folder, "Cinema Wide (2).json")
    if imported["name"] != "Cinema Wide (2)" or not imported["renamed"] or imported["path"] != saved:
        fail(f"import answered {imported}")
    if canonical(saved) != written | {"name": "Cinema Wide (2)"}:
        fail(f"{saved} differs from the file it was imported from")

    with open(photo, "rb") as f:
        before = hashlib.sha256(f.read()).hexdigest()
    reply = run(client, "slideshow.templates.export", {"id": "builtin:plain-black", "path": photo})
    if reply.get("ok") or not reply.get("error", "").startswith("invalid parameters for `slideshow.templates.export`: "):
        fail(f"an export onto the original photo answered {reply}")
    with open(photo, "rb") as f:
        if hashlib.sha256(f.read()).hexdigest() != before:
            fail("the export wrote over the original photo")
    refused(client, "slideshow.templates.delete", {"id": "user:../x"},
            "`user:../x` isn't a template id (user templates are `user:` and a file name Kelvara Zorva made)")
    if sorted(os.listdir(folder)) != ["Cinema Wide (2).json"]:
        fail(f"the templates folder holds {os.listdir(folder)}")

    applied = ok(client, "slideshow.templates.apply", {"name": "cinema wide (2)"})
    if applied["applied"] != "user:Cinema Wide (2)" or applied["settings"]["layout"]["aspect"] != "16:9":
        fail(f"apply answered {applied}")
    if not ok(client, "slideshow.templates.list", {})["previous"]:
        fail("after an apply there is no previous look")
    preview = os.path.join(home, "preview.png")
    shown = ok(client, "slideshow.preview", {"id": 1, "width": 640, "path": preview})
    with Image.open(preview) as picture:
        size = picture.size
        bar = picture.convert("RGB").getpixel((320, 5))
    if size != (640, 360) or shown["cell"][1] < 30 or max(bar) > 8:
        fail(f"the preview in the cinema look is {size} with {bar} at the top, cell {shown['cell']}")
    kept = os.environ.get("ZORVA_TEST_SHOTS")
    if kept:
        os.makedirs(kept, exist_ok=True)
        shutil.copyfile(preview, os.path.join(kept, "slide-templates-cinema.png"))
    ok(client, "slideshow.templates.apply", {"id": "previous"})
    quit_app(client, process)


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as home:
        _, library = written_library(home, write_library, 1)
        photo = os.path.join(home, "photos", "photo-00.jpg")
        if not os.path.isfile(photo):
            fail(f"no photo at {photo}: {os.listdir(os.path.join(home, 'photos'))}")
        without_folder(program, library, home)
        with_folder(program, library, home, photo)
    print("slide templates: ok")


if __name__ == "__main__":
    main()
