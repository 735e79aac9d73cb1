#!/usr/bin/python3
"""Synchronize Folder chosen from the sidebar's folder menus, as a user chooses it: on the
startup disk it is refused with a toast and opens nothing; on a folder of many new files the
dialog shows "Scanning…" while "Looking for changes" is listed, and closing it then stops the
scan and takes that entry away; on a folder with three new files and a renamed one it shows
the counts with only the boxes that have something to do enabled. A rating changed after the
scan makes confirming refuse with a fresh scan and the user's boxes kept; confirming again
relinks and imports, the toast reads "{label}: Imported 3 · Relinked 1" and, with automatic XMP
writing off, no file of the folder changed. The large folder's run cancelled from the
activity list after its first batch says "Stopped" with the count it imported. The
screenshots are kept with ZORVA_KEEP_SHOTS."""
import collections
import functools
import os
import shutil
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import (Client, fail, kept_screenshot, listed_widget, need, quit_app, start_on_library, toast_words,  # noqa: E402
                   until, words_in)
from drive import run as engine_run  # noqa: E402
from drive import manifest  # noqa: E402

BOXES = ("syncImportNew", "syncRelinkMoved", "syncRemoveMissing", "syncReadMetadata")
SCAN = "Looking for changes"
RUN = "Synchronizing folder"
# Enough new files that their scan lasts far longer than a few frames (two seconds here).
MANY = 40000


def jpegs(folder, first, count):
    """`count` small JPEGs numbered from `first`, each showing its number in 4-pixel squares
    (so none is a copy of another); their paths."""
    from PIL import Image
    os.makedirs(folder, exist_ok=True)
    paths = []
    for i in range(first, first + count):
        picture = Image.new("RGB", (24, 16), (40, 90, 160))
        for bit in range(24):
            if i >> bit & 1:
                picture.paste((250, 230, 60), (bit % 6 * 4, bit // 6 * 4, bit % 6 * 4 + 4, bit // 6 * 4 + 4))
        path = os.path.join(folder, f"IMG_{i:06}.jpg")
        picture.save(path, quality=90)
        paths.append(path)
    return paths


def batch_size():
    """The import's batch: twice the processors, from 8 to 16."""
    return max(8, 2 * min(os.cpu_count() or 0, 8))


class Sidebar:
    def __init__(self, client):
        self.client = client

    def steady(self, name):
        """The widget once two frames in a row place it alike."""
        last = {}

        def same():
            now = listed_widget(self.client, name)
            agreed = now is not None and now == last.get("seen")
            last["seen"] = now
            return now if agreed else None
        return until(same, name)

    def click(self, name, **how):
        self.steady(name)
        self.client.ok("ui.clickWidget", {"id": name, **how})

    def synchronize(self, row):
        """"Synchronize Folder…" from the menu of the sidebar row `row`."""
        self.click(row, button="right")
        self.click("folderSynchronize")


def activity(client, label):
    return next((task for task in client.ok("ui.inspect")["activity"] if task["label"] == label), None)


def photos_in(client, folder):
    """The catalog's photos whose file lies in `folder`, by id."""
    listed = client.ok("engine.execute", {"command": "catalog.query",
                                          "params": {"filter": {"folder": folder}, "limit": 1000000}})
    return {p["id"]: p for p in listed["photos"]}


def box_look(client, scratch, name, rects):
    """The pixels of the check box `name` (its square at the left of its row), with the
    pointer away from it (a hovered box is drawn lighter)."""
    from PIL import Image
    client.ok("ui.move", {"x": 4, "y": 4})
    for _ in range(2):
        client.ok("ui.widgets")
    path = os.path.join(scratch, "box.png")
    client.ok("ui.screenshot", {"path": path})
    x, y, w, h = rects[name]
    with Image.open(path) as shot:
        return shot.convert("RGB").crop((int(x), int(y), int(x + min(w, h)), int(y + h))).tobytes()


def box_rects(client):
    return {w["id"]: w["rect"] for w in client.ok("ui.widgets", {"filter": "sync"}) if w["id"] in BOXES}


def settled_boxes(client):
    """The four boxes once two frames agree on their places."""
    last = {}

    def same():
        now = box_rects(client)
        agreed = len(now) == len(BOXES) and now == last.get("seen")
        last["seen"] = now
        return now if agreed else None
    return until(same, "the dialog's four check boxes")


def toggled(client, scratch, name, rects):
    """Clicks the box `name`; whether its look changed (an enabled box ticks or unticks)."""
    before = box_look(client, scratch, name, rects)
    client.ok("ui.clickWidget", {"id": name})
    for _ in range(4):
        client.ok("ui.widgets")
    return box_look(client, scratch, name, rects) != before


class Shooter:
    """Window screenshots taken one after another on a connection of their own while the test
    waits for something; the last few are kept, with when each was answered."""

    KEPT = 16

    def __init__(self, client, scratch, name):
        self.client = Client(client.sock.getpeername()[1])
        self.scratch, self.name = scratch, name
        self.taken = collections.deque(maxlen=self.KEPT)  # (time answered, path)
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def run(self):
        n = 0
        while not self.done.is_set():
            path = os.path.join(self.scratch, f"{self.name}-{n % self.KEPT}.png")
            if not self.client.call("ui.screenshot", {"path": path})["ok"]:
                return
            self.taken.append((time.monotonic(), path))
            n += 1

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *_):
        self.done.set()
        self.thread.join()

    def answered_after(self, moment, count):
        """Waits until `count` screenshots were answered after `moment`."""
        until(lambda: sum(at > moment for at, _ in list(self.taken)) >= count or not self.thread.is_alive(),
              f"{count} screenshots of {self.name}")


def showing_only(client, run, folder):
    """The library's view on `folder` alone, once its renders are done. A screenshot waits up to
    three seconds for the renders under way, longer than a toast lasts: a run's photos coming
    into the view (their thumbnails) while its toast shows kept every screenshot from it."""
    run("library.source", {"kind": "libraryFolder", "path": folder})
    idle = {"looks": 0}

    def quiet():
        perf = client.ok("ui.inspect")["perf"]
        idle["looks"] = idle["looks"] + 1 if perf["rendersInFlight"] == 0 and perf["renderQueue"] == 0 else 0
        return idle["looks"] >= 2
    until(quiet, f"the renders of {folder}", seconds=300)


def toast_after(client, scratch, keep, name, gone, wanted):
    """The toast's words once `gone` (a test of the frame) holds. The toast lives 1.4 s, which a
    loaded machine can take to answer one screenshot asked for once the end is seen: the
    screenshots are taken one after another all through the wait, and those answered from two
    seconds before the end was seen are read until one shows the toast."""
    x, y, width, height = client.ok("ui.inspect")["canvasRect"]
    with Shooter(client, scratch, name) as shots:
        until(lambda: gone(), f"the end of {name}", seconds=300)
        seen = time.monotonic()
        shots.answered_after(seen, 4)
    words = ""
    for at, path in list(shots.taken):
        if at < seen - 2:
            continue
        words = " ".join(words_in(path, scratch, [x, y + height - 120, width, 110]).split())
        if all(w in words for w in wanted):
            if keep:
                shutil.copy(path, keep)
            return words
    fail(f"{name}: the toast is not seen; tesseract read {words!r} last, wanted {wanted}")


def startup_disk(client, side, scratch, keep):
    """The computer's root, listed in Local, is refused as a whole disk: a toast, no dialog."""
    client.ok("engine.execute", {"command": "local.addRoot", "params": {"path": "/"}})
    words = ""
    for attempt in range(5):
        side.synchronize("source:local:/")
        words = toast_words(client, scratch, keep, f"sync-startup-disk-{attempt}")
        if listed_widget(client, "dialog:window"):
            fail("Synchronize Folder on the startup disk opened a dialog")
        if activity(client, SCAN):
            fail("Synchronize Folder on the startup disk started a scan")
        if "choose a folder, not the whole startup disk" in words:
            return
    fail(f"no refusal's toast for the startup disk; tesseract read {words!r}")


def closed_while_scanning(client, side, scratch, keep, big):
    """A large folder's dialog shows "Scanning…" while "Looking for changes" is listed;
    closing it then takes the entry away in the next frame (the scan would have taken a
    second or more). The number of new files it put in the folder: a machine that scans them
    all before the dialog can be closed gets MANY more, up to three times."""
    added = 0
    for _ in range(3):
        jpegs(big, 100001 + added, MANY)
        added += MANY
        side.synchronize("source:libfolder:" + big)
        task = until(lambda: activity(client, SCAN), "the scan's activity entry")
        shot = kept_screenshot(client, scratch, keep, "sync-scanning")
        # The dialog's rectangle in the frame of the screenshot (its first frames size it).
        rect = listed_widget(client, "dialog:window")["rect"]
        if activity(client, SCAN) is not None:
            break
        client.ok("ui.dialog.cancel")
        until(lambda: listed_widget(client, "dialog:window") is None, "the scanned dialog to close")
    else:
        fail(f"the scan of {added} files ended before the dialog could be closed")
    client.ok("ui.dialog.cancel")
    client.ok("ui.widgets")
    after = activity(client, SCAN)
    if not task["detail"].endswith("big"):
        fail(f"the scan's activity entry: {task}")
    if after is not None:
        fail(f"closing the dialog left the scan running: {after}")
    if listed_widget(client, "dialog:window"):
        fail("the dialog stayed open")
    words = " ".join(words_in(shot, scratch, rect).split())
    if "Scanning" not in words or "Import new photos" in words:
        fail(f"the scanning dialog: tesseract read {words!r}")
    return added


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("tesseract", "convert")
    keep = os.environ.get("ZORVA_KEEP_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        scratch, library, process, client = start_on_library(program, write_library, home, 1, (1600, 1100))
        run = functools.partial(engine_run, client)
        shoot, big = os.path.join(home, "shoot"), os.path.join(home, "big")
        kept = jpegs(shoot, 0, 2) + jpegs(big, 100000, 1)
        added = run("library.import", {"paths": kept, "mode": "add"})
        if len(added["imported"]) != len(kept):
            fail(f"adding the folders' photos: {added}")
        run("library.source", {"kind": "all"})
        client.ok("ui.set", {"leftPanel": True})
        side = Sidebar(client)
        # Local lists the home folder (the test's) once a look in the background finds it, which
        # moves every row below it down by one: a click aimed before that lands on the row above.
        side.steady("source:local:" + os.path.realpath(home))
        # The test's folder, which holds the library's folders, opened in the sidebar.
        side.click("libraryFolderToggle:" + os.path.realpath(home))
        side.steady("source:libfolder:" + shoot)

        startup_disk(client, side, scratch, keep)

        new_in_big = closed_while_scanning(client, side, scratch, keep, big)

        # shoot: one file renamed, three new ones.
        originals = photos_in(client, shoot)
        if len(originals) != 2:
            fail(f"the library holds {len(originals)} photos of shoot, not its two")
        os.rename(kept[0], os.path.join(shoot, "renamed.jpg"))
        jpegs(shoot, 10, 3)
        # The renamed file's photo is missing: the sidebar's check (every few seconds, in the
        # background) then lists Missing Photos at its top, moving every row below it down by
        # one, so a click aimed before that lands on the row above.
        side.steady("source:missing")
        side.synchronize("source:libfolder:" + shoot)
        # The dialog opens before its scan has started: wait for the counts it brings (the
        # rows read "up to date" until then).
        def counted():
            if activity(client, SCAN) is not None or not listed_widget(client, "syncImportNew"):
                return None
            rects = settled_boxes(client)
            scanned = kept_screenshot(client, scratch, keep, "sync-counts")
            words = " ".join(words_in(scanned, scratch, listed_widget(client, "dialog:window")["rect"]).split())
            # (The disabled rows' dimmed text is left to the clicks below.)
            counted.last = words
            if not all(shown in words for shown in ("Import new photos (3)", "renamed or moved (1)")):
                return None
            # The boxes may have settled on the rows "up to date" before the scan started; the
            # counts then took a line of text away and the dialog, centred, moved by half of it.
            # Their places count once they are the same after the shot as before it.
            return rects if settled_boxes(client) == rects else None
        counted.last = ""
        deadline = time.monotonic() + 180
        while not (rects := counted()):
            if time.monotonic() > deadline:
                fail(f"the counts 'Import new photos (3)' and 'renamed or moved (1)' not in what tesseract read: "
                     f"{counted.last!r}")
            time.sleep(0.2)
        # Only the boxes with something to do take a click: the first two, here unticked.
        ticked = {name: box_look(client, scratch, name, rects) for name in BOXES}
        for name, enabled in zip(BOXES, (True, True, False, False)):
            if toggled(client, scratch, name, rects) != enabled:
                fail(f"{name} is {'disabled' if enabled else 'enabled'} with its count")
        unticked = {name: box_look(client, scratch, name, rects) for name in BOXES[:2]}
        # Import new photos ticked again; Relink left unticked.
        toggled(client, scratch, "syncImportNew", rects)
        if box_look(client, scratch, "syncImportNew", rects) != ticked["syncImportNew"]:
            fail("a second click does not tick Import new photos again")

        # A rating changed after the scan: a fresh scan, the boxes as the user left them.
        run("photo.rate", {"ids": [min(originals)], "rating": 4})
        refused = client.call("ui.dialog.confirm")
        if refused.get("error") != f"{shoot} changed since it was scanned: scan again":
            fail(f"confirming a stale scan: {refused}")
        until(lambda: activity(client, SCAN) is None and listed_widget(client, "syncImportNew"), "the second scan")
        # The confirm answers before the new scan has started or drawn its rows: wait for the
        # boxes to show the user's choices (a scan that dropped them never does).
        def kept_choices():
            now = settled_boxes(client)
            return box_look(client, scratch, "syncImportNew", now) == ticked["syncImportNew"] and \
                box_look(client, scratch, "syncRelinkMoved", now) == unticked["syncRelinkMoved"] and \
                activity(client, SCAN) is None
        until(kept_choices, "the fresh scan to show the user's boxes as they were left", seconds=60)
        rects = settled_boxes(client)
        kept_screenshot(client, scratch, keep, "sync-rescanned")
        toggled(client, scratch, "syncRelinkMoved", rects)

        showing_only(client, run, big)
        before = manifest(shoot)
        started = client.ok("ui.dialog.confirm")
        if started != {"started": True}:
            fail(f"confirming answered {started}")
        toast_after(client, scratch, keep, "sync-outcome", lambda: activity(client, RUN) is None,
                    ["shoot:", "Imported 3", "Relinked 1"])
        # The renamed file's photo relinked (kept, not imported again): five photos.
        now = photos_in(client, shoot)
        if len(now) != 5 or not set(originals) <= set(now):
            fail(f"after the run the folder holds {sorted(p['fileName'] for p in now.values())}")
        if manifest(shoot) != before:
            fail("the run changed a file of the folder (automatic XMP writing is off)")

        # The large folder again: its run cancelled from the activity list once its first
        # batch is in keeps what it imported, the folder as it was. The relinked photo took
        # Missing Photos away (every row below it moves up by one): clicked once it is gone.
        until(lambda: listed_widget(client, "source:missing") is None, "Missing Photos to go")
        side.synchronize("source:libfolder:" + big)
        until(lambda: activity(client, SCAN) is None and listed_widget(client, "syncImportNew"), "the large scan")
        settled_boxes(client)
        showing_only(client, run, shoot)
        before = manifest(big)
        if client.ok("ui.dialog.confirm") != {"started": True}:
            fail("the large folder's run did not start")
        batch = batch_size()
        task = until(lambda: (lambda t: t if t and t["done"] >= batch else None)(activity(client, RUN)),
                     "the first batch")
        cancel = f"activity:cancel:{task['id']}"
        until(lambda: listed_widget(client, cancel), "the run's cancel button")
        client.ok("ui.clickWidget", {"id": cancel})
        words = toast_after(client, scratch, keep, "sync-stopped", lambda: activity(client, RUN) is None,
                            ["big:", "Stopped", "Imported"])
        imported = len(photos_in(client, big)) - 1
        if not batch <= imported < new_in_big:
            fail(f"the cancelled run imported {imported} of {new_in_big} (batches of {batch})")
        if f"Imported {imported}" not in words:
            fail(f"the toast names another count than the {imported} imported: {words!r}")
        if manifest(big) != before:
            fail("the cancelled run changed a file of the folder")
        quit_app(client, process)
    print("ok")


if __name__ == "__main__":
    main()
