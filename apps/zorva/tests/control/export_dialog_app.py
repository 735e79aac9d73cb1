#!/usr/bin/python3
"""The Export dialog driven as a user drives it: "dialog.export" opens it (a screenshot is
kept), JPEG at a long edge of 512 with only the copyright kept and a text watermark judged on
its live preview, the folder typed in its field, OK: Pillow opens the written file at 512 pixels and exiftool finds
the copyright kept and the camera dropped; with "If file exists" on Skip a second OK writes
nothing new; Cancel writes nothing and leaves catalog.log byte for byte as it was."""
import functools
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import (fail, frames_until, kept_screenshot, listed_widget, need, quit_app, start_on_library, until, widget,  # noqa: E402
                   write_photos)
from drive import run as engine_run  # noqa: E402


def tagged_photos(folder, count):
    """The usual test photos, each with a camera written by exiftool."""
    paths = write_photos(folder, count)
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-Make=TestMake",
                    "-Model=TestModel", *paths], check=True)
    return paths


def tags(path):
    out = subprocess.run(["exiftool", "-s3", "-Copyright", "-Make", "-Model", path], check=True, capture_output=True,
                         text=True)
    return out.stdout.split("\n")


def frame_widgets(client):
    return sorted((w["id"], tuple(w["rect"])) for w in client.ok("ui.widgets"))


def settle(client):
    """Waits for two frames in a row with the same widgets in the same places: the dialog,
    sizing itself to an edited form, keeps its place and so does every row in it."""
    last = None
    for _ in range(200):
        time.sleep(0.05)
        now = frame_widgets(client)
        if now == last and any(name == "dialog:window" for name, _ in now):
            return
        last = now
    fail(f"the dialog kept changing, or closed: {[name for name, _ in (last or [])][:40]}")


def click(client, name, closes=False, then=None):
    """Clicks the widget `name`. A click is three frames of input: a frame read before its last
    one still shows the rows as they were, so a click that changes the rows names what it
    changes (`then`, a test of the frame's widget ids), and the next click waits for that
    before it finds its own place."""
    widget(client, name)
    client.ok("ui.clickWidget", {"id": name})
    if then is not None:
        until(lambda: then({w["id"] for w in client.ok("ui.widgets")}), f"the rows after a click on {name}")
    if not closes:
        settle(client)


def shows(*names):
    return lambda ids: all(n in ids for n in names)


def hides(*names):
    return lambda ids: not any(n in ids for n in names)


def typed(client, name, text):
    """Replaces the text of the field or slider value `name` with `text`, then leaves it with
    Tab (Return would confirm the dialog)."""
    click(client, name)
    client.ok("ui.key", {"key": "a", "ctrl": True})
    client.ok("ui.text", {"text": text})
    client.ok("ui.key", {"key": "tab"})
    settle(client)


def opened(client, preview=False):
    """The dialog open and in place; with `preview`, once its watermark preview shows (it
    comes from a render, and the rows under it move down when it arrives)."""
    widget(client, "dialog:window")
    if preview:
        until(lambda: listed_widget(client, "image:exportWatermarkPreview"), "the watermark preview")
    settle(client)


def ended(client, before, what):
    """The last export once one other than `before` has ended and nothing runs."""
    seen = frames_until(client, f"{what}'s end", lambda s: s["export"]["running"] is None
                        and s["export"]["last"] is not None and s["export"]["last"] != before)
    return seen["export"]["last"]


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("exiftool")
    from PIL import Image
    keep = os.environ.get("ZORVA_KEEP_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        # Tall enough for the whole form with its watermark rows, without a scroll bar.
        scratch, library, process, client = start_on_library(program, write_library, home, 2, (1600, 1900),
                                                             make_photos=tagged_photos)
        out = os.path.join(home, "out")
        os.makedirs(out)
        run = functools.partial(engine_run, client)

        # The library's own copyright, which the export writes; the camera stays the file's.
        run("photo.setMeta", {"ids": [1, 2], "copyright": "Test Owner"})
        run("dialog.export")
        opened(client)
        kept_screenshot(client, scratch, keep, "export-dialog")
        click(client, "button:exportFormat-0")
        typed(client, "sliderValue:export.sizePx", "512")
        click(client, "button:exportMetadata-2", then=hides("check:exportRemoveLocation"))
        click(client, "check:exportWatermark", then=shows("field:exportWmText", "image:exportWatermarkPreview"))
        typed(client, "field:exportWmText", "© Test")
        typed(client, "field:exportFolder", out)
        click(client, "button:exportConflict-2")
        kept_screenshot(client, scratch, keep, "export-dialog-set")
        click(client, "button:dialogOk", closes=True)
        files = until(lambda: [f for f in os.listdir(out) if f.endswith(".jpg")], "the exported file")
        # The background task writes its file whole before the next one; wait for it to settle.
        until(lambda: all(os.path.getsize(os.path.join(out, f)) > 0 for f in files), "a written file")
        exported = ended(client, None, "the export")
        for name in files:
            path = os.path.join(out, name)
            with Image.open(path) as picture:
                if max(picture.size) != 512:
                    fail(f"{name} is {picture.size}, not 512 on its long edge")
            copyright, make, model = (tags(path) + ["", "", ""])[:3]
            if copyright != "Test Owner" or make or model:
                fail(f"{name}: exiftool reads copyright {copyright!r}, make {make!r}, model {model!r}")
        first = sorted(os.listdir(out))

        # The form comes back with the last export's settings; Skip writes nothing new.
        run("dialog.export")
        opened(client, preview=True)
        click(client, "button:exportConflict-2")
        click(client, "button:dialogOk", closes=True)
        skipped = ended(client, exported, "the export with Skip")
        if sorted(os.listdir(out)) != first:
            fail(f"a second export with Skip wrote {sorted(os.listdir(out))} after {first}")

        log = os.path.join(library, "catalog.log")
        before = open(log, "rb").read() if os.path.exists(log) else None
        run("dialog.export")
        opened(client, preview=True)
        click(client, "button:dialogCancel", closes=True)
        # Frames after the dialog closed: an export it started would be running or over by
        # now.
        until(lambda: not listed_widget(client, "dialog:window"), "the cancelled dialog closed")
        for _ in range(4):
            client.ok("ui.widgets")
        export = client.ok("ui.inspect")["export"]
        if export["running"] is not None or export["last"] != skipped:
            fail(f"Cancel started an export: {export}")
        if sorted(os.listdir(out)) != first:
            fail("Cancel wrote files")
        after = open(log, "rb").read() if os.path.exists(log) else None
        if after != before:
            fail("Cancel changed catalog.log")
        quit_app(client, process)
    print("ok")


if __name__ == "__main__":
    main()
