#!/usr/bin/python3
"""The file commands of the running program over the control channel, on a library the test
writes: a card found on the volumes of ZORVA_DEVICE_ROOTS and photos asked for are scanned one at a
time and their scans end (ui.inspect); the find-missing search waited for answers its outcome
and shows it as a toast, read by tesseract; geotagging asks for the camera's time zone (the
prompt read by tesseract) and is cancelled; the library's change log stays byte-identical.
With ZORVA_TEST_SHOTS set, the screenshot is kept in that folder."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, listed_widget, need, start, toast_words, until, words_in, scaled  # noqa: E402


def command(client, id, params):
    return client.call("command", {"id": id, "params": params})


def refused(client, id, params, text):
    reply = command(client, id, params)
    if reply["ok"] or reply["error"] != text:
        fail(f"{id} {params}: {reply}, not the refusal {text!r}")


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("convert", "tesseract")
    shots = os.environ.get("ZORVA_TEST_SHOTS")
    with tempfile.TemporaryDirectory() as scratch:
        photo = os.path.join(scratch, "shot.jpg")
        subprocess.run(["convert", "-size", "64x48", "xc:#406080", photo], check=True)
        library = os.path.join(scratch, "library")
        subprocess.run([write_library, library, photo], check=True)
        change_log = os.path.join(library, "catalog.log")
        with open(change_log, "rb") as f:
            logged = f.read()
        volumes = os.path.join(scratch, "volumes")
        card = os.path.join(volumes, "EOS_DIGITAL", "DCIM")
        os.makedirs(os.path.join(card, "100CANON"))
        shutil.copy(photo, os.path.join(card, "100CANON", "IMG_0001.JPG"))
        os.makedirs(os.path.join(volumes, "Backup"))  # no DCIM: not a card

        env = environment(os.path.join(scratch, "home"))
        env["ZORVA_DEVICE_ROOTS"] = os.path.join(scratch, "none") + ":" + volumes
        process, port = start(program, ["--library", library], env)
        client = Client(port)
        try:
            if client.ok("ui.inspect")["scan"] is not None:
                fail("a scan before any was asked for")
            for id, params in (("file.addFromDevice", {"album": 1}), ("file.addPhotos", {"paths": [photo]})):
                reply = command(client, id, params)
                if not reply["ok"] or reply["result"] != {"scanning": True}:
                    fail(f"{id} {params}: {reply}, not a scan")
                until(lambda: client.ok("ui.inspect")["scan"] is None, f"the scan of {id} to end")
                # The scan ends in the Import dialog holding the one photo scanned.
                until(lambda: listed_widget(client, "dialog:window"), f"the Import dialog after {id}")
                cells = {w["id"] for w in client.ok("ui.widgets", {"filter": "import:"})}
                if "import:0" not in cells or "import:1" in cells:
                    fail(f"{id}: the dialog shows {sorted(cells)}, not the one photo")
                client.ok("ui.dialog.cancel")
            refused(client, "file.findMissing", {"folder": scratch, "timeout": "10"},
                    'file.findMissing: `timeout` must be a number of seconds, not "10"')

            # A search in a folder that is not there ends with that, waited for and shown. Its
            # toast lives 1.4 s, which a loaded machine can take to answer the screenshot: the
            # search is asked for again until a screenshot catches the toast.
            nowhere = os.path.join(scratch, "nowhere")
            for attempt in range(6):
                refused(client, "file.findMissing", {"folder": nowhere, "wait": True, "timeout": 120},
                        f"{nowhere}: not a folder")
                seen = client.ok("ui.inspect")
                if "Find Missing Photos" in seen["tasks"]:
                    fail(f"the search still runs after its outcome: {seen['tasks']}")
                words = toast_words(client, scratch, shots, f"toast-{attempt}")
                if "not a folder" in words:
                    break
            if "not a folder" not in words:
                fail(f"the toast is not seen; tesseract read: {words!r}")

            # Geotagging asks for the camera's time zone first; cancelling it tags nothing.
            if command(client, "photo.tagFromTracklog", {"path": os.path.join(scratch, "day.gpx")}) != \
                    {"id": client.next_id, "ok": True, "result": None}:
                fail("photo.tagFromTracklog did not ask for the time zone")
            # Read in the dialog's own rectangle: the window around it is dimmed.
            window = None
            for _ in range(20):
                found = client.ok("ui.widgets", {"filter": "dialog:window"})
                if found and found[0]["rect"] == (window or {}).get("rect"):
                    break
                window = found[0] if found else None
            if window is None:
                fail("photo.tagFromTracklog opened no dialog window")
            path = os.path.join(scratch, "prompt.png")
            shot = client.ok("ui.screenshot", {"path": path})
            if shots:
                shutil.copy(path, shots)
            scale = shot["width"] / client.ok("ui.inspect")["window"][0]
            words = " ".join(words_in(path, scratch, [v * scale for v in window["rect"]]).split())
            # The field's caret stands before the hint's first letter, which tesseract may read
            # in lower case.
            for text in ("Auto-Tag from Tracklog", "Camera time zone"):
                if text.lower() not in words.lower():
                    fail(f"the prompt lacks {text!r}; tesseract read: {words!r}")
            client.ok("ui.dialog.cancel")
        finally:
            client.call("app.quit", {})
            try:
                status = process.wait(timeout=scaled(120))
            except subprocess.TimeoutExpired:
                process.kill()
                fail("the program did not end")
        if status != 0:
            fail(f"exit status {status}")
        with open(change_log, "rb") as f:
            if f.read() != logged:
                fail("catalog.log changed")
    print("ok")


if __name__ == "__main__":
    main()
