#!/usr/bin/python3
"""The application's frame driven over the control channel: on the demo library and on a
library of twelve JPEG photos written by the catalog, views, commands and their errors,
native and headless screenshots read back with tesseract, language switches and quitting."""
import os
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, lock_is_free, need, start, words_in, written_library, scaled  # noqa: E402


# The band at the top of the document view that holds a view's stand-in: its name, the line
# saying it is not built yet and the Undo and Redo buttons (about 90 points).
STAND_IN_HEIGHT = 160


def screenshots(client, scratch, name, view_word):
    for headless in (False, True):
        path = os.path.join(scratch, f"{name}-{'headless' if headless else 'window'}.png")
        result = client.ok("ui.screenshot", {"path": path, "headless": headless})
        if (result["width"], result["height"]) != (1920, 1080):
            fail(f"{name}: screenshot size {result}")
        with Image.open(path) as picture:
            if picture.size != (1920, 1080):
                fail(f"{name}: PNG of {picture.size}")
        # The top of the document view, where a view not built yet names itself: its dark
        # backdrop beside the lighter panels would take tesseract's one threshold for the whole
        # picture, and the rest of it is empty.
        x, y, width, _ = client.ok("ui.inspect")["canvasRect"]
        text = words_in(path, scratch, [x, y, width, STAND_IN_HEIGHT])
        if view_word not in text:
            fail(f"{name} ({'headless' if headless else 'window'}): tesseract read {text!r}, not {view_word!r}")


def session(program, args, env, scratch, name, library=None, switch_languages=False):
    process, port = start(program, args, env)
    client = Client(port)
    if client.ok("ui.resize", {"width": 1920, "height": 1080}) is not None:
        fail("ui.resize gives null")
    # A view that still shows its name (the loupe shows the photo instead).
    client.ok("ui.set", {"view": "people"})
    if client.ok("ui.inspect")["ui"]["view"] != "people":
        fail(f"{name}: the view did not change")
    # The library's records are numbered from 1.
    active = client.ok("ui.inspect")["active"] or 1
    client.ok("engine.execute", {"command": "develop.set",
                                 "params": {"control": "light.exposure", "value": 0.5, "ids": [active]}})
    log = os.path.join(library, "catalog.log") if library else None
    before = open(log, "rb").read() if log else None
    unknown = client.call("engine.execute", {"command": "no.such.command"})
    if unknown["ok"] or "no.such.command" not in unknown["error"]:
        fail(f"{name}: unknown id gave {unknown}")
    if client.ok("ui.inspect")["status"] != unknown["error"]:
        fail(f"{name}: status after the unknown id")
    bad = client.call("engine.execute", {"command": "develop.set", "params": {"control": "light.exposure"}})
    if bad["ok"]:
        fail(f"{name}: bad parameters accepted")
    if client.ok("ui.inspect")["status"] != bad["error"]:
        fail(f"{name}: status after bad parameters")
    if log and open(log, "rb").read() != before:
        fail(f"{name}: catalog.log changed by refused commands")
    screenshots(client, scratch, name, "People")

    if switch_languages:
        # Each switch builds the fonts' atlas anew and uploads it in place of the old one.
        textures = client.ok("ui.inspect")["memory"]["glTextures"]
        languages = ["german", "french", "italian", "english"]
        for i in range(100):
            client.ok("engine.execute", {"command": "app.language." + languages[i % 4]})
        client.ok("ui.widgets")  # a frame after the last switch
        after = client.ok("ui.inspect")["memory"]["glTextures"]
        if after != textures:
            fail(f"{name}: live GL textures {textures} before 100 language switches, {after} after")

    if client.ok("app.quit") is not None:
        fail("app.quit gives null")
    status = process.wait(timeout=scaled(30))
    if status != 0:
        fail(f"{name}: exit status {status}")
    if library and not lock_is_free(library):
        fail(f"{name}: the library is still locked")


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("tesseract", "convert", "flock")
    with tempfile.TemporaryDirectory() as home:
        env = environment(home)
        scratch, library = written_library(home, write_library, 12)
        session(program, ["--demo"], env, scratch, "demo", switch_languages=True)
        session(program, ["--library", library], env, scratch, "library", library)
    print("ok")


main()
