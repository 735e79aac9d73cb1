#!/usr/bin/python3
"""Exporting the active photo in the running program over the control channel, on a library
the catalog wrote: "app.export" and "app.exportPrevious" write the files their answers name,
ImageMagick's identify reads each as the format and size asked for, exiftool reads the JPEG's
writer and colour profile, and a second export of the same photo never replaces the first.
Requests the export cannot honour (an unknown format or key, a value out of range, an
enlargement beyond what an export may use) are refused with their message, write nothing and
leave the previous export as it was; the refused enlargement costs no memory."""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, need, quit_app, refused_within_memory, start, written_library  # noqa: E402


def identified(path):
    """(format, width, height) as ImageMagick reads the file."""
    out = subprocess.run(["identify", "-format", "%m %w %h", path], check=True, capture_output=True, text=True)
    kind, width, height = out.stdout.split()
    return kind, int(width), int(height)


def exported(client, command, params):
    """The one file an export answers, checked to be the only one it lists and on disk."""
    answer = client.ok("engine.execute", {"command": command, "params": params})
    files = answer.get("files")
    if not isinstance(files, list) or len(files) != 1 or files[0].get("path") != answer.get("path"):
        fail(f"{command} answered {json.dumps(answer)}, not one file named in it")
    if not os.path.isfile(answer["path"]):
        fail(f"{command} names {answer['path']}, which is not there")
    return answer["path"]


def expect_file(path, folder, name, kind, width, height):
    if path != os.path.join(folder, name):
        fail(f"wrote {path}, not {name} in {folder}")
    seen = identified(path)
    if seen != (kind, width, height):
        fail(f"identify reads {path} as {seen}, not {(kind, width, height)}")


BAD = "invalid parameters for `app.export`: "
REFUSED = [
    ({"format": "bmp"}, BAD + "`format` must be one of jpeg|png|tiff|webp|avif|jxl|dng|original"),
    ({"qualty": 50}, BAD + "unknown parameter `qualty` (did you mean `quality`?)"),
    ({"quality": 500}, BAD + "`quality` must be an integer 1..100"),
    ({"longEdge": "big"}, BAD + "`longEdge` must be a number 0..1000000000"),
]


def refusals(client, process, folder):
    """Each request of REFUSED, and an enlargement to 399 megapixels, answers its error and
    writes nothing; the enlargement is refused before it takes memory."""
    before = sorted(os.listdir(folder))
    for extra, error in REFUSED:
        reply = client.call("engine.execute", {"command": "app.export", "params": {"id": 1, "dir": folder, **extra}})
        if reply.get("ok") or reply.get("error") != error:
            fail(f"app.export {extra}: {reply}, not the error {error!r}")
    big = {"id": 1, "dir": folder, "megapixels": 399, "dontEnlarge": False}
    refused_within_memory(client, process, "engine.execute", {"command": "app.export", "params": big},
                          "photo-00.jpg: exporting at 23065 \u00d7 17299 needs about 14 GB of memory, more than ")
    if sorted(os.listdir(folder)) != before:
        fail(f"refused exports wrote into {folder}: {sorted(os.listdir(folder))} after {before}")


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("identify", "exiftool")
    with tempfile.TemporaryDirectory() as home:
        # A fixed memory budget: an export may use twice its 1.5 GiB.
        env = dict(environment(home), ZORVA_MEMORY_MB="1536")
        # Photo id n is the file photo-{n - 1}.jpg, 640 x 480.
        _, library = written_library(home, write_library, 3)
        pngs = os.path.join(home, "exports")
        jpegs = os.path.join(home, "jpegs")

        process, port = start(program, ["--library", library], env)
        client = Client(port)
        client.ok("ui.resize", {"width": 1280, "height": 800})
        active = client.ok("ui.inspect")["active"]
        if active not in (1, 2, 3):
            fail(f"the active photo is {active!r}")
        active_name = f"photo-{active - 1:02}"

        first = client.call("engine.execute", {"command": "app.exportPrevious", "params": {}})
        if first.get("error") != "nothing exported yet \u2014 use Export\u2026":
            fail(f"app.exportPrevious before any export: {first}")

        path = exported(client, "app.export", {"id": 2, "dir": pngs, "format": "png", "longEdge": 200})
        expect_file(path, pngs, "photo-01.png", "PNG", 200, 150)

        # The previous export's settings, on the active photo.
        path = exported(client, "app.exportPrevious", {})
        expect_file(path, pngs, f"{active_name}.png", "PNG", 200, 150)
        kept = open(path, "rb").read()
        again = exported(client, "app.exportPrevious", {})
        if again == path or not again.startswith(os.path.join(pngs, active_name)):
            fail(f"the second export of {active_name} went to {again}")
        expect_file(again, pngs, os.path.basename(again), "PNG", 200, 150)
        if open(path, "rb").read() != kept:
            fail(f"the second export of {active_name} changed the first one's file")

        path = exported(client, "app.export", {"id": 1, "dir": jpegs, "format": "jpeg", "quality": 80})
        expect_file(path, jpegs, "photo-00.jpg", "JPEG", 640, 480)
        tags = json.loads(subprocess.run(["exiftool", "-j", "-FileType", "-Software", "-ProfileDescription", path],
                                         check=True, capture_output=True, text=True).stdout)[0]
        if tags.get("FileType") != "JPEG" or tags.get("Software") != "Kelvara Zorva" or \
                tags.get("ProfileDescription") != "sRGB":
            fail(f"exiftool reads {tags}")
        path = exported(client, "app.exportPrevious", {"dir": pngs})
        expect_file(path, jpegs, f"{active_name}.jpg", "JPEG", 640, 480)

        refusals(client, process, jpegs)
        # The refused requests left the previous export alone.
        path = exported(client, "app.exportPrevious", {})
        if not path.startswith(os.path.join(jpegs, active_name)) or identified(path)[0] != "JPEG":
            fail(f"app.exportPrevious after the refusals wrote {path}")

        quit_app(client, process)
    print("ok")


main()
