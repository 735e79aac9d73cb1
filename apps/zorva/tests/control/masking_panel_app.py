#!/usr/bin/python3
"""The whole Masking tab over the control channel, on a library of three photos: the Radial
tile makes a radial mask, selected, with its sliders, one undo step "Add Mask" undone and
redone; a drag of the Exposure slider is one undo step "Exposure" that edit.undo takes back
and edit.redo brings again; a double-click on it sends the default and only the end of an
interaction; the Color tile makes a colour range with its hint toast (read by tesseract) and a
click on the photo samples it; the Linear tile makes a gradient that a drag on the photo lays
out; the Brush tile makes a brush mask and shows its sliders (read by tesseract); Object without a model opens
the set-up notice; New
Effect Preset saves the mask's settings (prefs.json read back), Manage Effect Presets lists
and renames them. With ZORVA_TEST_SHOTS set, the screenshots are kept in that folder."""
import json
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import (environment, fail, frames_until, kept_screenshot, listed_widget, need, quit_app,  # noqa: E402
                   start_on_library, toast_words, ui_command, until, words_in)


def execute(client, command, params=None):
    return client.ok("engine.execute", {"command": command, "params": params or {}})


def masks(client, photo=1):
    develop = execute(client, "photo.inspect", {"id": photo}).get("develop") or {}
    return develop.get("masks", [])


def settled_exposure(client):
    """The first mask's exposure once the queued pointer events are drawn: the same over ten
    frames."""
    last, same = None, 0
    while same < 10:
        frames_until(client, "a frame", lambda s: True)
        now = masks(client)[0].get("adjust", {}).get("exposure", 0)
        same = same + 1 if now == last else 0
        last = now
    return last


def overlay_screenshot(client, scratch, shots, name):
    """The window with the selected mask's overlay shown, once its matte has had time to draw."""
    ui_command(client, "view.maskOverlay", {"show": True})
    frames_until(client, "the overlay drawn", lambda s: True)
    time.sleep(0.5)
    return kept_screenshot(client, scratch, shots, name)


def widget(client, name, seconds=60):
    return until(lambda: listed_widget(client, name), f"{name} on screen", seconds=seconds)


def gone(client, name):
    until(lambda: listed_widget(client, name) is None, f"{name} gone")


def read(path, scratch, rect, pad=(10, 10, 10, 10)):
    x, y, w, h = rect
    left, top, right, bottom = pad
    return " ".join(words_in(path, scratch, [max(x - left, 0), max(y - top, 0), w + left + right, h + top + bottom]).split())


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("tesseract", "convert")
    shots = os.environ.get("ZORVA_TEST_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        env = environment(home)
        # No segmentation model, its folder not made yet, no remote server and no download source.
        model_dir = os.path.join(home, "models", "sam3")
        env["ZORVA_SAM3_DIR"] = model_dir
        env.pop("ZORVA_SAM3_REMOTE", None)
        env.pop("ZORVA_SAM3_MIRRORS", None)
        # The desktop's opener stands in by a script that notes what it was given.
        stub = os.path.join(home, "bin")
        os.makedirs(stub)
        opened = os.path.join(home, "opened.txt")
        with open(os.path.join(stub, "xdg-open"), "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '{opened}'\n")
        os.chmod(os.path.join(stub, "xdg-open"), 0o755)
        env["PATH"] = stub + os.pathsep + env.get("PATH", "")
        scratch, library, process, client = start_on_library(program, write_library, home, 3, (1600, 1100), env)
        execute(client, "library.select", {"ids": [1], "active": 1})
        execute(client, "view.detail")
        client.ok("ui.set", {"right": "masking"})
        frames_until(client, "the Masking tab shows", lambda s: s["ui"]["right"] == "masking")
        widget(client, "maskNew:radial")
        kept_screenshot(client, scratch, shots, "masking-panel-new")

        # Radial: its tool and a new radial mask, selected, with its sliders: one undo step
        # "Add Mask" that edit.undo takes back and edit.redo brings again.
        client.ok("ui.clickWidget", {"id": "maskNew:radial"})
        frames_until(client, "a radial mask made", lambda s: s["ui"]["tool"] == "radial" and s["activeMask"] == 1)
        made = masks(client)
        if [(m["id"], m["name"], m["components"][0]["shape"]["kind"]) for m in made] != [(1, "Mask 1", "radial")]:
            fail(f"the Radial tile made {made}")
        x, y, w, h = widget(client, "slider:exposure")["rect"]
        kept_screenshot(client, scratch, shots, "masking-panel-radial")
        undone = execute(client, "edit.undo")
        if undone.get("undone") != "Add Mask" or masks(client):
            fail(f"edit.undo after the Radial tile: {undone}, masks {masks(client)}")
        execute(client, "edit.redo")
        if masks(client) != made:
            fail(f"edit.redo brought back {masks(client)}, not {made}")

        # A drag of Exposure: one undo step.
        client.ok("ui.dragWidget", {"id": "slider:exposure", "toX": x + w * 0.8, "toY": y + h / 2, "steps": 12})
        dragged = settled_exposure(client)
        if dragged <= 0.5:
            fail(f"the drag left the exposure at {dragged}")
        undone = execute(client, "edit.undo")
        if undone.get("undone") != "Exposure":
            fail(f"edit.undo took back {undone}, not one Exposure step")
        if masks(client)[0].get("adjust", {}).get("exposure", 0) != 0:
            fail(f"edit.undo left {masks(client)[0]}")
        execute(client, "edit.redo")
        if masks(client)[0]["adjust"]["exposure"] != dragged:
            fail("edit.redo did not bring the drag back")

        # A double-click resets: the default, no interaction begun.
        # The toolkit counts two clicks as one double-click only within its time limit, which
        # the injected clicks, a frame each, can miss on a busy machine: up to three tries (a
        # single click on the label changes nothing).
        for _ in range(3):
            client.ok("ui.clickWidget", {"id": "sliderLabel:exposure", "count": 2})
            if settled_exposure(client) == 0:
                break
        else:
            fail("the double-click did not reset the exposure")
        execute(client, "edit.undo")
        if masks(client)[0]["adjust"]["exposure"] != dragged:
            fail("the reset was not its own undo step")
        execute(client, "edit.redo")

        # Color: a colour-range mask, its hint toast, and a click on the photo sampling it.
        client.ok("ui.clickWidget", {"id": "maskNew:colorRange"})
        frames_until(client, "the colour tool", lambda s: s["ui"]["tool"] == "colorRange" and s["activeMask"] == 2)
        time.sleep(0.2)
        words = toast_words(client, scratch, shots, "masking-panel-color-hint")
        if "pick a colour" not in words:
            fail(f"no colour hint on screen: {words!r}")
        frames_until(client, "the loupe's picture", lambda s: s["imageRect"] is not None, limit=600)
        client.ok("ui.pointer", {"events": [{"x": 0.5, "y": 0.5, "kind": "down"}, {"x": 0.5, "y": 0.5, "kind": "up"}]})
        until(lambda: masks(client)[1]["components"][0]["shape"].get("samples"), "a sampled colour")
        overlay_screenshot(client, scratch, shots, "masking-panel-color-overlay")

        # Linear: a new linear mask, then a drag on the photo lays the gradient from the press
        # to the release, one more undo step.
        client.ok("ui.clickWidget", {"id": "maskNew:linear"})
        frames_until(client, "a linear mask made", lambda s: s["ui"]["tool"] == "linear" and s["activeMask"] == 3)
        client.ok("ui.pointer", {"events": [{"x": 0.2, "y": 0.3, "kind": "down"}]
                                 + [{"x": 0.2 + 0.05 * i, "y": 0.3 + 0.05 * i, "kind": "move"} for i in range(1, 11)]
                                 + [{"x": 0.7, "y": 0.8, "kind": "up"}]})

        def laid(_):
            shape = masks(client)[2]["components"][0]["shape"]
            return (abs(shape["start"]["x"] - 0.2) < 0.02 and abs(shape["start"]["y"] - 0.3) < 0.02
                    and abs(shape["end"]["x"] - 0.7) < 0.02 and abs(shape["end"]["y"] - 0.8) < 0.02)

        frames_until(client, "the gradient laid by the drag", laid)
        undone = execute(client, "edit.undo")
        if undone.get("undone") != "Edit Mask":
            fail(f"the drag was not one Edit Mask step: {undone}")
        execute(client, "edit.redo")
        frames_until(client, "the drag redone", laid)
        overlay_screenshot(client, scratch, shots, "masking-panel-linear-overlay")

        # Brush: a new brush mask and its sliders.
        client.ok("ui.clickWidget", {"id": "maskNew:brush"})
        frames_until(client, "a brush mask made", lambda s: s["ui"]["tool"] == "brush" and s["activeMask"] == 4)
        size = widget(client, "slider:ui.brushSize")["rect"]
        flow = widget(client, "slider:ui.brushFlow")["rect"]
        path = kept_screenshot(client, scratch, shots, "masking-panel-brush")
        words = read(path, scratch, [size[0], size[1] - 30, size[2], flow[1] + flow[3] - size[1] + 30], (20, 10, 40, 10))
        for wanted in ("Size", "Feather", "Flow"):
            if wanted not in words:
                fail(f"the brush sliders do not read {wanted!r}: {words!r}")

        # Object without a model: the set-up notice.
        client.ok("ui.clickWidget", {"id": "maskNew:object"})
        window = widget(client, "dialog:window")
        path = kept_screenshot(client, scratch, shots, "masking-panel-object-notice")
        words = read(path, scratch, window["rect"])
        if "SAM 3" not in words:
            fail(f"no model notice: {words!r}")
        # No download source: the way to install it by hand, with its folder made and opened from here.
        for name in ("link:samLicense", "button:samFolder"):
            widget(client, name)
        client.ok("ui.clickWidget", {"id": "button:samFolder"})
        until(lambda: os.path.exists(opened), "the opener run for the model folder", seconds=30)
        with open(opened) as f:
            given = f.read()
        if given != f"1\n{model_dir}\n" or not os.path.isdir(model_dir):
            fail(f"the folder button ran the opener with {given!r}; folder made: {os.path.isdir(model_dir)}")
        client.ok("ui.key", {"key": "esc"})
        gone(client, "dialog:window")

        # New Effect Preset from the selected mask, saved with Return in its name field.
        execute(client, "mask.select", {"id": 1})
        client.ok("engine.execute", {"command": "dialog.saveMaskEffect"})
        widget(client, "field:effectName")
        client.ok("ui.text", {"text": "Bright Radial"})
        frames_until(client, "the typed name", lambda s: True)
        kept_screenshot(client, scratch, shots, "masking-new-effect-preset")
        client.ok("ui.key", {"key": "enter"})
        gone(client, "field:effectName")
        with open(os.path.join(library, "prefs.json")) as f:
            prefs = json.load(f)
        names = [e.get("name") for e in prefs.get("maskEffects", [])]
        if names != ["Bright Radial"]:
            fail(f"prefs.json holds {names}")

        # Manage Effect Presets: the row, a rename in place.
        client.ok("engine.execute", {"command": "dialog.manageMaskEffects"})
        widget(client, "effectRow:Bright Radial")
        client.ok("ui.clickWidget", {"id": "effectRow:Bright Radial"})
        widget(client, "button:effectRename")
        kept_screenshot(client, scratch, shots, "masking-manage-effect-presets")
        client.ok("ui.clickWidget", {"id": "effectRow:Bright Radial", "count": 2})
        widget(client, "field:effectRename")
        client.ok("ui.text", {"text": "Glow"})
        client.ok("ui.key", {"key": "enter"})
        widget(client, "effectRow:Glow")
        with open(os.path.join(library, "prefs.json")) as f:
            names = [e.get("name") for e in json.load(f).get("maskEffects", [])]
        if names != ["Glow"]:
            fail(f"the rename left {names} in prefs.json")
        client.ok("ui.clickWidget", {"id": "button:effectDelete"})
        widget(client, "button:effectDeleteConfirm")
        kept_screenshot(client, scratch, shots, "masking-manage-delete-question")
        client.ok("ui.key", {"key": "esc"})
        gone(client, "dialog:window")
        quit_app(client, process)
    print("ok")


main()
