#!/usr/bin/python3
"""The Masking tab driven over the control channel, on a library of two photos whose masks are
given by "develop.merge": a click selects a mask and shows its "+" and "−", the hidden mask's
eye shows it (one undo step), a right-click opens the mask's menu (read by tesseract), and a
rename begun on the first photo and left by a click on the second photo in the filmstrip
renames the first photo's mask, never the second's (mask ids restart on every photo). With ZORVA_TEST_SHOTS set, the
screenshots are kept in that folder."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import (fail, frames_until, kept_screenshot, listed_widget, need, quit_app, start_on_library,  # noqa: E402
                   until, words_in)


def mask(mask_id, name, kind, visible=True):
    shape = {"kind": kind, "strokes": []} if kind == "brush" else {"kind": kind}
    return {"id": mask_id, "name": name, "visible": visible, "components": [{"op": "add", "shape": shape}]}


def masks(client, photo):
    develop = client.ok("engine.execute", {"command": "photo.inspect", "params": {"id": photo}}).get("develop") or {}
    return develop.get("masks", [])


def widget(client, name, seconds=60):
    return until(lambda: listed_widget(client, name), f"{name} on screen", seconds=seconds)


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("tesseract", "convert")
    shots = os.environ.get("ZORVA_TEST_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        scratch, _, process, client = start_on_library(program, write_library, home, 2, (1600, 1000))
        client.ok("engine.execute", {"command": "library.select", "params": {"ids": [2], "active": 2}})
        client.ok("engine.execute", {"command": "develop.merge",
                                     "params": {"settings": {"masks": [mask(1, "Second photo's mask", "sky")]}}})
        client.ok("engine.execute", {"command": "library.select", "params": {"ids": [1], "active": 1}})
        client.ok("engine.execute", {"command": "develop.merge", "params": {"settings": {"masks": [
            mask(1, "Brush", "brush"), mask(2, "Sky", "sky", visible=False), mask(3, "Subject", "subject")]}}})
        client.ok("engine.execute", {"command": "view.detail"})
        client.ok("engine.execute", {"command": "panel.masking"})
        frames_until(client, "the Masking tab shows", lambda s: s["ui"]["right"] == "masking")
        widget(client, "mask:3")
        if listed_widget(client, "maskVisible:2") is None:
            fail("the hidden mask's eye is not shown")

        # A click selects; the selected row's buttons follow it.
        client.ok("ui.clickWidget", {"id": "mask:3"})
        widget(client, "button:maskPlus:3")
        widget(client, "button:maskMinus:3")

        # The hidden mask's eye shows it, one undo step.
        client.ok("ui.clickWidget", {"id": "maskVisible:2"})
        until(lambda: masks(client, 1)[1]["visible"], "the sky mask shown")
        client.ok("engine.execute", {"command": "edit.undo"})
        if masks(client, 1)[1]["visible"]:
            fail("edit.undo left the sky mask shown")

        # A right-click opens the mask's menu.
        client.ok("ui.clickWidget", {"id": "mask:2", "button": "right"})
        entry = widget(client, "maskMenu:deleteAll")
        x, y, w, h = entry["rect"]
        path = kept_screenshot(client, scratch, shots, "masking-menu")
        words = " ".join(words_in(path, scratch, [x - 10, y - 320, w + 60, h + 330]).split())
        for wanted in ("Duplicate Mask", "Invert Mask", "Show Mask", "Move Up", "Delete All Masks"):
            if wanted not in words:
                fail(f"the mask menu does not read {wanted!r}: {words!r}")
        # A click on the empty part of the tab, below its rows, closes it.
        _, rows_top, _, _ = listed_widget(client, "mask:1")["rect"]
        px, _, pw, _ = listed_widget(client, "mask:1")["rect"]
        client.ok("ui.click", {"x": px + pw / 2, "y": rows_top + 600})
        until(lambda: listed_widget(client, "maskMenu:deleteAll") is None, "the menu closed")

        # A rename begun here and left by a click on the other photo renames nothing.
        client.ok("ui.clickWidget", {"id": "mask:1", "count": 2})
        widget(client, "maskRename:1")
        client.ok("ui.text", {"text": "Renamed"})
        frames_until(client, "the typed text", lambda s: True)
        widget(client, "film:2")
        client.ok("ui.clickWidget", {"id": "film:2"})
        frames_until(client, "the second photo is active", lambda s: s["active"] == 2)
        widget(client, "mask:1")
        if listed_widget(client, "maskRename:1") is not None:
            fail("the rename field moved to the other photo's mask")
        if masks(client, 2)[0]["name"] != "Second photo's mask":
            fail(f"the second photo's mask was renamed: {masks(client, 2)}")
        # The press that leaves the field comes before the filmstrip's click: the rename ends on
        # its own photo.
        if masks(client, 1)[0]["name"] != "Renamed":
            fail(f"the first photo's rename was lost: {masks(client, 1)}")
        kept_screenshot(client, scratch, shots, "masking-second-photo")
        quit_app(client, process)
    print("ok")


main()
