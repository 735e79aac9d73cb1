#!/usr/bin/python3
"""The Crop & Rotate, Versions and History tabs driven over the control channel, on a library of
Pillow JPEGs: the aspect menu's "4 × 5 / 8 × 10" locks the crop (read back with
"photo.inspect"); "12,5" typed into the Angle field with Enter straightens by 12.5° in one undo
step; a version made, a develop change, then a click on the version's row restores it, and its
thumbnail shows the render; a click on the oldest history step jumps back and the later rows
turn faint. With ZORVA_TEST_SHOTS set, the screenshots are kept in that folder."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import (fail, frames_until, kept_screenshot, listed_widget, need, quit_app,  # noqa: E402
                   start_on_library, until)


def inspect(client, photo):
    return client.ok("engine.execute", {"command": "photo.inspect", "params": {"id": photo}})


def widget(client, name, seconds=60):
    return until(lambda: listed_widget(client, name), f"{name} on screen", seconds=seconds)


def frames(client, n):
    """`n` frames drawn: each request draws one."""
    for _ in range(n):
        client.ok("ui.inspect")


def pixels(path, rect):
    """The distinct colours inside `rect` ([x, y, width, height], points at scale 1) of a PNG."""
    from PIL import Image
    x, y, w, h = (round(v) for v in rect)
    with Image.open(path) as picture:
        return set(picture.convert("RGB").crop((x, y, x + w, y + h)).getdata())


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("convert")
    shots = os.environ.get("ZORVA_TEST_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        scratch, _, process, client = start_on_library(program, write_library, home, 2, (1600, 1100))
        client.ok("engine.execute", {"command": "library.select", "params": {"ids": [1], "active": 1}})
        photo = client.ok("ui.inspect")["active"]
        if photo is None:
            fail("no active photo")

        # The aspect menu's preset locks the crop.
        client.ok("ui.set", {"right": "crop"})
        client.ok("ui.clickWidget", {"id": "dropdown:cropAspect"})
        widget(client, "cropAspect:4x5")
        kept_screenshot(client, scratch, shots, "crop-aspect-menu")
        client.ok("ui.clickWidget", {"id": "cropAspect:4x5"})
        aspect = until(lambda: (inspect(client, photo).get("develop") or {}).get("crop", {}).get("aspect"),
                       "the crop's aspect stored")
        if aspect != [400, 500]:
            fail(f"4 × 5 locked the crop at {aspect}, not [400, 500]")
        frames_until(client, "the menu closed", lambda s: listed_widget(client, "cropAspect:4x5") is None)

        # The custom ratio: a refused one keeps the menu open, Tab applies nothing, Enter does;
        # the texts are still there when the menu opens again.
        def lock():
            return (inspect(client, photo).get("develop") or {}).get("crop", {}).get("aspect")

        def retype(field, text, key):
            client.ok("ui.clickWidget", {"id": field, "fx": 0.95})
            frames(client, 4)
            for _ in range(6):  # a key a frame: the toolkit takes one press of a key in each
                client.ok("ui.key", {"key": "Backspace"})
                frames(client, 1)
            client.ok("ui.text", {"text": text})
            frames(client, 2)
            client.ok("ui.key", {"key": key})
            frames(client, 3)

        client.ok("ui.clickWidget", {"id": "dropdown:cropAspect"})
        widget(client, "field:cropCustomW")
        frames(client, 3)
        retype("field:cropCustomW", "1001", "Tab")
        retype("field:cropCustomH", "50", "Enter")
        if lock() != [400, 500] or listed_widget(client, "button:cropCustomApply") is None:
            fail(f"1001 × 50 was applied ({lock()}) or closed the menu")
        retype("field:cropCustomW", "4,5", "Tab")
        if lock() != [400, 500]:
            fail(f"leaving the width with Tab applied {lock()}")
        kept_screenshot(client, scratch, shots, "crop-custom-ratio")
        retype("field:cropCustomH", "3", "Enter")
        until(lambda: lock() == [450, 300] or None, "4,5 × 3 locked by Enter")
        frames_until(client, "the menu closed", lambda s: listed_widget(client, "button:cropCustomApply") is None)
        client.ok("engine.execute", {"command": "crop.aspect", "params": {"aspect": "1x1"}})
        client.ok("ui.clickWidget", {"id": "dropdown:cropAspect"})
        widget(client, "button:cropCustomApply")
        frames(client, 3)
        client.ok("ui.clickWidget", {"id": "button:cropCustomApply"})
        until(lambda: lock() == [450, 300] or None, "the kept texts applied again")

        # "12,5" and Enter in the Angle field: one step.
        steps = len(inspect(client, photo)["history"])
        client.ok("ui.clickWidget", {"id": "cropAngleField"})
        frames(client, 6)  # the press, the release, the edit taking the focus, its text selected
        client.ok("ui.text", {"text": "12,5"})
        frames(client, 2)
        client.ok("ui.key", {"key": "Enter"})
        angle = until(lambda: (lambda a: a if a else None)(
            ((inspect(client, photo).get("develop") or {}).get("crop", {}).get("geometry") or {}).get("angle")),
            "the angle stored")
        if abs(angle - 12.5) > 1e-9:
            fail(f"the Angle field stored {angle}, not 12.5")
        if len(inspect(client, photo)["history"]) != steps + 1:
            fail(f"the typed angle is not one step: {inspect(client, photo)['history'][steps:]}")
        kept_screenshot(client, scratch, shots, "crop-tab")

        # A version, a develop change, then the version's row restores it.
        client.ok("ui.set", {"right": "versions"})
        client.ok("ui.clickWidget", {"id": "button:versionCreate"})
        until(lambda: inspect(client, photo).get("versions"), "the version made")
        made = inspect(client, photo)["develop"]
        client.ok("engine.execute", {"command": "develop.set", "params": {"control": "light.exposure", "value": 1.5}})
        if inspect(client, photo)["develop"] == made:
            fail("the exposure change left the document as the version holds it")
        row = widget(client, "version:0")
        client.ok("ui.clickWidget", {"id": "version:0"})
        until(lambda: inspect(client, photo)["develop"] == made or None, "the version restored")
        # The thumbnail box shows the render: colours other than the box's empty fill.
        x, y, w, h = row["rect"]
        box = [x + 4, y + 5, 72, 48]
        for attempt in range(100):
            path = kept_screenshot(client, scratch, None, f"versions-{attempt}")
            colours = pixels(path, [box[0] + 8, box[1] + 8, box[2] - 16, box[3] - 16])
            if colours - {(0x1c, 0x1c, 0x1c)}:
                break
            frames_until(client, "a frame", lambda s: True)
        else:
            fail(f"the version's thumbnail box stayed empty: {sorted(colours)[:8]}")
        kept_screenshot(client, scratch, shots, "versions-tab")

        # The oldest history step: the photo jumps back and the later rows turn faint.
        client.ok("ui.set", {"right": "activity"})
        widget(client, "history:0")
        history = inspect(client, photo)["history"]
        if len(history) < 3:
            fail(f"too few steps to jump over: {history}")
        client.ok("ui.clickWidget", {"id": "history:0"})
        until(lambda: inspect(client, photo).get("history_cursor") == 0 or None, "the jump stored")
        frames_until(client, "the rows redrawn", lambda s: True)
        path = kept_screenshot(client, scratch, shots, "history-tab")
        later = listed_widget(client, "history:1")
        current = listed_widget(client, "history:0")
        faint = pixels(path, later["rect"])
        if (0x5c, 0x5c, 0x5c) not in faint:
            fail(f"the step after the jump is not faint: {sorted(faint)[:8]}")
        if (0x3f, 0x3f, 0x3f) not in pixels(path, current["rect"]):
            fail("the step jumped to is not highlighted")
        quit_app(client, process)
    print("ok")


main()
