#!/usr/bin/python3
"""The HDR merge dialog in the running program over the control channel: three JPEGs made from
one linear picture at -2, 0 and +2 EV, their exposures written by exiftool, are selected;
"dialog.mergeHdr" shows their preview described as "3 photos · exposures -2.0 / +0.0 / +2.0
EV"; its Merge adds a DNG next to the sources, stacked with them as "Create Stack" asked,
which `exiftool -validate` accepts; "merge.hdrLast" merges again with the stored options, and
once more over the same photos, which the library then already holds: the status names the
file written and the photo it matches."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import (Client, environment, exiftool_each, fail, listed_widget, need, quit_app, start, until,  # noqa: E402
                   widget, words_in, written_library)

EVS = (-2, 0, 2)
EXPOSURE_TIMES = {-2: "1/400", 0: "1/100", 2: "1/25"}


def bracket(folder, _count):
    """One linear scene taken at -2, 0 and +2 EV as sRGB JPEGs, exposure times 1/400, 1/100 and
    1/25 s at f/8 and ISO 100, a second apart."""
    import numpy as np
    from PIL import Image
    h, w = 400, 600
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    scene = 0.02 + 1.5 * (x / w) ** 2 + 0.3 * (y / h)
    scene[100:220, 380:520] = 3.0  # a bright window, clipped at +0 EV and above
    scene[260:360, 60:200] = 0.01  # a dark corner
    rgb = np.stack([scene, scene * 0.8, scene * 0.6], axis=-1)
    paths = []
    for i, ev in enumerate(EVS):
        linear = np.clip(rgb * 2.0 ** ev * 0.25, 0, 1)
        encoded = np.where(linear <= 0.0031308, 12.92 * linear, 1.055 * linear ** (1 / 2.4) - 0.055)
        path = os.path.join(folder, f"bracket-{i}.jpg")
        Image.fromarray(np.round(encoded * 255).astype(np.uint8)).save(path, quality=95)
        paths.append(path)
    exiftool_each(["-q", "-overwrite_original", f"-ExposureTime={EXPOSURE_TIMES[ev]}", "-FNumber=8", "-ISO=100",
                   f"-DateTimeOriginal=2026:05:01 10:00:0{i}", path] for i, (ev, path) in enumerate(zip(EVS, paths)))
    return paths


def execute(client, command, params=None):
    return client.ok("engine.execute", {"command": command, "params": params or {}})


def inspect(client):
    return client.ok("ui.inspect")


def merged(client, before):
    """The last merge's result once a new one is there and no merge runs; a failure, which the
    status holds, fails the test."""
    def done():
        seen = inspect(client)
        last = seen["lastMerge"]
        if seen["mergeRunning"]:
            return None
        if last is not None and last != before:
            return last
        if seen["status"]:
            fail(f"the merge failed: {seen['status']}")
        return None
    return until(done, "the merge's end", 300)


def validated(path):
    out = subprocess.run(["exiftool", "-validate", "-warning", "-a", path], capture_output=True, text=True)
    if out.returncode != 0:
        fail(f"exiftool -validate {path}: {out.stdout}{out.stderr}")
    problems = [line for line in out.stdout.splitlines() if "Warning" in line and "Validate" not in line]
    summary = [line for line in out.stdout.splitlines() if line.startswith("Validate")]
    if not summary or ("OK" not in summary[0] and "0 Warnings" not in summary[0]) or problems:
        fail(f"exiftool -validate {path}: {out.stdout}")


def run(program, write_library):
    need("exiftool", "tesseract", "convert")
    kept = os.environ.get("ZORVA_KEEP_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        scratch, library = written_library(home, write_library, len(EVS), bracket)
        process, port = start(program, ["--library", library], environment(home))
        client = Client(port)
        client.ok("ui.resize", {"width": 1400, "height": 1000})
        until(lambda: inspect(client)["window"] == [1400, 1000], "the window's size")
        execute(client, "library.select", {"ids": [1, 2, 3], "active": 1})
        opened = client.ok("command", {"id": "dialog.mergeHdr", "params": {}})
        if opened != {"photos": 3}:
            fail(f"dialog.mergeHdr: {opened}")
        widget(client, "merge.preview")
        until(lambda: not inspect(client)["mergeRunning"], "the preview", 300)

        # The preview's description under the picture.
        area = widget(client, "merge.preview")
        shot = os.path.join(scratch, "merge-dialog.png")
        client.ok("ui.screenshot", {"path": shot})
        if kept:
            shutil.copy(shot, kept)
        words = " ".join(words_in(shot, scratch, [area[0], area[1] + area[3], area[2], 28]).split())
        for part in ("3 photos", "exposures", "-2.0", "+0.0", "+2.0", "EV"):
            if part not in words:
                fail(f"the preview's description reads {words!r}, without {part!r}")

        # Create Stack, then Merge: a DNG next to the sources, stacked with them.
        client.ok("ui.clickWidget", {"id": "check:mergeStack"})
        # The option starts a new preview, which can end before a look sees it run; the merge
        # below shows whether the box took (its result must be stacked).
        until(lambda: widget(client, "check:mergeStack") and not inspect(client)["mergeRunning"], "the new preview", 60)
        client.ok("ui.clickWidget", {"id": "button:dialogOk"})
        first = merged(client, None)
        photos = os.path.join(home, "photos")
        if os.path.dirname(first["path"]) != photos or not first["path"].endswith(".dng"):
            fail(f"the merge's result: {json.dumps(first)}")
        validated(first["path"])
        until(lambda: listed_widget(client, "merge.preview") is None, "the dialog closed by Merge")
        listing = execute(client, "photo.inspect", {"id": first["id"]})
        if not listing.get("stack"):
            fail(f"the merged photo is not stacked: {json.dumps(listing)}")

        # Again with the stored options, from the selection (two of the photos: the same three
        # would make the same file, which the library already holds).
        execute(client, "library.select", {"ids": [2, 3], "active": 2})
        again = client.ok("command", {"id": "merge.hdrLast", "params": {}})
        if again != {"started": True, "photos": 2}:
            fail(f"merge.hdrLast: {again}")
        second = merged(client, first)
        if second["path"] == first["path"] or not os.path.isfile(second["path"]):
            fail(f"the second merge: {json.dumps(second)}")
        if not execute(client, "photo.inspect", {"id": second["id"]}).get("stack"):
            fail("the merge with the stored options did not stack its result as they ask")
        validated(second["path"])

        # The same two photos again: the same DNG, which the library already holds. The failure
        # names the file written and the photo it matches; the file stays where it says.
        execute(client, "library.select", {"ids": [2, 3], "active": 2})
        again = client.ok("command", {"id": "merge.hdrLast", "params": {}})
        if again != {"started": True, "photos": 2}:
            fail(f"merge.hdrLast again: {again}")
        status = until(lambda: not inspect(client)["mergeRunning"] and inspect(client)["status"], "the refusal", 300)
        stem = second["path"][:-len(".dng")]
        third = f"{stem}-2.dng"
        expected = (f"the merged file {third} could not be imported: "
                    f"[({json.dumps(third)}, \"the library already has this picture as {second['path']}\")]")
        if status != expected:
            fail(f"the repeated merge's status reads {status!r}, not {expected!r}")
        if not os.path.isfile(third):
            fail(f"{third}, which the status names, is not on disk")
        quit_app(client, process)


def main():
    run(sys.argv[1], sys.argv[2])
    print("ok")


main()
