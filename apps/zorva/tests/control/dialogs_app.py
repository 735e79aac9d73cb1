#!/usr/bin/python3
"""Dialogs of the running program over the control channel, on a library of 12 photos with
XMP sidecars in two folders and an album: each dialog is opened as a user would (a command,
a key, a button of the view, a library chosen to open, a sidebar menu, a photo dragged onto a
folder), its title read back by tesseract from the dialog's title bar in the window's screenshot;
Cancel and Escape leave the library's log, its preferences and the photo folders byte for
byte as they were; OK makes the album and renames it, moves a photo to Recently Deleted with
its files kept, empties Recently Deleted (deleting the files only when asked to), moves a
dragged photo's file and sidecar to the folder unchanged, and removes a folder's photos from
the library without touching a file."""
import functools
import os
import shutil
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import (dialog_rect, fail, listed_widget, need, quit_app, start_on_library, steady_widget,  # noqa: E402
                   until, words_in, write_photos)
from drive import run as engine_run  # noqa: E402
from drive import manifest  # noqa: E402

SIDECAR = """<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:Rating="{rating}"/></rdf:RDF></x:xmpmeta>
"""


def photos_in_two_folders(photos, count=12):
    """Half the photos in `photos`/a and half in `photos`/b, each with its sidecar; their paths."""
    paths = []
    for folder, first in (("a", 0), ("b", count // 2)):
        where = os.path.join(photos, folder)
        os.makedirs(where)
        for i, path in enumerate(write_photos(where, count // 2)):
            named = os.path.join(where, f"img-{first + i:02}.jpg")
            os.rename(path, named)
            with open(os.path.splitext(named)[0] + ".xmp", "w") as sidecar:
                sidecar.write(SIDECAR.format(rating=(first + i) % 6))
            paths.append(named)
    return paths


class Library:
    def __init__(self, home, library):
        self.home, self.library = home, library

    def state(self):
        def read(name):
            path = os.path.join(self.library, name)
            return open(path, "rb").read() if os.path.exists(path) else None
        return read("catalog.log"), read("prefs.json"), manifest(os.path.join(self.home, "photos"))


def dialog_window(client, frames=1):
    """The open dialog's rectangle (x, y, width, height) within `frames` frames, or None."""
    for _ in range(frames):
        found = client.ok("ui.widgets", {"filter": "dialog:window"})
        if found:
            return found[0]["rect"]
    return None


def shot_words(client, scratch, name, rect, keep):
    """What tesseract reads in `rect` of the window's screenshot; the screenshot is kept."""
    path = os.path.join(scratch, f"{name}.png")
    client.ok("ui.screenshot", {"path": path})
    if keep:
        shutil.copy(path, os.path.join(keep, f"{name}.png"))
    x, y, width, height = rect
    part = os.path.join(scratch, f"{name}-part.png")
    with Image.open(path) as picture:
        picture.crop((int(x), int(y), int(x + width), int(y + height))).save(part)
    return words_in(part, scratch)


# The height of a dialog's title bar and a little more, in points.
TITLE_BAR = 30


def opened(client, scratch, name, title, keep):
    rect = dialog_rect(client)
    if abs(rect[0] + rect[2] / 2 - 960) > 1:
        fail(f"{name}: the dialog window {rect} is not in the middle")
    x, y, width, height = rect
    text = " ".join(shot_words(client, scratch, name, [x, y, width, min(height, TITLE_BAR)], keep).split())
    if title not in text:
        fail(f"{name}: tesseract read {text!r} in the dialog, not the title {title!r}")
    return rect


def closed(client, what):
    for _ in range(20):
        if dialog_window(client) is None:
            return
    fail(f"the dialog is still open after {what}")


def close_by(client, how):
    if how == "cancel":
        client.ok("ui.clickWidget", {"id": "button:dialogCancel"})
    else:
        client.ok("ui.key", {"key": "escape"})
    closed(client, how)


def ok(client):
    client.ok("ui.clickWidget", {"id": "button:dialogOk"})
    closed(client, "OK")


def sidebar_openers(client, lib, scratch, keep, album, unchanged_by):
    """The sidebar's openers: the album menu's Rename, a photo dragged onto a folder (moved
    with its sidecar once OK confirms it), the folder menu's Remove (its photos go to Recently
    Deleted, no file is touched)."""
    client.ok("engine.execute", {"command": "library.source", "params": {"kind": "all"}})
    client.ok("ui.set", {"leftPanel": True})
    shown = lambda name: until(lambda: listed_widget(client, name), name)  # noqa: E731

    def click(name, **how):
        steady_widget(client, name)
        client.ok("ui.clickWidget", {"id": name, **how})

    def menu_entry(row, entry):
        click(row, button="right")
        click(entry)

    rename = lambda: menu_entry(f"source:album:{album}", f"albumRename:{album}")  # noqa: E731
    unchanged_by("rename-album", "Rename Album", rename, "cancel")
    unchanged_by("rename-album-escape", "Rename Album", rename, "escape")
    log_before = lib.state()[0]
    rename()
    opened(client, scratch, "rename-album-typed", "Rename Album", keep)
    client.ok("ui.key", {"key": "a", "ctrl": True})
    client.ok("ui.text", {"text": "Journeys"})
    for _ in range(3):
        client.ok("ui.widgets")
    ok(client)
    if b"Journeys" not in lib.state()[0][len(log_before):]:
        fail("OK in Rename Album wrote no album named Journeys to the log")

    # Photo 1 (a/img-00) dragged from the grid onto folder b, which opens with photos/.
    photos = os.path.join(lib.home, "photos")
    folder_row = "source:libfolder:" + os.path.join(photos, "b")
    click("libraryFolderToggle:" + photos)
    shown(folder_row)

    def drag_onto_folder():
        steady_widget(client, "thumb:1")
        x, y, width, height = steady_widget(client, folder_row)["rect"]
        client.ok("ui.dragWidget", {"id": "thumb:1", "toX": x + width / 2, "toY": y + height / 2, "steps": 20})

    unchanged_by("move-photos", "Move Photos", drag_onto_folder, "cancel")
    unchanged_by("move-photos-escape", "Move Photos", drag_onto_folder, "escape")
    files_before = lib.state()[2]
    drag_onto_folder()
    opened(client, scratch, "move-photos-ok", "Move Photos", keep)
    ok(client)
    moved = {os.path.join("a", name): os.path.join("b", name) for name in ("img-00.jpg", "img-00.xmp")}
    files = until(lambda: (lambda now: now if all(to in now for to in moved.values()) else None)(lib.state()[2]),
                  "the moved photo's files in folder b")
    for source, to in moved.items():
        if source in files or files[to] != files_before[source]:
            fail(f"{source} was not moved whole to {to}: {sorted(files)}")
    if any(files[name] != files_before[name] for name in files if name not in moved.values()):
        fail("moving photo 1 changed another file")

    # Removing folder b from the library: its seven photos leave All Photos, no file changes.
    remove = lambda: menu_entry(folder_row, "folderRemove")  # noqa: E731
    unchanged_by("remove-folder", "Remove Folder from Library", remove, "cancel")
    unchanged_by("remove-folder-escape", "Remove Folder from Library", remove, "escape")
    remove()
    opened(client, scratch, "remove-folder-ok", "Remove Folder from Library", keep)
    ok(client)
    until(lambda: listed_widget(client, "thumb:7") is None, "photo 7 leaving All Photos")
    if listed_widget(client, "thumb:1") is not None or listed_widget(client, "thumb:2") is None:
        fail("removing folder b kept its photos or took another folder's")
    if lib.state()[2] != files:
        fail("removing folder b from the library touched the photo files")


def smart_albums(client, lib, scratch, keep, unchanged_by, run):
    """Both smart album dialogs: Cancel and Escape leave the library as it was; a tree of three
    levels with a rule whose text is missing shows its problem and asks for fixes; typed text
    clears it and OK makes the album, which opens again in its editor and takes a change."""
    unchanged_by("smart-from-view", "Create Smart Album", lambda: run("dialog.newSmartAlbum"), "escape")
    unchanged_by("smart-album", "New Smart Album", lambda: run("dialog.smartAlbum"), "cancel")

    def click(name, **how):
        until(lambda: listed_widget(client, name), f"the widget {name}")
        client.ok("ui.hoverWidget", {"id": name})
        client.ok("ui.widgets")
        client.ok("ui.clickWidget", {"id": name, **how})
        dialog_rect(client)

    log_before = lib.state()[0]
    run("dialog.smartAlbum")
    dialog_rect(client)
    click("field:smartName")
    client.ok("ui.text", {"text": "Sea Birds"})
    click("button:ruleAdd-rules-0", alt=True)
    click("button:ruleAdd-rules-1-0", alt=True)
    click("button:ruleAdd-rules-1-1-0", alt=True)
    until(lambda: listed_widget(client, "ruleField:rules-1-1-1-0"), "three levels of groups made by Alt-click")
    click("ruleField:rules-0")
    until(lambda: listed_widget(client, "ruleFieldGroup:Description:rules-0"), "the field menu's Description group")
    client.ok("ui.hoverWidget", {"id": "ruleFieldGroup:Description:rules-0"})
    until(lambda: listed_widget(client, "ruleFieldItem:title:rules-0"), "the Description sub-menu opened by hovering")
    click("ruleFieldItem:title:rules-0")
    until(lambda: listed_widget(client, "ruleProblem:rules-0"), "the problem of a Title rule without text")
    rect = dialog_rect(client)
    read = " ".join(shot_words(client, scratch, "smart-album-tree", rect, keep).split())
    if "Fix the marked rules" not in read or "Title" not in read:
        fail(f"the three-level tree with a problem: tesseract read {read!r}")
    click("field:rules-0")
    client.ok("ui.text", {"text": "gull"})
    until(lambda: not listed_widget(client, "ruleProblem:rules-0"), "the title's problem gone once text is typed", 20)
    read = " ".join(shot_words(client, scratch, "smart-album-fixed", dialog_rect(client), keep).split())
    if "photos match" not in read and "photo match" not in read:
        fail(f"the mended tree shows no count: tesseract read {read!r}")
    ok(client)
    added = lib.state()[0][len(log_before):]
    if b"Sea Birds" not in added or b"gull" not in added:
        fail("OK in New Smart Album wrote no album Sea Birds with its title rule to the log")
    # The album's id from its record in the log: the last "id" before its name.
    import re
    named = added.index(b"Sea Birds")
    ids = re.findall(rb'"id":\s*(\d+)', added[max(0, named - 400):named])
    if not ids:
        fail(f"no album id before the name in the log record {added[:400]!r}")
    album = {"id": int(ids[-1])}
    unchanged_by("smart-album-edit", "Edit Smart Album", lambda: run("dialog.smartAlbum", {"id": album["id"]}), "cancel")
    log_before = lib.state()[0]
    run("dialog.smartAlbum", {"id": album["id"]})
    dialog_rect(client)
    click("field:rules-0")
    client.ok("ui.text", {"text": "s"})
    ok(client)
    if b"gulls" not in lib.state()[0][len(log_before):]:
        fail("OK in Edit Smart Album did not store the changed rule")


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("tesseract", "convert")
    keep = os.environ.get("ZORVA_KEEP_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        lightroom = os.path.join(home, "Old Catalog")
        os.makedirs(lightroom)
        open(os.path.join(lightroom, "x.lrcat"), "wb").close()
        scratch, library, process, client = start_on_library(program, write_library, home, 12, (1920, 1080),
                                                             make_photos=photos_in_two_folders)
        client.ok("ui.set", {"view": "photoGrid"})
        trips = client.ok("engine.execute", {"command": "album.create", "params": {"name": "Trips"}})["id"]
        client.ok("engine.execute", {"command": "export.savePreset", "params": {"name": "Mine", "params": {}}})
        lib = Library(home, library)
        if dialog_window(client) is not None:
            fail("a dialog is open at start")

        def unchanged_by(name, title, open_it, how):
            before = lib.state()
            open_it()
            opened(client, scratch, name, title, keep)
            close_by(client, how)
            if lib.state() != before:
                fail(f"{name}: closing with {how} changed the library's log, preferences or photo files")

        run = functools.partial(engine_run, client)
        unchanged_by("rename", "Rename Photos", lambda: run("dialog.rename", {"start": 3}), "cancel")
        unchanged_by("new-album", "Create Album", lambda: run("dialog.newAlbum"), "escape")
        unchanged_by("new-folder", "Create Folder", lambda: run("dialog.newFolder"), "cancel")
        unchanged_by("new-library", "New Library", lambda: run("app.newLibrary"), "escape")
        unchanged_by("delete-preset", "Delete Preset",
                     lambda: run("dialog.deletePreset", {"kind": "export", "name": "Mine"}), "cancel")
        unchanged_by("lightroom-catalog", "Lightroom Classic Catalog",
                     lambda: run("app.openLibrary", {"path": lightroom}), "cancel")
        if not client.call("engine.execute", {"command": "photo.inspect", "params": {"id": 12}})["ok"]:
            fail("cancelling the Lightroom question left another library open")

        # OK: the album is made.
        log_before = lib.state()[0]
        run("dialog.newAlbum")
        opened(client, scratch, "new-album-typed", "Create Album", keep)
        client.ok("ui.text", {"text": "Birds"})
        for _ in range(3):
            client.ok("ui.widgets")
        ok(client)
        log_after = lib.state()[0]
        if b"Birds" not in log_after[len(log_before):]:
            fail("OK in Create Album wrote no album named Birds to the log")

        # Delete asks first: Cancel keeps the photo, OK moves it to Recently Deleted with its
        # files and sidecar kept.
        client.ok("engine.execute", {"command": "library.select", "params": {"ids": [3], "active": 3}})
        press_delete = lambda: client.ok("ui.key", {"key": "delete"})  # noqa: E731
        unchanged_by("delete-photos", "Delete Photos", press_delete, "cancel")
        files_before = lib.state()[2]
        press_delete()
        opened(client, scratch, "delete-photos-ok", "Delete Photos", keep)
        ok(client)
        if lib.state()[2] != files_before:
            fail("moving a photo to Recently Deleted touched the photo files")

        # Emptying Recently Deleted from its view: Escape changes nothing; OK without the box
        # keeps the files; with it the file and its sidecar are gone.
        run("library.source", {"kind": "recentlyDeleted"})
        empty = lambda: client.ok("ui.clickWidget", {"id": "button:emptyRecentlyDeleted"})  # noqa: E731
        until(lambda: any(w["id"] == "button:emptyRecentlyDeleted"
                          for w in client.ok("ui.widgets", {"filter": "button:emptyRecentlyDeleted"})),
              "the Recently Deleted view's Empty button")
        unchanged_by("empty-trash", "Empty Recently Deleted", empty, "escape")
        empty()
        opened(client, scratch, "empty-trash-delete-files", "Empty Recently Deleted", keep)
        client.ok("ui.clickWidget", {"id": "checkbox:emptyDeleteFiles"})
        rect = dialog_rect(client)
        read = " ".join(shot_words(client, scratch, "empty-trash-ticked", rect, keep).split())
        if "deleted permanently" not in read:
            fail(f"ticking the box did not show the warning: tesseract read {read!r}")
        button = next(w for w in client.ok("ui.widgets", {"filter": "button:dialogOk"}) if w["id"] == "button:dialogOk")
        label = " ".join(shot_words(client, scratch, "empty-trash-ok", button["rect"], None).split())
        if "Delete from Disk" not in label:
            fail(f"ticking the box did not make OK Delete from Disk: tesseract read {label!r}")
        ok(client)
        left = lib.state()[2]
        gone = sorted(set(files_before) - set(left))
        if gone != [os.path.join("a", "img-02.jpg"), os.path.join("a", "img-02.xmp")]:
            fail(f"emptying with the box ticked deleted {gone}, not photo 3's file and sidecar (status {client.ok('ui.inspect')['status']!r})")
        if any(left[name] != files_before[name] for name in left):
            fail("emptying Recently Deleted changed another photo's files")

        smart_albums(client, lib, scratch, keep, unchanged_by, run)
        sidebar_openers(client, lib, scratch, keep, trips, unchanged_by)
        quit_app(client, process)
    print("ok")


main()
