#!/usr/bin/python3
"""The Info tab driven over the control channel, on a library of three JPEGs that Pillow made
and exiftool gave EXIF: a Title typed into its field and confirmed with Enter reaches the
catalog ("photo.inspect"); "edit.undo" empties it and the field shows that, "edit.redo" brings
it back, and it is still there after the program quits and starts again. A Creator edit with
the three photos selected reaches all three; the copyright status chosen as Public Domain is
stored; a position typed into the GPS field shows the map row (read by tesseract), and an
unreadable text shows the handler's message in a toast and leaves the position as it was.
With ZORVA_TEST_SHOTS set, the screenshots are kept in that folder."""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import (Client, environment, exiftool_each, fail, frames_until, kept_screenshot, listed_widget,  # noqa: E402
                   need, quit_app, start, toast_words, until, words_in, written_library)

EXIF = [
    ["-Make=Canon", "-Model=Canon EOS R5", "-LensModel=RF24-70mm F2.8 L IS USM", "-FocalLength=50",
     "-FNumber=2.8", "-ExposureTime=1/250", "-ISO=400"],
    ["-Make=NIKON CORPORATION", "-Model=NIKON Z 6", "-FocalLength=85", "-FNumber=1.8", "-ISO=100"],
    ["-Make=FUJIFILM", "-Model=X-T4", "-ISO=3200"],
]


def exif_photos(folder, count):
    """`count` 640 × 480 JPEGs of flat colours, each with the EXIF of its row above."""
    from PIL import Image
    paths = []
    for i in range(count):
        path = os.path.join(folder, f"info-{i + 1}.jpg")
        Image.new("RGB", (640, 480), (60 + 50 * i, 110, 160)).save(path, quality=90)
        paths.append(path)
    exiftool_each(["-q", "-overwrite_original", *EXIF[i % len(EXIF)], path] for i, path in enumerate(paths))
    return paths


def execute(client, command, params=None):
    return client.ok("engine.execute", {"command": command, "params": params or {}})


def meta_of(client, photo):
    return execute(client, "photo.inspect", {"id": photo})["meta"]


def shown(client, name, seconds=60):
    return until(lambda: listed_widget(client, name), f"{name} on screen", seconds=seconds)


def scrolled_into_sight(client, name, height):
    """The rectangle of the widget `name` once the wheel over it has brought it above the
    window's bottom (`height` points)."""
    for _ in range(40):
        rect = shown(client, name)["rect"]
        if rect[1] + rect[3] < height - 8:
            # Two frames at rest: the panel may still be scrolling.
            frames(client)
            if shown(client, name)["rect"] == rect:
                return rect
            continue
        client.ok("ui.move", {"x": rect[0] + 4, "y": height / 2})
        client.ok("ui.scroll", {"dx": 0, "dy": -120})
        frames(client)
    fail(f"{name} stays below the window's bottom")


def field_words(client, scratch, shots, name, shot):
    """What tesseract reads in the field registered as `name`."""
    rect = shown(client, name)["rect"]
    path = kept_screenshot(client, scratch, shots, shot)
    return " ".join(words_in(path, scratch, rect).split())


def frames(client, n=3):
    for _ in range(n):
        client.ok("ui.widgets")


def type_and_enter(client, name, text):
    client.ok("ui.clickWidget", {"id": name})
    frames(client)
    client.ok("ui.text", {"text": text})
    frames(client)
    client.ok("ui.key", {"key": "Enter"})
    frames(client)


def open_info(client):
    client.ok("ui.set", {"right": "info", "view": "detail"})
    frames_until(client, "the Info tab shows", lambda s: s["ui"]["right"] == "info")
    shown(client, "field:title")


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("tesseract", "convert", "exiftool")
    shots = os.environ.get("ZORVA_TEST_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        env = environment(home)
        # An empty library; the photos are imported as files named at start, which reads their EXIF.
        scratch, library = written_library(home, write_library, 0, make_photos=lambda folder, count: [])
        photos = exif_photos(os.path.join(home, "photos"), 3)
        process, port = start(program, ["--library", library, *photos], env)
        client = Client(port)
        until(lambda: client.ok("ui.inspect")["import"] is None, "the import of the files given at start")
        ids = [1, 2, 3]
        for photo in ids:
            meta_of(client, photo)  # each imported photo is there
        client.ok("ui.resize", {"width": 1600, "height": 1100})
        execute(client, "library.select", {"ids": [1], "active": 1})
        open_info(client)
        if "Canon EOS R5" not in meta_of(client, 1).get("camera", ""):
            fail(f"the camera was not read from the EXIF: {meta_of(client, 1)}")
        kept_screenshot(client, scratch, shots, "info-tab")

        # Title: typed, Enter; undone, redone.
        type_and_enter(client, "field:title", "Harbour at Dusk")
        until(lambda: meta_of(client, 1).get("title") == "Harbour at Dusk", "the title stored")
        execute(client, "edit.undo")
        until(lambda: not meta_of(client, 1).get("title"), "the title undone")
        frames(client)
        if "Harbour" in field_words(client, scratch, shots, "field:title", "info-title-undone"):
            fail("the title field still shows the undone title")
        execute(client, "edit.redo")
        until(lambda: meta_of(client, 1).get("title") == "Harbour at Dusk", "the title redone")
        frames(client)
        if "Harbour at Dusk" not in field_words(client, scratch, shots, "field:title", "info-title-redone"):
            fail("the title field does not show the redone title")

        # Creator with the three photos selected.
        execute(client, "library.select", {"ids": ids, "active": 1})
        frames(client)
        type_and_enter(client, "field:creator", "Ada Lovelace")
        until(lambda: all(meta_of(client, p).get("creator") == "Ada Lovelace" for p in ids),
              "the creator on the three photos")
        execute(client, "library.select", {"ids": [1], "active": 1})
        frames(client)

        # The copyright status.
        client.ok("ui.clickWidget", {"id": "field:copyrightStatus"})
        shown(client, "copyrightStatus:publicDomain")
        client.ok("ui.clickWidget", {"id": "copyrightStatus:publicDomain"})
        until(lambda: meta_of(client, 1).get("copyright_status") == "publicDomain", "Public Domain stored")
        if meta_of(client, 2).get("copyright_status") == "publicDomain":
            fail("the status reached a photo that was not selected")

        # GPS: the map row, read back; then a text the handler cannot read.
        type_and_enter(client, "field:gps", "51.5072, -0.1276")
        until(lambda: meta_of(client, 1).get("gps"), "the position stored")
        gps = meta_of(client, 1)["gps"]
        if abs(gps[0] - 51.5072) > 1e-9 or abs(gps[1] + 0.1276) > 1e-9:
            fail(f"the stored position is {gps}")
        # The map row lies between the field and "Fill Location" (its button may wrap under it),
        # scrolled into the window when the panel's rows run past its bottom.
        button = scrolled_into_sight(client, "button:showOnMap", 1100)
        field = shown(client, "field:gps")["rect"]
        panel = shown(client, "panel:right_panel")["rect"]
        path = kept_screenshot(client, scratch, shots, "info-map-row")
        top = field[1] + field[3]
        if button[1] < top + 12:  # the button beside the position
            crop = [panel[0], button[1] - 2, button[0] - panel[0], button[3] + 4]
        else:
            crop = [panel[0], top, panel[2], button[1] - top]
        # Small text (11 points): enlarged further than the toasts need.
        read = words_in(path, scratch, crop, enlarge="600%")
        flat = " ".join(read.split())
        if not re.search(r"51\.50720\S*\s*N[,.]?\s*0\.12760\S*\s*W", flat):
            fail(f"tesseract read {flat!r} in the map row, not 51.50720° N, 0.12760° W")
        shown(client, "button:fillLocation")

        for attempt in range(5):
            type_and_enter(client, "field:gps", ".5")
            words = toast_words(client, scratch, shots, f"info-gps-refused-{attempt}")
            if "can't read" in words and "as coordinates" in words:
                break
        else:
            fail(f"no toast naming the unreadable text; tesseract read {words!r}")
        if meta_of(client, 1).get("gps") != gps:
            fail(f"the refused text changed the position: {meta_of(client, 1).get('gps')}")

        quit_app(client, process)

        # After a restart the title is still there.
        process, port = start(program, ["--library", library], env)
        client = Client(port)
        if meta_of(client, 1).get("title") != "Harbour at Dusk":
            fail(f"after a restart the title is {meta_of(client, 1).get('title')!r}")
        quit_app(client, process)
    print("ok")


if __name__ == "__main__":
    main()
