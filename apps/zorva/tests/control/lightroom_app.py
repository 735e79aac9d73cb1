#!/usr/bin/python3
"""The Lightroom catalog import of the running program, driven over the control channel on
catalogs that tests/support/small_lrcat.py writes: a large one started with
"file.importLightroom" reports its progress in "status" and the activity list while a library
switch and "file.addFolder" are refused, and "cancel" ends it with the library unchanged; a
small one runs to its end, its photos in the grid and its result dialog open, read back by
tesseract. With ZORVA_TEST_SHOTS set, the screenshots are kept in that folder."""
import os
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import (Client, ended_on_exit, environment, fail, kept_screenshot as screenshot, need,  # noqa: E402
                   quit_app, start, until, words_in)

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "..", "..", "..", "tests", "support", "small_lrcat.py")
# Enough photos that the run is still reading them while the test looks and cancels.
LARGE = 400


def catalog(folder, photos, *how):
    out = subprocess.run(["/usr/bin/python3", FIXTURE, folder, str(photos), *how], check=True, capture_output=True,
                         text=True)
    return out.stdout.strip()


def command(client, id, params):
    return client.call("command", {"id": id, "params": params})


def lightroom(client, params):
    return client.ok("command", {"id": "library.importLightroom", "params": params})


def refused(client, id, params, text):
    reply = command(client, id, params)
    if reply["ok"] or reply["error"] != text:
        fail(f"{id} {params}: {reply}, not the refusal {text!r}")


def photos(client):
    return client.ok("engine.execute", {"command": "catalog.stats"})["photos"]


def library_files(library):
    """The library's snapshot and log, byte for byte, and the names in its folder."""
    def read(name):
        path = os.path.join(library, name)
        return open(path, "rb").read() if os.path.exists(path) else None
    return read("catalog.snap"), read("catalog.log"), sorted(os.listdir(library))


def dialog_rect(client):
    for _ in range(40):
        found = client.ok("ui.widgets", {"filter": "dialog:window"})
        if found:
            return found[0]["rect"]
    return None


def cancelled_run(client, home, library, scratch, shots):
    big = catalog(os.path.join(home, "big"), LARGE, "sparse")
    log_before = library_files(library)
    started = lightroom(client, {"path": big})
    if started.get("running") is not True or started.get("kind") != "import":
        fail(f"the import did not start: {started}")
    status = lightroom(client, {"status": True})
    if status.get("running") is not True:
        fail(f"the import of {LARGE} photos ended before the test looked: {status}")
    for key in ("stage", "label", "done", "total", "fraction"):
        if key not in status:
            fail(f"status without {key}: {status}")
    rows = [row for row in client.ok("ui.inspect")["activity"] if row["kind"] == "lightroomImport"]
    if len(rows) != 1 or not rows[0]["cancellable"]:
        fail(f"no cancellable activity row of the import: {rows}")
    refused(client, "app.openLibrary", {"path": os.path.join(home, "other")},
            "wait for Lightroom catalog import to finish before switching libraries")
    refused(client, "file.addFolder", {"path": os.path.join(home, "big", "Photos")},
            "finish Lightroom catalog import before adding photos")
    if os.path.exists(os.path.join(home, "other")):
        fail("the refused switch made a library")
    # The activity popup lists a task once it has run for half a second.
    until(lambda: any(row["kind"] == "lightroomImport" and row["ageMs"] >= 700
                      for row in client.ok("ui.inspect")["activity"]), "the import's row at 700 ms")
    path = screenshot(client, scratch, shots, "lightroom-running")
    if lightroom(client, {"status": True}).get("running") is not True:
        fail("the import ended before its row was on screen")
    text = " ".join(words_in(path, scratch, [0, 40, 400, 120]).split())
    if "Import Lightroom Catalog" not in text:
        fail(f"tesseract read {text!r} at the top left, not the import's activity row")
    reply = client.call("command", {"id": "library.importLightroom", "params": {"cancel": True, "wait": True}})
    if reply["ok"] or not reply["error"].endswith("Lightroom import cancelled"):
        fail(f"the cancel answered {reply}")
    ended = lightroom(client, {"status": True})
    if ended.get("cancelled") is not True or ended.get("running") is not False:
        fail(f"status after the cancel: {ended}")
    if photos(client) != 0:
        fail("a cancelled import left photos in the library")
    if library_files(library) != log_before:
        fail(f"a cancelled import changed the library's files: {log_before} then {library_files(library)}")


def finished_run(client, home, scratch, shots):
    small = catalog(os.path.join(home, "small"), 3)
    lightroom(client, {"path": small})
    ended = until(lambda: (lambda s: s if s and s.get("running") is False else None)(lightroom(client, {"status": True})),
                  "the end of the small import")
    if ended.get("ok") is not True:
        fail(f"the small import failed: {ended}")
    if ended["result"]["photos"] != 5 or photos(client) != 5:
        fail(f"the small import's photos: {ended['result']}")
    rect = dialog_rect(client)
    if rect is None:
        fail("no result dialog after the import")
    path = screenshot(client, scratch, shots, "lightroom-result")
    part = os.path.join(scratch, "result-part.png")
    with Image.open(path) as picture:
        x, y, w, h = rect
        picture.crop((int(x), int(y), int(x + w), int(y + h))).save(part)
    text = " ".join(words_in(part, scratch).split())
    for words in ("Lightroom Catalog Import", "Imported 5 photos from Trip", "Destination library"):
        if words not in text:
            fail(f"tesseract read {text!r} in the result dialog, not {words!r}")
    client.ok("ui.clickWidget", {"id": "button:dialogOk"})  # Show in Library
    until(lambda: dialog_rect(client) is None, "the dialog to close")
    selection = client.ok("ui.inspect")["selection"]
    if selection != [ended["result"]["mapping"]["1"]]:
        fail(f"Show in Library selected {selection}, not the first photo imported")
    screenshot(client, scratch, shots, "lightroom-grid")


def main():
    program = sys.argv[1]
    need("convert", "tesseract")
    shots = os.environ.get("ZORVA_TEST_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        scratch = os.path.join(home, "scratch")
        os.makedirs(scratch)
        library = os.path.join(home, "library")
        process, port = start(program, ["--library", library, "--no-demo"], environment(home))
        with ended_on_exit(process):
            client = Client(port)
            client.ok("ui.resize", {"width": 1920, "height": 1200})
            until(lambda: os.path.exists(os.path.join(library, "catalog.lock")), "the library on disk")
            cancelled_run(client, home, library, scratch, shots)
            finished_run(client, home, scratch, shots)
            quit_app(client, process)
    print("ok")


if __name__ == "__main__":
    main()
