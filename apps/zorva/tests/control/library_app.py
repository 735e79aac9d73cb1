#!/usr/bin/python3
"""Opening a library over the control channel: a library of three photos written by the test
while the test's flock holds its catalog.lock shows the library-problem screen (read by
tesseract). While it is still held, Try Again runs "app.openLibrary" again and the screen stays
with the lock's fresh error on its error line (read by tesseract), and opening it through the
channel is refused too; once it is let go Try Again opens it and its photos are in the grid.
Then System Info's rows answered without its dialog, and its GPU row in German after the
language switch. With ZORVA_TEST_SHOTS set, the screenshots are kept in that folder."""
import json
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import (Client, environment, fail, hold_lock, kept_screenshot as screenshot,  # noqa: E402
                   listed_widget as widget, lock_is_free, need, quit_app, start, until, written_library)

PHOTOS = 3


def screen_words(client, path, scratch):
    """What tesseract reads on the library-problem screen: its 460-point window, centred, from
    above its text down to its last row of buttons; grey on dark turned dark on light."""
    retry = widget(client, "button:libraryRetry")["rect"]
    quit_button = widget(client, "button:libraryQuit")["rect"]
    with Image.open(path) as picture:
        middle = picture.width / 2
        box = (int(middle - 230), max(0, int(retry[1] - 200)), int(middle + 230),
               int(quit_button[1] + quit_button[3] + 16))
        picture.convert("RGB").crop(box).save(os.path.join(scratch, "screen.png"))
    big = os.path.join(scratch, "screen-big.png")
    subprocess.run(["convert", os.path.join(scratch, "screen.png"), "-resize", "300%", "-colorspace", "Gray",
                    "-negate", big], check=True)
    return subprocess.run(["tesseract", big, "stdout"], check=True, capture_output=True, text=True).stdout


def rows_of(client, params):
    rows = client.ok("engine.execute", {"command": "app.systemInfo", "params": params})
    return {row["label"]: row["value"] for row in rows}


def no_dialog_open(client):
    # Confirming answers "no dialog open" only when none is.
    reply = client.call("ui.dialog.confirm")
    return not reply["ok"] and reply["error"] == "no dialog open"


def retry_after_the_lock_goes(program, env, library, scratch, shots):
    holder = hold_lock(library)
    try:
        process, port = start(program, ["--library", library], env)
        client = Client(port)
        client.ok("ui.resize", {"width": 1280, "height": 800})
        until(lambda: widget(client, "button:libraryRetry"), "the library-problem screen")
        problem = client.ok("ui.inspect")["libraryProblem"]
        if not problem or problem["path"] != library:
            fail(f"library problem {problem}")
        words = screen_words(client, screenshot(client, scratch, shots, "library-locked"), scratch)
        if "Try Again" not in words or "couldn't be opened" not in words:
            fail(f"tesseract read {words!r} on the library-problem screen")

        # Still held, now by a program that names itself in the lock's owner record: Try Again
        # runs the open again, and the screen shows its fresh refusal, which names that program.
        before = problem["error"]
        with open(os.path.join(library, "catalog.lock.owner"), "w") as owner:
            json.dump({"pid": holder.pid, "host": "studio", "program": "Photo Importer", "version": "7",
                       "since": int(time.time())}, owner)
        client.ok("ui.clickWidget", {"id": "button:libraryRetry"})
        problem = until(lambda: (lambda seen: seen if seen and seen["error"] != before else None)(
            client.ok("ui.inspect")["libraryProblem"]), "Try Again's refusal on the screen")
        fresh = f"This library is already open in Photo Importer 7 (process {holder.pid} on studio). Close it there first."
        if problem != {"path": library, "error": f"{library}: {fresh}", "temporarySession": False, "pendingImport": 0}:
            fail(f"Try Again on the held library gave {problem} (before: {before!r})")
        until(lambda: widget(client, "button:libraryRetry"), "the screen after Try Again")
        words = " ".join(screen_words(client, screenshot(client, scratch, shots, "library-retried"), scratch).split())
        if "open in Photo Importer" not in words or "Try Again" not in words:
            fail(f"tesseract read {words!r} on the screen after Try Again, not the lock's error")

        # Through the channel, the same refusal; the screen stays.
        refused = client.call("engine.execute", {"command": "app.openLibrary", "params": {"path": library}})
        if refused["ok"] or refused["error"] != f"{library}: {fresh}":
            fail(f"opening the held library gave {refused}")
        if not client.ok("ui.inspect")["libraryProblem"] or not widget(client, "button:libraryRetry"):
            fail("the library-problem screen went while the library is held")

        holder.kill()
        holder.wait()
        until(lambda: lock_is_free(library), "the lock to go")
        client.ok("ui.clickWidget", {"id": "button:libraryRetry"})
        until(lambda: client.ok("ui.inspect")["libraryProblem"] is None, "the library to open")
        # Its photos in the grid.
        client.ok("ui.set", {"view": "photoGrid"})
        for i in range(1, PHOTOS + 1):
            until(lambda: widget(client, f"thumb:{i}"), f"the grid's photo {i}")
        if lock_is_free(library):
            fail("the opened library is not locked by the program")
        screenshot(client, scratch, shots, "library-opened")

        rows = rows_of(client, {"open": False})
        if not no_dialog_open(client):
            fail("System Info with open false opened a dialog")
        if rows.get("Version") != "0.9.1" or "GPU" not in rows:
            fail(f"System Info rows {rows}")
        if client.ok("engine.execute", {"command": "app.language.german"}) != "de":
            fail("app.language.german did not answer de")
        rows = rows_of(client, {"open": False})
        if client.ok("ui.inspect")["perf"]["gpu"] is not None:
            fail("a GPU is in use")
        if not rows["GPU"].startswith("keine (CPU-Rendering): "):
            fail(f"the GPU row in German reads {rows['GPU']!r}")
        # Shown this time: the German window over the opened library.
        rows_of(client, {})
        client.ok("ui.widgets")
        screenshot(client, scratch, shots, "system-info-german")
        if no_dialog_open(client):
            fail("System Info without open false opened no dialog")

        quit_app(client, process)
        if not lock_is_free(library):
            fail("the library is still locked after quitting")
    finally:
        holder.kill()
        holder.wait()


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("tesseract", "convert", "flock")
    shots = os.environ.get("ZORVA_TEST_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        scratch, library = written_library(home, write_library, PHOTOS)
        retry_after_the_lock_goes(program, environment(home), library, scratch, shots)
    print("ok")


main()
