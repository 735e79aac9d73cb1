#!/usr/bin/python3
"""The background jobs that write files, in the running program over the control channel, on a
library the catalog wrote: an export of 8 photos shows "Exporting" with its progress in the
activity list and ends in "ui.inspect"'s last export; a photo whose file cannot be written
opens the report window, which its OK closes; a cancel says so; print and contact-sheet PDFs
pass qpdf and pdfinfo, one job at a time, never over an original; the slideshow export asks a
stub zenity where to save by format, runs with the answer and refuses a second start."""
import json
import os
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, frames_until, need, quit_app, scaled, start, written_library  # noqa: E402

PHOTOS = 8


def large_photos(folder, count):
    """`count` 3000 × 2000 JPEGs, so that a full-size export of them takes a moment."""
    from PIL import Image
    paths = []
    for i in range(count):
        picture = Image.new("RGB", (3000, 2000), (40 + 20 * i, 120, 200 - 15 * i))
        picture.paste((250, 240, 30), (300 * i % 2600, 400, 300 * i % 2600 + 400, 900))
        path = os.path.join(folder, f"photo-{i:02}.jpg")
        picture.save(path, quality=90)
        paths.append(path)
    return paths


def stub_zenity(folder, log, answer):
    """A zenity that notes its arguments, one a line, and answers the path in `answer` (a
    cancel when that file is empty)."""
    os.makedirs(folder, exist_ok=True)
    script = os.path.join(folder, "zenity")
    with open(script, "w") as out:
        out.write(f"""#!/bin/sh
for a in "$@"; do printf '%s\\n' "$a"; done >> '{log}'
echo --- >> '{log}'
path=$(cat '{answer}')
[ -n "$path" ] || exit 1
printf '%s\\n' "$path"
""")
    os.chmod(script, os.stat(script).st_mode | stat.S_IEXEC)


def command(client, name, params):
    return client.call("command", {"id": name, "params": params})


def started(client, name, params):
    reply = command(client, name, params)
    if not reply["ok"] or not isinstance(reply["result"], dict) or reply["result"].get("background") is not True:
        fail(f"{name} {json.dumps(params)}: {reply}")
    return reply["result"]


def finished(client, what):
    return frames_until(client, what, lambda s: s["export"]["running"] is None)


def settled(client, name):
    """The widget is drawn at the same place in two frames running."""
    places = []
    for _ in range(2):
        places.append([w["rect"] for w in client.ok("ui.widgets") if w["id"] == name])
    return places[0] and places[0] == places[1]


def export_rows(seen):
    return [row for row in seen["activity"] if row["kind"] == "export"]


def pdf_pages(path):
    check = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    if check.returncode != 0:
        fail(f"qpdf --check {path}: {check.stdout}{check.stderr}")
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
    return int(info.split("Pages:")[1].split()[0])


def photo_exports(client, home, photos):
    ids = list(range(1, PHOTOS + 1))
    out = os.path.join(home, "out")
    answer = started(client, "app.export", {"ids": ids, "dir": out, "format": "jpeg", "background": True})
    if answer["total"] != PHOTOS:
        fail(f"app.export: {answer}")
    seen = client.ok("ui.inspect")
    rows = export_rows(seen)
    # A full-size export of large photos takes longer than one answer of the channel.
    if seen["export"]["running"] is None:
        fail(f"the export ended before anything could see it: {seen['export']}")
    if len(rows) != 1 or rows[0]["label"] != "Exporting" or rows[0]["total"] != PHOTOS or not rows[0]["cancellable"]:
        fail(f"the activity list while exporting: {rows}")
    if seen["export"]["running"]["total"] != PHOTOS:
        fail(f"ui.inspect export.running: {seen['export']['running']}")
    busy = command(client, "app.contactSheet", {"path": os.path.join(home, "busy.pdf"), "ids": [1]})
    if busy["ok"] or busy["error"] != "an export is already running":
        fail(f"a second job while one runs: {busy}")
    # Every frame, not at frames_until's widening pauses: the photos go two or more at a time,
    # and a few of them can all finish within one of its longer pauses.
    deadline = time.monotonic() + scaled(120)
    while True:
        moving = client.ok("ui.inspect")
        if moving["export"]["running"] is None or any(r["done"] > 0 for r in export_rows(moving)):
            break
        if time.monotonic() > deadline:
            fail(f"the export's progress: not so after {scaled(120)} s: {moving['export']}")
        time.sleep(0.01)
    if moving["export"]["running"] is None:
        fail("the activity list showed no progress before the export ended")
    seen = finished(client, "the export's end")
    last = seen["export"]["last"]
    files = [f["path"] for f in last["files"] if "path" in f]
    if len(files) != PHOTOS or last["cancelled"] or not all(os.path.isfile(f) for f in files):
        fail(f"the last export: {json.dumps(last)}")
    if export_rows(seen):
        fail(f"the entry stays after the end: {export_rows(seen)}")

    # A destination that is a folder: that photo fails, the report says so, OK closes it.
    failing = os.path.join(home, "failing")
    os.makedirs(os.path.join(failing, os.path.basename(files[0])))
    started(client, "app.export", {"ids": [1, 2], "dir": failing, "format": "jpeg", "conflict": "overwrite",
                                   "background": True})
    seen = finished(client, "the failing export's end")
    report = seen["export"]["report"]
    if not report or not report.startswith("Exported 1 of 2 photos · 1 failed: "):
        fail(f"the report: {report!r}")
    # The window finds its place in the middle once its height is known.
    frames_until(client, "the report window in place", lambda s: settled(client, "button:exportReportOk"))
    client.ok("ui.clickWidget", {"id": "button:exportReportOk"})
    frames_until(client, "the report closed", lambda s: s["export"]["report"] is None)

    # A cancel from the activity list.
    started(client, "app.export", {"ids": ids, "dir": os.path.join(home, "cancelled"), "format": "tiff",
                                   "background": True})
    rows = export_rows(client.ok("ui.inspect"))
    if not rows:
        fail("the export to cancel ended before it could be cancelled")
    client.ok("engine.execute", {"command": "activity.cancel", "params": {"id": rows[0]["id"]}})
    seen = finished(client, "the cancelled export's end")
    if seen["export"]["last"]["cancelled"] is not True:
        fail(f"the cancelled export: {json.dumps(seen['export']['last'])}")


def pdfs(client, home, photos):
    printed = os.path.join(home, "Trip print.pdf")
    started(client, "app.print", {"path": printed, "ids": [1, 2, 3]})
    seen = finished(client, "the print's end")
    item = seen["export"]["last"]["files"][0]
    if item.get("print") is not True or item["photos"] != 3 or pdf_pages(printed) != item["pages"]:
        fail(f"the print: {item}, {pdf_pages(printed)} pages read")

    sheet = os.path.join(home, "sheet.pdf")
    started(client, "app.contactSheet", {"path": sheet, "ids": [1, 2, 3, 4, 5], "columns": 2, "rows": 2})
    seen = finished(client, "the contact sheet's end")
    item = seen["export"]["last"]["files"][0]
    if item.get("contactSheet") is not True or item["pages"] != 2 or pdf_pages(sheet) != 2:
        fail(f"the contact sheet: {item}")

    before = os.stat(photos[0])
    refused = command(client, "app.print", {"path": photos[0], "ids": [1]})
    if refused["ok"]:
        fail(f"printing over an original: {refused}")
    after = os.stat(photos[0])
    if (after.st_size, after.st_mtime_ns) != (before.st_size, before.st_mtime_ns):
        fail("the original changed")


def slideshow(client, home, log, answer):
    names = {("video", "webm"): "Slideshow.webm", ("video", None): "Slideshow.mp4", ("jpeg", None): "Slideshow",
             ("pdf", None): "Slideshow.pdf"}
    with open(answer, "w"):
        pass  # the stub cancels: only its arguments count here
    for (kind, container), name in names.items():
        open(log, "w").close()
        params = {"format": kind, **({"container": container} if container else {})}
        reply = command(client, "app.slideshowExport", params)
        if not reply["ok"]:
            fail(f"app.slideshowExport {params}: {reply}")
        until_logged = time.monotonic() + 60
        while "---" not in open(log).read():
            if time.monotonic() > until_logged:
                fail(f"zenity never asked for {params}")
            client.ok("ui.inspect")
        lines = open(log).read().splitlines()
        if "--save" not in lines or not any(line.startswith("--filename=") and line.endswith("/" + name)
                                            or line == "--filename=" + name for line in lines):
            fail(f"{params}: zenity was asked {lines}, not to save {name}")
        frames_until(client, "the picker's end", lambda s: not s["fileDialogs"])

    # The answer starts the export; pressing again meanwhile is refused without a picker.
    show = os.path.join(home, "show.pdf")
    with open(answer, "w") as out:
        out.write(show)
    open(log, "w").close()
    command(client, "app.slideshowExport", {"format": "pdf"})
    frames_until(client, "the answer", lambda s: not s["fileDialogs"])
    status = client.ok("engine.execute", {"command": "slideshow.exportStatus"})
    if not status.get("running"):
        fail(f"the slideshow export ended before a second press: {status}")
    again = command(client, "app.slideshowExport", {"format": "pdf"})
    if again["ok"] or again["error"] != "a slideshow export is already running":
        fail(f"a second slideshow export: {again}")
    if open(log).read().count("---") != 1:
        fail("pressing again opened a picker")
    until = time.monotonic() + 120
    while client.ok("engine.execute", {"command": "slideshow.exportStatus"}).get("running"):
        if time.monotonic() > until:
            fail("the slideshow export never ended")
        time.sleep(0.05)
    status = client.ok("engine.execute", {"command": "slideshow.exportStatus"})
    if status.get("path") != show or "result" not in status or not os.path.isfile(show):
        fail(f"the slideshow export: {status}")
    pdf_pages(show)


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("qpdf", "pdfinfo")
    with tempfile.TemporaryDirectory() as home:
        log, answer = os.path.join(home, "zenity.log"), os.path.join(home, "answer")
        stub_zenity(os.path.join(home, "bin"), log, answer)
        env = environment(home)
        env["PATH"] = os.path.join(home, "bin") + os.pathsep + env["PATH"]
        _, library = written_library(home, write_library, PHOTOS, large_photos)
        photos = sorted(os.path.join(home, "photos", f) for f in os.listdir(os.path.join(home, "photos")))
        process, port = start(program, ["--library", library], env)
        client = Client(port)
        photo_exports(client, home, photos)
        pdfs(client, home, photos)
        slideshow(client, home, log, answer)
        client.ok("ui.screenshot", {"path": os.path.join(home, "window.png")})
        quit_app(client, process)
    print("export tasks: ok")


if __name__ == "__main__":
    main()
