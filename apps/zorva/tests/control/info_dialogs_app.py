#!/usr/bin/python3
"""The keyword and information dialogs of the running program over the control channel, on a
library of four photos, two of them with the keyword Travel|Italy and one a camera's JPEG: About shows its three tabs
and keeps the one chosen; What's New scrolls within the window; All Metadata's filter keeps the camera
file's fields that hold it; System Info's
copy button puts one "label: value" line per fact on the clipboard; the sidebar's Rename
Keyword… and Merge into… send what was typed (the keyword moves, then merges into another),
and the Keyword List's Delete Keyword… takes it off both photos; a cancelled Rename Keyword… leaves
the catalog's log as it was. The program runs with the remote servers' tokens set to a marker,
which System Info never shows nor copies. Each dialog's title is read
back by tesseract from its part of the window's screenshot. With ZORVA_TEST_SHOTS set, the
screenshots are kept there."""
import os
import shutil
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import (dialog_rect, environment, fail, kept_screenshot, listed_widget, need, quit_app,  # noqa: E402
                   start_on_library, steady_widget, until, words_in)
from drive import run, write_photos  # noqa: E402

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../.."))
# A camera's JPEG with its EXIF block: photo 4, shown by All Metadata.
CAMERA_JPEG = os.path.join(SOURCE, "tests/data/exif-samples/jpg/Olympus_C8080WZ.jpg")
# The remote servers' tokens: secrets that no dialog may show.
MARKER = "tok5e1c7marker"


def photos_and_a_camera_file(folder, count):
    camera = os.path.join(folder, "camera.jpg")
    shutil.copyfile(CAMERA_JPEG, camera)
    return [*write_photos(folder, count - 1), camera]


def shown(client, name, seconds=60):
    return until(lambda: listed_widget(client, name), f"{name} on screen", seconds=seconds)


def titled(client, scratch, shots, name, title):
    """The open dialog's rectangle once it holds still, its title read back from the shot."""
    rect = dialog_rect(client)
    path = kept_screenshot(client, scratch, shots, name)
    x, y, width, height = rect
    part = os.path.join(scratch, f"{name}-part.png")
    with Image.open(path) as picture:
        picture.crop((int(x), int(y), int(x + width), int(y + 40))).save(part)
    text = " ".join(words_in(part, scratch).split())
    if title not in text:
        fail(f"{name}: tesseract read {text!r} over the dialog, not the title {title!r}")
    return rect


def closed(client, what):
    until(lambda: listed_widget(client, "dialog:window") is None, f"the dialog closed by {what}")


def click(client, name, **how):
    steady_widget(client, name, seconds=60)
    client.ok("ui.clickWidget", {"id": name, **how})


def keywords_of(client, photo):
    return run(client, "photo.inspect", {"id": photo})["meta"]["keywords"]


def information(client, scratch, shots):
    run(client, "app.about")
    rect = titled(client, scratch, shots, "about", "About Kelvara Zorva")
    if rect[2] < 680:
        fail(f"About is {rect[2]} points wide, narrower than its 680")
    shown(client, "button:aboutWebsite")
    for tab in ("contributors", "models"):
        click(client, f"button:aboutTab-{tab}")
        until(lambda: listed_widget(client, "button:aboutWebsite") is None, f"the {tab} tab")
        dialog_rect(client)
        kept_screenshot(client, scratch, shots, f"about-{tab}")
    for _ in range(5):
        client.ok("ui.widgets")
    if listed_widget(client, "button:aboutWebsite") is not None:
        fail("About went back to its first tab by itself")
    click(client, "button:aboutTab-about")
    shown(client, "button:aboutWebsite")
    click(client, "button:dialogCancel")
    closed(client, "Close")

    run(client, "app.whatsNew")
    rect = titled(client, scratch, shots, "whats-new", "New")
    if rect[1] < 0 or rect[1] + rect[3] > 1000:
        fail(f"What's New {rect} runs past the window's 1000 points")
    client.ok("ui.key", {"key": "escape"})
    closed(client, "Escape")

    facts = run(client, "app.systemInfo")
    if MARKER in str(facts):
        fail(f"app.systemInfo answers a token: {facts}")
    x, y, width, height = titled(client, scratch, shots, "system-info", "System Info")
    read = words_in(os.path.join(scratch, "system-info.png"), scratch, [x, y, width, height])
    if MARKER in read.replace(" ", ""):
        fail(f"System Info shows a token: {read!r}")
    click(client, "button:systemInfoCopy")
    copied = until(lambda: client.ok("ui.inspect")["copied"], "System Info's text on the clipboard")
    lines = copied.split("\n")
    if lines[-1] != "" or not all(": " in line for line in lines[:-1]) or len(lines) < 3:
        fail(f"System Info copied {copied!r}")
    if MARKER in copied:
        fail(f"System Info copied a token: {copied!r}")
    click(client, "button:dialogCancel")
    closed(client, "Close")

    run(client, "library.select", {"ids": [4], "active": 4})
    run(client, "dialog.allMetadata")
    titled(client, scratch, shots, "all-metadata", "All Metadata")
    click(client, "field:metadataSearch")
    client.ok("ui.text", {"text": "OLYMPUS"})
    dialog_rect(client)
    path = kept_screenshot(client, scratch, shots, "all-metadata-filtered")
    x, y, width, height = dialog_rect(client)
    read = " ".join(words_in(path, scratch, [x, y, width, height]).split())
    if "OLYMPUS" not in read.upper() or "Flash" in read:
        fail(f"All Metadata filtered by OLYMPUS reads {read!r}")
    client.ok("ui.text", {"text": "zzzz"})
    dialog_rect(client)
    kept_screenshot(client, scratch, shots, "all-metadata-nothing")
    click(client, "button:dialogCancel")
    closed(client, "Close")


def log_bytes(library):
    with open(os.path.join(library, "catalog.log"), "rb") as f:
        return f.read()


def rename_typed(client, scratch, shots, row, shot, text):
    """Rename Keyword… from the sidebar row's menu, its field's text replaced by `text`."""
    click(client, row, button="right")
    click(client, "keywordSourceMenu:rename")
    titled(client, scratch, shots, shot, "Rename Keyword")
    client.ok("ui.key", {"key": "a", "ctrl": True})
    client.ok("ui.text", {"text": text})
    for _ in range(3):
        client.ok("ui.widgets")


def keyword_dialogs(client, scratch, shots, library):
    client.ok("ui.set", {"leftPanel": True})
    row = "source:keyword:Travel"
    shown(client, row)

    # Rename Keyword… typed into, then cancelled: nothing reaches the catalog.
    before = log_bytes(library)
    rename_typed(client, scratch, shots, row, "rename-keyword-cancelled", "Nowhere")
    click(client, "button:dialogCancel")
    closed(client, "Cancel")
    if log_bytes(library) != before or keywords_of(client, 1) != ["Travel|Italy"]:
        fail(f"a cancelled rename changed the library: {keywords_of(client, 1)}")

    # Rename Keyword…: the typed name replaces the keyword on both photos.
    rename_typed(client, scratch, shots, row, "rename-keyword", "Trips")
    click(client, "button:dialogOk")
    closed(client, "OK")
    until(lambda: keywords_of(client, 1) == ["Trips|Italy"], "Travel|Italy renamed to Trips|Italy")
    if keywords_of(client, 2) != ["Trips|Italy"] or keywords_of(client, 3) != []:
        fail(f"the rename reached other photos: {[keywords_of(client, i) for i in (2, 3)]}")

    # Merge into…: Trips becomes Journeys.
    row = "source:keyword:Trips"
    click(client, row, button="right")
    click(client, "keywordSourceMenu:merge")
    titled(client, scratch, shots, "merge-keywords", "Merge Keywords")
    client.ok("ui.text", {"text": "Journeys"})
    for _ in range(3):
        client.ok("ui.widgets")
    kept_screenshot(client, scratch, shots, "merge-keywords-typed")
    click(client, "button:dialogOk")
    closed(client, "OK")
    until(lambda: "Journeys" in " ".join(keywords_of(client, 1)), "Trips merged into Journeys")

    # Delete Keyword… from the Keyword List's menu: off both photos.
    kept = keywords_of(client, 1)[0]
    top = kept.split("|")[0]
    client.ok("ui.set", {"right": "keywords", "keywordListOpen": [top.lower()]})
    click(client, f"keywordRow:{top}", button="right")
    click(client, "keywordMenu:delete")
    titled(client, scratch, shots, "delete-keyword", "Delete Keyword")
    click(client, "button:dialogOk")
    closed(client, "OK")
    until(lambda: keywords_of(client, 1) == [] and keywords_of(client, 2) == [], "the keyword taken off both photos")


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("tesseract")
    shots = os.environ.get("ZORVA_TEST_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        env = environment(home)
        env.update(ZORVA_DENOISE_TOKEN=MARKER, ZORVA_SAM3_TOKEN=MARKER, ZORVA_SAM3_REMOTE="https://127.0.0.1:9",
                   ZORVA_DENOISE_URL="https://127.0.0.1:9")
        scratch, library, process, client = start_on_library(program, write_library, home, 4, (1600, 1000), env,
                                                            make_photos=photos_and_a_camera_file)
        run(client, "view.photoGrid")
        run(client, "photo.setMeta", {"ids": [1, 2], "addKeywords": ["Travel|Italy"]})
        if keywords_of(client, 1) != ["Travel|Italy"]:
            fail(f"photo 1 has {keywords_of(client, 1)}")
        information(client, scratch, shots)
        keyword_dialogs(client, scratch, shots, library)
        quit_app(client, process)


if __name__ == "__main__":
    main()
