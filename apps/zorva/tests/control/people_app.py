#!/usr/bin/python3
"""The People view of the running program over a small library: JPEG photos of colour fields
whose face regions exiftool wrote into XMP sidecars (some named), read into the catalog with
automatic XMP writing off. Three unnamed faces are selected with a click and a Shift-click,
named with the naming bar in one step, undone and redone; Clear and Escape name nothing; a
double click opens a face's photo and back returns to People. The sidecars stay byte for byte
as exiftool wrote them throughout."""
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, manifest, need, start  # noqa: E402

# Each photo's faces, left to right: a name, or None for a face nobody has named.
SHOTS = [["Ann", None], ["Ann"], ["Ann", "Bo"], [None], [None, None], ["Bo"]]
COLOURS = {"Ann": (200, 60, 60), "Bo": (60, 160, 60), None: (200, 180, 60)}


def write_photos(folder):
    files = []
    commands = []
    for i, names in enumerate(SHOTS):
        path = os.path.join(folder, f"p{i}.jpg")
        picture = Image.new("RGB", (600, 400), (40, 40, 48))
        draw = ImageDraw.Draw(picture)
        regions = []
        for k, name in enumerate(names):
            x = 0.08 + 0.3 * k
            draw.ellipse([x * 600, 100, (x + 0.2) * 600, 280], fill=COLOURS[name])
            area = f"{{X={x + 0.1:.3f},Y=0.475,W=0.2,H=0.45,Unit=normalized}}"
            regions.append(f"{{Area={area},Type=Face" + (f",Name={name}" if name else "") + "}")
        picture.save(path, quality=90)
        info = "{AppliedToDimensions={W=600,H=400,Unit=pixel},RegionList=[" + ",".join(regions) + "]}"
        commands.append(["-q", "-o", path[:-4] + ".xmp", f"-XMP-mwg-rs:RegionInfo={info}", path])
        files.append(path)
    for args in commands:
        subprocess.run(["exiftool", *args], check=True)
    return files


def frames(client, n=4):
    for _ in range(n):
        client.ok("ui.widgets")


def ids(client):
    return [w["id"] for w in client.ok("ui.widgets")]


def names_of(client):
    """Who the People view lists, and the unnamed faces it shows."""
    shown = ids(client)
    people = sorted(i[len("person:"):] for i in shown if i.startswith("person:") and i != "person:back")
    faces = sorted(i for i in shown if i.startswith("unnamed-face:"))
    return people, faces


def main():
    need("exiftool")
    program, write_library = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as home:
        photos = os.path.join(home, "photos")
        os.makedirs(photos)
        files = write_photos(photos)
        library = os.path.join(home, "library")
        subprocess.run([write_library, library, *files], check=True)
        sidecars = manifest(photos)
        process, port = start(program, ["--library", library], environment(home))
        client = Client(port)
        try:
            client.ok("ui.resize", {"width": 1400, "height": 900})
            read = client.ok("engine.execute", {"command": "photo.readMetadataFromFile",
                                                "params": {"ids": list(range(1, len(files) + 1))}})
            if read["failed"]:
                fail(f"sidecars not read: {read}")
            client.ok("command", {"id": "view.people", "params": {}})
            frames(client)
            people, faces = names_of(client)
            if people != ["Ann", "Bo"] or len(faces) != 4:
                fail(f"People view: {people}, {faces}")
            if "People is not available yet" in str(client.ok("ui.inspect")):
                fail("the stand-in is still shown")
            before = names_of(client)

            # Click one face, Shift-click the third: three selected, the naming bar shows.
            client.ok("ui.clickWidget", {"id": faces[0]})
            frames(client)
            client.ok("ui.clickWidget", {"id": faces[2], "shift": True})
            frames(client)
            if "field:unnamedName" not in ids(client):
                fail("no naming bar after selecting three faces")
            client.ok("ui.clickWidget", {"id": "field:unnamedName"})
            client.ok("ui.text", {"text": "Cleo"})
            frames(client)
            client.ok("ui.key", {"key": "Enter"})
            frames(client, 6)
            people, after = names_of(client)
            if people != ["Ann", "Bo", "Cleo"] or len(after) != 1:
                fail(f"after naming: {people}, {after}")
            undone = client.ok("command", {"id": "edit.undo", "params": {}})
            if "Name Faces" not in str(undone):
                fail(f"the undo step: {undone}")
            frames(client, 6)
            if names_of(client) != before:
                fail(f"after the undo: {names_of(client)}, before {before}")
            client.ok("command", {"id": "edit.redo", "params": {}})
            frames(client, 6)
            if names_of(client)[0] != ["Ann", "Bo", "Cleo"]:
                fail(f"after the redo: {names_of(client)}")
            client.ok("command", {"id": "edit.undo", "params": {}})
            frames(client, 6)

            # Clear and Escape name nothing.
            for leave in ("clear", "escape"):
                client.ok("ui.clickWidget", {"id": faces[1]})
                frames(client)
                client.ok("ui.clickWidget", {"id": "field:unnamedName"})
                client.ok("ui.text", {"text": "Dara"})
                frames(client)
                if leave == "clear":
                    client.ok("ui.clickWidget", {"id": "unnamed:clear"})
                else:
                    client.ok("ui.key", {"key": "escape"})
                frames(client, 6)
                if "field:unnamedName" in ids(client) or names_of(client) != before:
                    fail(f"{leave}: {names_of(client)}")

            # A double click opens the face's photo; back returns to People (past the crop
            # tool, should the loupe open with it).
            client.ok("ui.clickWidget", {"id": faces[3], "count": 2})
            frames(client, 6)
            if client.ok("ui.inspect")["ui"]["view"] != "detail":
                fail(f"a double click: {client.ok('ui.inspect')['ui']['view']}")
            for _ in range(3):
                client.ok("command", {"id": "view.back", "params": {}})
                frames(client)
                if client.ok("ui.inspect")["ui"]["view"] == "people":
                    break
            if client.ok("ui.inspect")["ui"]["view"] != "people":
                fail("back did not return to People")
            if manifest(photos) != sidecars:
                fail("the sidecars changed")
        finally:
            process.terminate()
            process.wait(timeout=60)
    print("ok")


if __name__ == "__main__":
    main()
