#!/usr/bin/python3
"""The Import Photos dialog driven as a user drives it, on a library the catalog wrote:
"file.addFolder" of a folder of six JPEGs, a phone's HEIC and a DNG (three with sidecars
exiftool wrote, with ratings) opens it after its scan, with a file-type button for each type;
its cells sit at the grid's pitch in as many columns as its width holds (four once the dialog
is dragged narrower, to a grid of 600 points) and take shift-clicks; Copy, a
month folder and a rename template typed into its field show the destination in the example
line; confirming imports every file into its month folder, byte for byte its source, with the
sidecars' ratings in the catalog. A screenshot of the dialog opens in Pillow, is not blank and
is kept with ZORVA_KEEP_SHOTS. A stub zenity stands in for the folder picker, so the dialog
offers its Choose buttons. Then a card appears under ZORVA_DEVICE_ROOTS while the program runs with
the card review on (prefs.json written before the start): the dialog opens on its own in Copy
mode, and after the import the card's files are as they were (listing, sizes, modification and
change times, SHA-256)."""
import functools
import filecmp
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import (environment, exiftool_each, fail, kept_screenshot, need, quit_app, start_on_library, until,  # noqa: E402
                   widget)
from drive import run as engine_run  # noqa: E402

SHOOT_MONTHS = ["2025:03:14 10:00:00", "2025:03:20 11:30:00", "2025:03:28 09:15:00",
                "2025:07:02 18:00:00", "2025:07:09 07:45:00", "2025:07:30 12:00:00"]
HEIC_TAKEN = "2021:04:11 15:47:53"  # the repository's phone picture's own capture time
DNG_TAKEN = "2025:07:15 08:00:00"
TAKEN = SHOOT_MONTHS + [HEIC_TAKEN, DNG_TAKEN]
RATINGS = {1: 4, 4: 2, 7: 5}  # photo index → the rating its sidecar gives
SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../.."))


def shoot(folder):
    """Six JPEGs of their own colours, each with a capture time, then a HEIC and a DNG; three
    with an XMP sidecar."""
    from PIL import Image
    os.makedirs(folder)
    paths, tags = [], []
    for i, when in enumerate(SHOOT_MONTHS):
        picture = Image.new("RGB", (480, 320), (40 * i, 200 - 30 * i, 90 + 20 * i))
        picture.paste((250, 250 - 40 * i, 20 * i), (60 + 30 * i, 60, 200 + 30 * i, 200))
        path = os.path.join(folder, f"IMG_{2001 + i}.jpg")
        picture.save(path, quality=90)
        tags.append(["-q", "-overwrite_original", f"-DateTimeOriginal={when}", path])
        paths.append(path)
    heic = os.path.join(folder, "IMG_5195.HEIC")
    shutil.copyfile(os.path.join(SOURCE, "tests/data/exif-samples/heic/IMG_5195.HEIC"), heic)
    paths.append(heic)
    with tempfile.TemporaryDirectory() as dngs:
        made = subprocess.run([sys.executable, os.path.join(SOURCE, "libs/raw/tests/py/make_dngs.py"), dngs],
                              capture_output=True, text=True)
        if made.returncode != 0:
            fail(f"make_dngs.py failed (python3-tifffile, scripts/install-deps): {made.stderr}")
        dng = os.path.join(folder, "RAW_0001.dng")
        shutil.copyfile(os.path.join(dngs, "cfa16.dng"), dng)
    tags.append(["-q", "-overwrite_original", f"-DateTimeOriginal={DNG_TAKEN}", dng])
    paths.append(dng)
    for i, rating in RATINGS.items():
        sidecar = os.path.splitext(paths[i])[0] + ".xmp"
        tags.append(["-q", "-o", sidecar, f"-XMP-xmp:Rating={rating}", paths[i]])
    exiftool_each(tags)
    return paths


def card_manifest(root):
    """Every entry below `root`: its kind, size, modification and change times and, for a file,
    its SHA-256."""
    out = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            digest = None
            if name in files:
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            out[os.path.relpath(path, root)] = (name in dirs, st.st_size, st.st_mtime_ns, st.st_ctime_ns, digest)
    return out


def card_review_on(library):
    """The library's import preferences with the card review on, before the program starts."""
    path = os.path.join(library, "prefs.json")
    prefs = {}
    if os.path.exists(path):
        with open(path) as f:
            prefs = json.load(f)
    prefs.setdefault("import", {})["showOnCard"] = True
    with open(path, "w") as f:
        json.dump(prefs, f)


def zenity_stub(home, answer):
    folder = os.path.join(home, "bin")
    os.makedirs(folder)
    with open(os.path.join(folder, "zenity"), "w") as stub:
        stub.write(f"#!/bin/sh\necho '{answer}'\n")
    os.chmod(os.path.join(folder, "zenity"), 0o755)
    return folder


def names(client):
    return {w["id"] for w in client.ok("ui.widgets")}


def rects(client, prefix):
    return {w["id"]: w["rect"] for w in client.ok("ui.widgets", {"filter": prefix})}


def settle(client):
    """Two frames in a row with the same widgets in the same places."""
    last = None
    for _ in range(100):
        time.sleep(0.05)
        now = sorted((w["id"], tuple(w["rect"])) for w in client.ok("ui.widgets", {"filter": "import"}))
        if now == last:
            return
        last = now
    fail("the dialog kept changing")


def click(client, name, shift=False):
    widget(client, name)
    client.ok("ui.clickWidget", {"id": name, "shift": shift} if shift else {"id": name})
    settle(client)


def at_pitch(cells, count, columns):
    """Cells 0 to `count` - 1 at 122 across and 142 down from the first, in `columns` columns."""
    x0, y0 = cells["import:0"][:2]
    for i in range(count):
        x, y = cells[f"import:{i}"][:2]
        if (x - x0, y - y0) != (122 * (i % columns), 142 * (i // columns)):
            fail(f"cell {i} at {x - x0}, {y - y0} of the first in {columns} columns")


def grid_width(client):
    """The grid's width: the dialog's, less its padding on both sides (the first cell's
    distance from its left edge)."""
    dialog = widget(client, "dialog:window")
    return dialog[2] - 2 * (rects(client, "import:0")["import:0"][0] - dialog[0])


def narrowed_to(client, width):
    """The dialog dragged by its bottom right corner until its grid is `width` points wide.
    The dialog stays centred, so while the corner is held each frame sets its width from the
    pointer and the centred left edge: the width settles at twice the pointer's distance from
    the window's middle, less the grip's own offset, which the next drag corrects."""
    middle = client.ok("ui.inspect")["window"][0] / 2
    settle(client)
    end = None
    for _ in range(6):
        now = grid_width(client)
        if now == width:
            return
        x, y, w, h = widget(client, "dialog:window")
        end = (middle + (w - (now - width)) / 2 - 4) if end is None else end - (now - width) / 2
        client.ok("ui.drag", {"x": x + w - 4, "y": y + h - 4, "toX": end, "toY": y + h - 4, "steps": 100})
        # A frame for each of the drag's steps.
        for _ in range(110):
            client.ok("ui.widgets", {"filter": "dialog:window"})
        settle(client)
    # Window positions and sizes are whole points and the press lands on the grip's rounded
    # corner, so a centred window's width moves in uneven steps and may never take the very
    # value: a few points off is the same grid when its column count is the one at `width`.
    now = grid_width(client)
    if abs(now - width) <= 3 and columns_at(now) == columns_at(width):
        return
    fail(f"the grid is {now} points wide after dragging the dialog's corner, not {width}")


def columns_at(grid):
    """How many 116-point cells at a 122-point pitch fit in a grid this wide."""
    return int((grid + 6) // 122)


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("exiftool")
    from PIL import Image
    keep = os.environ.get("ZORVA_KEEP_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        env = environment(home)
        photos = shoot(os.path.join(home, "shoot"))
        env["PATH"] = zenity_stub(home, os.path.join(home, "shoot")) + ":" + env.get("PATH", "")
        volumes = os.path.join(home, "volumes")
        os.makedirs(volumes)
        env["ZORVA_DEVICE_ROOTS"] = volumes
        scratch, library, process, client = start_on_library(program, write_library, home, 1, (1600, 1400), env,
                                                             before_start=card_review_on)
        run = functools.partial(engine_run, client)

        run("file.addFolder", {"path": os.path.join(home, "shoot")})
        until(lambda: client.ok("ui.inspect")["scan"] is None, "the scan to end")
        widget(client, "dialog:window")
        settle(client)
        shown = names(client)
        count = len(photos)
        wanted = {f"import:{i}" for i in range(count)} | {
            "label:importSource", "checkbox:importSubfolders", "label:importModeHelp", "field:importKeywords",
            "button:importNone", "button:importAll", "button:importAdd", "button:importCopy", "button:importMove",
            "button:importChooseFolder", "button:importAddFolder",
            "button:importType:JPG", "button:importType:HEIC", "button:importType:DNG"}
        if not wanted <= shown:
            fail(f"missing widgets: {sorted(wanted - shown)}")
        if f"import:{count}" in shown:
            fail(f"one cell more than the {count} files")

        # The pitch: 122 across, 142 down, as many columns as the grid's width holds.
        cells = rects(client, "import:")
        if cells["import:0"][2:] != [116, 116]:
            fail(f"a cell is {cells['import:0'][2:]}, not 116 x 116")
        columns = next((i for i in range(1, count) if cells[f"import:{i}"][1] != cells["import:0"][1]), count)
        if columns != columns_at(grid_width(client)):
            fail(f"{columns} columns in a grid {grid_width(client)} points wide")
        at_pitch(cells, count, columns)

        # Shift-click ranges: cells 1 to 3 unticked together, then ticked again.
        click(client, "import:1")
        click(client, "import:3", shift=True)
        before = kept_screenshot(client, scratch, keep, "import-unticked")
        click(client, "import:1")
        click(client, "import:3", shift=True)

        click(client, "button:importCopy")
        click(client, "combo:importOrganize")
        click(client, "button:importOrganize-month")
        click(client, "field:importRename")
        client.ok("ui.text", {"text": "{date}_{seq:3}"})
        client.ok("ui.key", {"key": "tab"})
        settle(client)
        if "label:importExample" not in names(client):
            fail("no destination example once Copy and a template are chosen")
        shot = kept_screenshot(client, scratch, keep, "import-dialog")
        with Image.open(shot) as picture:
            low, high = picture.convert("L").getextrema()
            if high - low < 64:
                fail(f"the dialog's screenshot is blank: grey levels {low} to {high}")
        os.remove(before)
        # At 600 points the grid holds four columns at the same pitch.
        narrowed_to(client, 600)
        at_pitch(rects(client, "import:"), count, 4)
        x, y, w, h = widget(client, "dialog:window")
        for name in ("button:dialogCancel", "button:dialogOk"):
            bx, by, bw, bh = widget(client, name)
            if not (x <= bx and bx + bw <= x + w and y <= by and by + bh <= y + h):
                fail(f"{name} at {[bx, by, bw, bh]} lies outside the narrowed dialog {[x, y, w, h]}")
        kept_screenshot(client, scratch, keep, "import-dialog-600")

        confirmed = client.ok("ui.dialog.confirm")
        if confirmed != {"importing": count}:
            fail(f"confirming answered {confirmed}")
        until(lambda: client.ok("ui.inspect")["import"] is None, "the import to end")

        # Every file in its month folder under Originals, named by the template, equal to its source.
        originals = os.path.join(library, "Originals")
        kinds = (".jpg", ".heic", ".dng")
        landed = {}
        for folder, _, files in os.walk(originals):
            for name in files:
                if name.lower().endswith(kinds):
                    landed[os.path.relpath(os.path.join(folder, name), originals)] = os.path.join(folder, name)
        if len(landed) != count:
            fail(f"{len(landed)} files under Originals: {sorted(landed)}")
        for source, when in zip(photos, TAKEN):
            year, month, day = when[:4], when[5:7], when[8:10]
            stem = f"{year}{month}{day}_"
            match = [rel for rel, path in landed.items()
                     if rel.startswith(f"{year}/{year}-{month}/{stem}") and filecmp.cmp(path, source, shallow=False)]
            if len(match) != 1:
                fail(f"{source} ({when}): no single copy in its month folder among {sorted(landed)}")
        listed = run("catalog.query", {"filter": {}, "limit": 100})
        items = listed.get("photos", listed.get("items", listed)) if isinstance(listed, dict) else listed
        ratings = sorted(p.get("rating", 0) for p in items if str(p.get("fileName", "")).lower().endswith(kinds)
                         and p.get("rating", 0))
        if ratings != sorted(RATINGS.values()):
            fail(f"the sidecars' ratings are not in the catalog: {ratings} ({items})")

        # A card put in while the program runs opens the dialog in Copy mode; its files stay as they are.
        from PIL import Image as Picture
        card = os.path.join(volumes, "CARD", "DCIM", "100TEST")
        os.makedirs(card)
        for i in range(3):
            Picture.new("RGB", (320, 240), (30 + 60 * i, 120, 220 - 50 * i)).save(os.path.join(card, f"DSC_{i:04}.JPG"))
        for folder, dirs, files in os.walk(os.path.join(volumes, "CARD"), topdown=False):
            for name in files:
                os.chmod(os.path.join(folder, name), 0o444)
            os.chmod(folder, 0o555)
        before_card = card_manifest(os.path.join(volumes, "CARD"))
        until(lambda: "import:2" in names(client), "the dialog opened by the card", seconds=180)
        settle(client)
        if "combo:importOrganize" not in names(client):
            fail("the card's dialog is not in Copy mode (no Folders row)")
        confirmed = client.ok("ui.dialog.confirm")
        if confirmed != {"importing": 3}:
            fail(f"confirming the card's import answered {confirmed}")
        until(lambda: client.ok("ui.inspect")["import"] is None, "the card's import to end")
        if card_manifest(os.path.join(volumes, "CARD")) != before_card:
            fail("the card's files changed during its import")
        for folder, dirs, files in os.walk(os.path.join(volumes, "CARD")):
            os.chmod(folder, 0o755)
        quit_app(client, process)


if __name__ == "__main__":
    main()
