#!/usr/bin/python3
"""Dialogs of the running program over the control channel, on a library the catalog wrote:
"dialog.rename" shows "Rename Photos" whole (read back by tesseract from the dialog's part of
the window's screenshot), "ui.dialog.cancel" closes it, and neither touches the library's log."""
import os
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, need, quit_app, start, words_in, written_library  # noqa: E402


def dialog_window(client, frames=1):
    """The open dialog's rectangle (x, y, width, height) within `frames` frames, or None."""
    for _ in range(frames):
        found = client.ok("ui.widgets", {"filter": "dialog:window"})
        if found:
            return found[0]["rect"]
    return None


def shot_words(client, scratch, name, rect):
    """What tesseract reads in `rect` of the window's screenshot (a busy photo around a small
    window keeps it from reading the window)."""
    path = os.path.join(scratch, f"{name}.png")
    client.ok("ui.screenshot", {"path": path})
    x, y, width, height = rect
    part = os.path.join(scratch, f"{name}-part.png")
    with Image.open(path) as picture:
        picture.crop((int(x), int(y), int(x + width), int(y + height))).save(part)
    return words_in(part, scratch)


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("tesseract", "convert")
    with tempfile.TemporaryDirectory() as home:
        env = environment(home)
        scratch, library = written_library(home, write_library, 6)
        log = os.path.join(library, "catalog.log")

        process, port = start(program, ["--library", library], env)
        client = Client(port)
        client.ok("ui.resize", {"width": 1920, "height": 1080})
        client.ok("ui.widgets")  # the first frame has been drawn
        before = open(log, "rb").read()

        if dialog_window(client) is not None:
            fail("a dialog is open at start")
        if client.ok("engine.execute", {"command": "dialog.rename", "params": {"start": 3}}) is not None:
            fail("dialog.rename does not answer null")
        rect = dialog_window(client, frames=20)
        if rect is None:
            fail("dialog.rename opened no dialog window")
        if rect[2] < 380 or abs(rect[0] + rect[2] / 2 - 960) > 1:
            fail(f"the dialog window {rect} is not 380 points wide in the middle")
        text = shot_words(client, scratch, "rename", rect)
        if "Rename Photos" not in text:
            fail(f"tesseract read {text!r} in the dialog, not the whole title 'Rename Photos'")

        if client.ok("ui.dialog.cancel") is not None:
            fail("ui.dialog.cancel does not answer null")
        if dialog_window(client) is not None:
            fail("the dialog window is still there after cancelling")
        text = shot_words(client, scratch, "cancelled", rect)
        if "Rename" in text:
            fail(f"the dialog still shows after cancelling: {text!r}")
        if open(log, "rb").read() != before:
            fail("catalog.log changed by opening and cancelling the dialog")

        quit_app(client, process)
    print("ok")


main()
