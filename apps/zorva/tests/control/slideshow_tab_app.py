#!/usr/bin/python3
"""The Slideshow tab whole in the running program, on a library of two photos the catalog
wrote: "view.slideshowOptions" opens it with the settings column on the left and the slide
preview on the right; the preview of the selected photo, overlays off, is the slide the JPEG
export writes (the exported file scaled down with Pillow differs from the screen's preview by
at most 3 levels on average); three template files chosen in a stub zenity are imported in
order (two appear in the list, the third's refusal is the status left);
playback set in the tab lands in the library's prefs.json, which stays readable, and a restart
shows it; "Export Video…" opens the Export Slideshow dialog.
With ZORVA_TEST_SHOTS set, the screenshots are kept in that folder."""
import json
import os
import sys
import tempfile
import time

from PIL import Image, ImageChops, ImageStat

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import (Client, StubZenity, dialog_rect, ended_on_exit, environment, fail, kept_screenshot,  # noqa: E402
                   listed_widget, quit_app, scrolled_into_dialog, start, until, written_library)
from drive import run, ui_command, dialog_frames as frames  # noqa: E402

WIDTH, HEIGHT = 1400, 1000


class Shots:
    def __init__(self, scratch, keep):
        self.scratch, self.keep = scratch, keep
        if keep:
            os.makedirs(keep, exist_ok=True)

    def take(self, client, name):
        return kept_screenshot(client, self.scratch, self.keep, name)


def shown(client, name):
    # The wheel over the settings column, left of the preview.
    return scrolled_into_dialog(client, name, 200)


def click(client, name):
    shown(client, name)
    client.ok("ui.clickWidget", {"id": name})
    frames(client, 3)


def opened(client):
    ui_command(client, "view.slideshowOptions")
    until(lambda: listed_widget(client, "slideshow:preview"), "the slide preview")
    until(lambda: listed_widget(client, "template:builtin:plain-black"), "the built-in templates")
    dialog_rect(client)


def columns(client, shots):
    preview = listed_widget(client, "slideshow:preview")["rect"]
    slider = listed_widget(client, "slider:slideshowSlide")["rect"]
    rows = [listed_widget(client, f"template:builtin:{t}")["rect"] for t in ("plain-black", "gallery-wall")]
    if preview[2] != 300 or not preview[0] >= slider[0] + slider[2]:
        fail(f"the preview {preview} is not a 300-point column right of the settings ({slider})")
    if rows[0][3] != 22 or rows[1][1] <= rows[0][1]:
        fail(f"the template rows: {rows}")
    shots.take(client, "slideshow-tab")


def preview_is_the_export(client, shots, scratch, home):
    run(client, "slideshow.layout", {"aspect": "16:9", "marginLeft": 0.08, "showGuides": False})
    active = client.ok("ui.inspect")["active"]
    folder = os.path.join(home, "exported")
    ui_command(client, "app.slideshowExport", {"format": "jpeg", "path": folder, "size": 1920, "quality": 100,
                                               "ids": [active]})
    until(lambda: not run(client, "slideshow.exportStatus").get("running"), "the JPEG export's end")
    names = sorted(n for n in os.listdir(folder) if n.endswith(".jpg"))
    if len(names) != 1:
        fail(f"the export wrote {names}")
    exported = Image.open(os.path.join(folder, names[0])).convert("RGB")
    last = [None]

    def matches():
        rect = listed_widget(client, "slideshow:preview")["rect"]
        x, y, w, h = (round(v) for v in rect)
        shot = Image.open(shots.take(client, "slideshow-preview")).convert("RGB")
        # The picture's edge pixels are shared with the outline's neighbourhood: two in.
        box = (x + 2, y + 2, x + w - 2, y + h - 2)
        seen = shot.crop(box)
        scaled = exported.resize((w, h), Image.LANCZOS).crop((2, 2, w - 2, h - 2))
        mean = sum(ImageStat.Stat(ImageChops.difference(seen, scaled)).mean) / 3
        last[0] = mean
        return mean <= 3
    deadline = time.monotonic() + 60
    while not matches():
        if time.monotonic() > deadline:
            fail(f"the preview differs from the exported slide by {last[0]} levels on average")
        time.sleep(0.2)
    print(f"preview against the export: {last[0]:.2f} levels on average")


def imported(client, zenity, home):
    outside = os.path.join(home, "templates-to-import")
    os.makedirs(outside)
    look = run(client, "slideshow.templates.apply", {"id": "builtin:gallery-wall"})["settings"]
    look["playback"].pop("preparePreviews", None)  # not a template's
    paths = []
    for name in ("North Light", "South Light"):
        path = os.path.join(outside, name.split()[0].lower() + ".json")
        with open(path, "w") as f:
            json.dump({"format": "zorva.slideshowTemplate", "version": 1, "name": name, **look}, f)
        paths.append(path)
    broken = os.path.join(outside, "broken.json")
    with open(broken, "w") as f:
        f.write("{ not json")
    zenity.answers(*paths, broken)
    click(client, "button:slideshowTemplateImport")
    for stem in ("North Light", "South Light"):
        until(lambda: listed_widget(client, f"template:user:{stem}"), f"the imported {stem}")
    # The three files went in order: the refusal of the last is what the program keeps.
    status = client.ok("ui.inspect")["status"]
    if "broken.json" not in status or "not a slideshow template" not in status:
        fail(f"the status after importing three files: {status!r}")


def playback(client, library, shots):
    click(client, "check:settings.slideshowRandom")
    click(client, "button:settingsSlideshowFade-1")
    fade_before = run(client, "slideshow.playback")["fadeDuration"]
    rect = shown(client, "slider:slideshowFade")["rect"]
    client.ok("ui.dragWidget", {"id": "slider:slideshowFade", "fx": 0.05, "dx": rect[2] * 0.5, "steps": 20})
    frames(client, 30)
    set = run(client, "slideshow.playback")
    if not (set["randomOrder"] and set["fadeColor"] == "#000000" and set["fadeDuration"] != fade_before):
        fail(f"the tab's playback did not reach the library: {set}")
    with open(os.path.join(library, "prefs.json")) as f:
        stored = json.load(f)
    kept = stored.get("slideshow", {})
    if kept.get("randomOrder") is not True or kept.get("fadeColor") not in ("#000000", [0, 0, 0]) \
            or abs(kept.get("fadeDuration", 0) - set["fadeDuration"]) > 1e-9:
        fail(f"prefs.json holds no new playback: {kept}")
    shots.take(client, "slideshow-playback")
    return set


def export_dialog(client, shots):
    click(client, "button:slideshowExportVideo")
    until(lambda: listed_widget(client, "button:slideshowExportFormat-2"), "the Export Slideshow dialog")
    if listed_widget(client, "slideshow:preview"):
        fail("the settings window is still open under the Export Slideshow dialog")
    shots.take(client, "slideshow-export-dialog")
    client.ok("ui.key", {"key": "Escape"})
    frames(client, 3)


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as home:
        zenity = StubZenity(home)
        env = environment(home)
        env["PATH"] = zenity.folder + os.pathsep + env.get("PATH", "")
        scratch, library = written_library(home, write_library, 2)
        shots = Shots(scratch, os.environ.get("ZORVA_TEST_SHOTS"))
        process, port = start(program, ["--library", library], env)
        with ended_on_exit(process):
            client = Client(port)
            client.ok("ui.resize", {"width": WIDTH, "height": HEIGHT})
            until(lambda: client.ok("ui.inspect")["window"] == [WIDTH, HEIGHT], "the window's new size")
            opened(client)
            columns(client, shots)
            preview_is_the_export(client, shots, scratch, home)
            imported(client, zenity, home)
            set = playback(client, library, shots)
            export_dialog(client, shots)
            quit_app(client, process)
        process, port = start(program, ["--library", library], env)
        with ended_on_exit(process):
            client = Client(port)
            client.ok("ui.resize", {"width": WIDTH, "height": HEIGHT})
            again = run(client, "slideshow.playback")
            if again != set:
                fail(f"after a restart the playback is {again}, not {set}")
            opened(client)
            shots.take(client, "slideshow-restarted")
            quit_app(client, process)
    print("ok")


if __name__ == "__main__":
    main()
