#!/usr/bin/python3
"""The photo dialogs of the running program over the control channel, on a library of ten
photos (JPEGs, a raw and JPEG pair sharing a sidecar, a virtual copy, two photos with one
title, non-ASCII names, a photo without a capture time) beside a stray Photo-001.jpg:
Rename Photos, Edit Capture Time, Auto-Stack, Assisted Culling, the settings-group checklists
and Edit Color Label Names are each opened by their "dialog." command and looked at in a
screenshot; Cancel and Escape leave catalog.log, prefs.json and every file below the photo
folder byte for byte as they were; OK runs the command: the files get the previewed names
(and edit.undo gives the old ones back with their bytes), the capture time read back equals
Python's datetime arithmetic, the stacks made are those previewed, the label names are set."""
import datetime
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import (ended_on_exit, fail, kept_screenshot, listed_widget, need, quit_app,  # noqa: E402
                   start_on_library, until, words_in, write_photos)

NAMES = ["IMG_0001.jpg", "IMG_0002.CR2", "IMG_0002.JPG", "DSC_0100.jpg", "Ünïcødé café.jpg", "no_time.jpg",
         "IMG_0005.jpg", "IMG_0006.jpg", "IMG_0007.jpg"]
# The window's pixels per point, for tesseract's reading of dates.
ZOOM = 2
# The dialog's part enlarged by half again: its text then stands as tall as the others' tests
# give tesseract (a window at one pixel per point enlarged three times), in a quarter of the
# pixels that enlarging it three times made, which took most of the test's reading time.
ENLARGE = "150%"
SIDECAR = """<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:Rating="3"/></rdf:RDF></x:xmpmeta>
"""


def shoot(folder, count):
    """The library's nine files, the sidecar the raw and JPEG pair share, and the stray file."""
    written = write_photos(folder, count + 1)
    paths = []
    for source, name in zip(written, NAMES + ["Photo-001.jpg"]):
        target = os.path.join(folder, name)
        os.rename(source, target)
        paths.append(target)
    with open(os.path.join(folder, "IMG_0002.xmp"), "w") as sidecar:
        sidecar.write(SIDECAR)
    return paths[:count]


def manifest(root):
    """sha256 of every file below `root` by its path there, as `find` and `sha256sum` see it."""
    listed = subprocess.run(["find", root, "-type", "f", "-print0"], check=True, capture_output=True).stdout
    files = [f for f in listed.split(b"\0") if f]
    out = {}
    if files:
        sums = subprocess.run(["sha256sum", "-z", "--", *files], check=True, capture_output=True).stdout
        for line in sums.split(b"\0"):
            if line:
                digest, path = line.split(b"  ", 1)
                out[os.path.relpath(path.decode(), root)] = digest.decode()
    return out


class Run:
    def __init__(self, client, home, library, scratch, keep):
        self.client, self.home, self.library, self.scratch, self.keep = client, home, library, scratch, keep
        self.photos = os.path.join(home, "photos")

    def run(self, command, params=None):
        return self.client.ok("engine.execute", {"command": command, "params": params or {}})

    def state(self):
        def read(name):
            path = os.path.join(self.library, name)
            return open(path, "rb").read() if os.path.exists(path) else None
        return read("catalog.log"), read("prefs.json"), manifest(self.photos)

    def window(self):
        """The dialog's rectangle once it keeps its place, or None when no dialog is open."""
        last = None
        for _ in range(60):
            found = listed_widget(self.client, "dialog:window")
            rect = found["rect"] if found else None
            if rect is not None and rect == last:
                return rect
            last = rect
        return last

    def shot(self, name):
        return kept_screenshot(self.client, self.scratch, self.keep, name)

    def words(self, name):
        """What tesseract reads in the dialog's part of a screenshot."""
        from PIL import Image
        rect = self.window()
        if rect is None:
            fail(f"{name}: no dialog")
        # No hover text over what is read.
        self.client.ok("ui.move", {"x": 2, "y": 2})
        self.window()
        path = self.shot(name)
        part = os.path.join(self.scratch, name + "-part.png")
        x, y, w, h = (v * ZOOM for v in rect)
        with Image.open(path) as picture:
            picture.crop((int(x), int(y), int(x + w), int(y + h))).save(part)
        return " ".join(words_in(part, self.scratch, enlarge=ENLARGE).split())

    def buttons_inside(self, name):
        """The dialog's button row lies within the program's window, where it can be clicked."""
        width, height = self.client.ok("ui.inspect")["window"]
        for button in ("button:dialogCancel", "button:dialogOk"):
            found = listed_widget(self.client, button)
            if found is None:
                fail(f"{name}: no {button}")
            x, y, w, h = found["rect"]
            if x < 0 or y < 0 or x + w > width or y + h > height:
                fail(f"{name}: {button} at {found['rect']} lies outside the {width} x {height} window")

    def click(self, name):
        until(lambda: listed_widget(self.client, name), name)
        self.client.ok("ui.clickWidget", {"id": name})
        self.window()

    def typed(self, name, text):
        """Replaces the text of field `name` (a value box becomes one when clicked), then
        leaves it with Tab."""
        self.click(name)
        self.client.ok("ui.key", {"key": "a", "ctrl": True})
        if text:
            self.client.ok("ui.text", {"text": text})
        else:
            self.client.ok("ui.key", {"key": "backspace"})
        self.client.ok("ui.key", {"key": "tab"})
        self.window()

    def closed(self, what):
        if not until(lambda: listed_widget(self.client, "dialog:window") is None or None, f"closing by {what}", 30):
            fail(f"the dialog is still open after {what}")

    def ok(self):
        self.client.ok("ui.clickWidget", {"id": "button:dialogOk"})
        self.closed("OK")

    def unchanged_by_closing(self, name, command, params=None):
        for how in ("cancel", "escape"):
            before = self.state()
            self.run(command, params)
            self.window()
            if how == "cancel":
                self.client.ok("ui.clickWidget", {"id": "button:dialogCancel"})
            else:
                self.client.ok("ui.key", {"key": "escape"})
            self.closed(how)
            # The periodic writers get their chance.
            for _ in range(10):
                self.client.ok("ui.widgets", {"filter": "dialog"})
            if self.state() != before:
                fail(f"{name}: {how} changed catalog.log, prefs.json or the photo folder")


def rename_photos(r):
    r.run("library.select", {"ids": list(range(1, 11))})
    r.unchanged_by_closing("rename", "dialog.rename")
    r.run("dialog.rename", {"template": "Photo-{seq:3}", "start": 7})
    text = r.words("rename-dialog")
    for wanted in ("Rename Photos", "10 photos", "and 3 more"):
        if wanted not in text:
            fail(f"Rename Photos: tesseract read {text!r}, without {wanted!r}")
    planned = r.run("photo.renamePreview", {"template": "Photo-{seq:3}", "start": 7})
    before = manifest(r.photos)
    r.ok()
    after = until(lambda: (lambda m: m if m != before else None)(manifest(r.photos)), "the renamed files")
    wanted = set(before)
    for plan in planned:
        wanted.discard(plan["from"])
        wanted.add(plan["to"])
    # The pair's shared sidecar goes with both of them.
    wanted.discard("IMG_0002.xmp")
    wanted |= {os.path.splitext(p["to"])[0] + ".xmp" for p in planned if p["from"].startswith("IMG_0002.")}
    if set(after) != wanted:
        fail(f"after OK the folder holds {sorted(after)}, not the planned {sorted(wanted)}")
    photos_after = sorted(v for k, v in after.items() if not k.endswith(".xmp"))
    if sorted(v for k, v in before.items() if not k.endswith(".xmp")) != photos_after:
        fail("renaming changed the bytes of a photo")
    if {after[k] for k in after if k.endswith(".xmp")} != {before["IMG_0002.xmp"]}:
        fail("the carried sidecars differ from the one they came from")
    r.run("edit.undo")
    restored = until(lambda: (lambda m: m if m == before else None)(manifest(r.photos)), "the names given back", 30)
    if restored != before:
        fail("edit.undo did not give back the old names and bytes")


def py_shift(text, seconds):
    moved = datetime.datetime.fromisoformat(text) + datetime.timedelta(seconds=seconds)
    return moved.isoformat(timespec="seconds")


def captured(r, photo):
    return r.run("photo.inspect", {"id": photo})["captured"]


def capture_time(r):
    r.run("photo.setCaptureTime", {"ids": [1], "time": "2024-02-28T23:30:00", "each": True})
    r.run("photo.setCaptureTime", {"ids": [4], "time": "2025-12-31T20:00:00", "each": True})
    r.run("photo.setCaptureTime", {"ids": [7], "time": "2026-01-01T01:00:00", "each": True})
    r.run("library.select", {"ids": [1]})
    r.unchanged_by_closing("capture time", "dialog.captureTime", {"mode": "shift"})
    cases = [
        (1, "shift", [("drag:captureShiftDays", "1"), ("drag:captureShiftHours", "-2"), ("drag:captureShiftMinutes", "30")],
         81000),
        (7, "shift", [("drag:captureShiftDays", "-1"), ("drag:captureShiftHours", "2")], -79200),
        (4, "zone", [("drag:captureZoneHours", "5.5")], 19800),
    ]
    for photo, mode, fields, seconds in cases:
        r.run("library.select", {"ids": [photo]})
        before = captured(r, photo)
        r.run("dialog.captureTime", {"mode": mode})
        r.window()
        for name, text in fields:
            r.typed(name, text)
        want = py_shift(before, seconds)
        text = r.words(f"capture-{mode}-{photo}")
        if want.replace("T", " ")[:10] not in text:
            fail(f"Edit Capture Time previews {text!r}, not {want}")
        r.ok()
        got = until(lambda: (lambda c: c if c != before else None)(captured(r, photo)), "the new capture time")
        if got != want:
            fail(f"photo {photo}: {before} moved by {seconds} s is {got}, Python says {want}")
    r.run("dialog.captureTime", {"mode": "set"})
    r.window()
    for typed in ("", "2026-13-01"):
        r.typed("field:captureTime", typed)
        if "Enter a date as" not in r.words("capture-error"):
            fail(f"Edit Capture Time shows no error line for {typed!r}")
    r.client.ok("ui.clickWidget", {"id": "button:dialogCancel"})
    r.closed("cancel")
    r.run("library.select", {"ids": [1, 4]})
    r.run("dialog.captureTime")
    if "All 2 selected photos move" not in r.words("capture-two"):
        fail("Edit Capture Time names no two photos moving alike")
    r.client.ok("ui.clickWidget", {"id": "button:dialogCancel"})
    r.closed("cancel")


def auto_stack(r):
    # Photos 5, 6 and 8 a few seconds apart.
    r.run("library.select", {"ids": [5, 6, 8]})
    for photo, at in ((5, "2026-03-01T10:00:00"), (6, "2026-03-01T10:00:04"), (8, "2026-03-01T10:00:09")):
        r.run("photo.setCaptureTime", {"ids": [photo], "time": at, "each": True})
    r.run("library.select", {"ids": []})
    r.unchanged_by_closing("auto-stack", "dialog.autoStack")
    r.run("dialog.autoStack", {"gap": 5})
    r.window()
    r.typed("sliderValue:autoStackGap", "10s")
    preview = r.run("stack.auto", {"gap": 10, "preview": True})
    text = r.words("auto-stack")
    wanted = f"Creates {preview['stacks']} stacks from {preview['photos']} of the photos in view"
    if wanted not in text:
        fail(f"Auto-Stack reads {text!r}, not {wanted!r}")
    stacks_before = r.run("catalog.stats")
    r.ok()
    inspected = [r.run("photo.inspect", {"id": p}).get("stack") for p in (5, 6, 8)]
    if any(stack is None for stack in inspected) or preview != {"stacks": 1, "photos": 3}:
        fail(f"OK made {inspected}, previewed {preview} (before {stacks_before})")


def culling(r):
    r.unchanged_by_closing("culling", "dialog.cull")
    r.run("dialog.cull")
    text = r.words("culling")
    if "Assisted Culling" not in text or "photos in view" not in text:
        fail(f"Assisted Culling reads {text!r}")
    r.ok()


def checklists(r):
    r.run("library.select", {"ids": [1, 2, 3]})
    for command, title, prefix in (("dialog.copySettings", "Choose Edit Settings to Copy", "copyGroup"),
                                   ("dialog.pasteSettings", "Paste Selected Settings", "pasteGroup"),
                                   ("dialog.syncSettings", "Sync Settings", "syncGroup"),
                                   ("dialog.createPreset", "Create Preset", "presetInclude")):
        r.unchanged_by_closing(title, command)
        r.run(command)
        r.window()
        r.buttons_inside(title)
        for key in ("profile", "calibration", "all", "none"):
            if not listed_widget(r.client, f"{prefix}:{key}"):
                fail(f"{title}: no {prefix}:{key}")
        text = r.words(prefix)
        if title.split()[0] not in text:
            fail(f"{title}: tesseract read {text!r}")
        r.client.ok("ui.clickWidget", {"id": "button:dialogCancel"})
        r.closed("cancel")


def label_names(r):
    r.unchanged_by_closing("label names", "dialog.labelNames")
    r.run("dialog.labelNames")
    r.window()
    r.typed("field:labelName-red", "Keepers")
    r.words("label-names")
    r.ok()
    log = r.state()[0] or b""
    if b"Keepers" not in log:
        fail("OK in Edit Color Label Names wrote no name Keepers")


def drive_dialogs(process, client, home, library, scratch, keep):
    r = Run(client, home, library, scratch, keep)
    client.ok("ui.zoomFactor", {"factor": ZOOM})
    r.run("photo.setMeta", {"ids": [1, 4], "title": "Beach"})
    r.run("photo.virtualCopy", {"ids": [1]})
    for photo in range(1, 10):
        if photo != 6:
            r.run("photo.setCaptureTime", {"ids": [photo], "time": f"2026-01-14T05:{photo:02}:00", "each": True})
    rename_photos(r)
    capture_time(r)
    auto_stack(r)
    culling(r)
    checklists(r)
    label_names(r)
    quit_app(client, process)


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("tesseract", "convert", "find", "sha256sum")
    keep = os.environ.get("ZORVA_KEEP_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        scratch, library, process, client = start_on_library(program, write_library, home, len(NAMES), (1900, 1180),
                                                             make_photos=shoot)
        with ended_on_exit(process):
            drive_dialogs(process, client, home, library, scratch, keep)
    print("ok")


if __name__ == "__main__":
    main()
