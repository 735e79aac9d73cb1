#!/usr/bin/python3
"""The Contact Sheet PDF and Export Slideshow dialogs driven by their controls: 25 photos
selected on a 4 × 5 grid, and "Choose PDF…" with a stub zenity answering a path makes a PDF
that qpdf checks and pdfinfo counts 2 pages in; Cancel writes nothing. The slideshow form
switched to Video shows its size, frame rate and container rows (screenshots kept of both).
A show of 3 photos at 2 s with its intro reads "3 photos in view · 4 slides · 0:08" and, as
Video at 720p and 24 fps with a stub path, writes an MP4 that ffprobe reads as AV1 at
1280 × 720 lasting about 8 s."""
import functools
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import (Client, dialog_rect, environment, fail, kept_screenshot, listed_widget, need, quit_app,  # noqa: E402
                   start, until, widget, words_in, written_library)
from drive import run as engine_run  # noqa: E402
from export_dialog_app import click, settle  # noqa: E402
from export_tasks_app import pdf_pages, stub_zenity  # noqa: E402


def video_stream(path):
    """ffprobe's codec, width, height and the file's duration in seconds."""
    out = subprocess.run(["ffprobe", "-v", "error", "-print_format", "json", "-show_streams", "-show_format", path],
                         check=True, capture_output=True, text=True).stdout
    read = json.loads(out)
    videos = [s for s in read["streams"] if s.get("codec_type") == "video"]
    if len(videos) != 1:
        fail(f"{path}: {len(videos)} video streams: {out}")
    v = videos[0]
    return v.get("codec_name"), v.get("width"), v.get("height"), float(read["format"]["duration"])


def answered(answer, path):
    """The stub zenity's next answer."""
    with open(answer, "w") as out:
        out.write(path)
    return path


def open_dialog(run, client, command):
    run(command)
    widget(client, "dialog:window")
    settle(client)


def slideshow_video(program, write_library, home, env, answer, keep):
    """Three photos at 2 s each with the intro on, exported as Video at 720p and 24 fps."""
    scratch, library = written_library(os.path.join(home, "three"), write_library, 3)
    process, port = start(program, ["--library", library], env)
    client = Client(port)
    client.ok("ui.resize", {"width": 1600, "height": 1000})
    run = functools.partial(engine_run, client)
    run("slideshow.playback", {"slideDuration": 2})
    run("slideshow.titles", {"intro": {"enabled": True}})
    video = answered(answer, os.path.join(home, "show.mp4"))
    open_dialog(run, client, "dialog.slideshowExport")
    click(client, "button:slideshowExportFormat-2", then=lambda ids: "button:slideshowExportFps-0" in ids)
    click(client, "button:slideshowExportSize-0")
    click(client, "button:slideshowExportFps-0")
    click(client, "button:slideshowExportContainer-0")
    # The summary line as tesseract reads it (the separators aside).
    shot = kept_screenshot(client, scratch, keep, "slideshow-export-video")
    words = " ".join(words_in(shot, scratch, dialog_rect(client)).split())
    if not all(part in words for part in ("3 photos in view", "4 slides", "0:08")):
        fail(f"the summary line reads {words!r}")
    click(client, "button:dialogOk", closes=True)
    until(lambda: not listed_widget(client, "dialog:window"), "the dialog closed")
    until(lambda: os.path.exists(video) and not run("slideshow.exportStatus").get("running"), "the MP4")
    codec, width, height, seconds = video_stream(video)
    if (codec, width, height) != ("av1", 1280, 720) or abs(seconds - 8) > 0.25:
        fail(f"{video}: {codec} {width} × {height}, {seconds} s; wanted av1 1280 × 720, 8 s")
    quit_app(client, process)


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("qpdf", "pdfinfo", "ffprobe", "tesseract", "convert")
    keep = os.environ.get("ZORVA_KEEP_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        log, answer = os.path.join(home, "zenity.log"), os.path.join(home, "answer")
        stub_zenity(os.path.join(home, "bin"), log, answer)
        env = environment(home)
        env["PATH"] = os.path.join(home, "bin") + os.pathsep + env["PATH"]
        scratch, library = written_library(home, write_library, 25)
        process, port = start(program, ["--library", library], env)
        client = Client(port)
        client.ok("ui.resize", {"width": 1600, "height": 1000})
        run = functools.partial(engine_run, client)
        run("library.selectAll")

        sheet = answered(answer, os.path.join(home, "sheet.pdf"))
        open_dialog(run, client, "dialog.contactSheet")
        # From 3 × 4 to 4 × 5.
        click(client, "button:contactSheetColumnsMore")
        click(client, "button:contactSheetRowsMore")
        kept_screenshot(client, scratch, keep, "contact-sheet")
        before = client.ok("ui.inspect")["export"]
        click(client, "button:dialogCancel", closes=True)
        # Frames after the dialog closed: a contact sheet it started would be running or
        # written by now.
        until(lambda: not listed_widget(client, "dialog:window"), "the cancelled dialog closed")
        for _ in range(4):
            client.ok("ui.widgets")
        export = client.ok("ui.inspect")["export"]
        if export["running"] is not None or export["last"] != before["last"]:
            fail(f"Cancel started the contact sheet: {export}")
        if os.path.exists(sheet):
            fail("Cancel wrote the contact sheet")
        open_dialog(run, client, "dialog.contactSheet")
        click(client, "button:contactSheetColumnsMore")
        click(client, "button:contactSheetRowsMore")
        click(client, "button:dialogOk", closes=True)
        until(lambda: os.path.exists(sheet) and pdf_pages(sheet) == 2, "a contact sheet of 2 pages")

        open_dialog(run, client, "dialog.slideshowExport")
        click(client, "button:slideshowExportFormat-0")
        click(client, "check:slideshowExportFullScreen")
        click(client, "button:slideshowExportFormat-2")
        click(client, "button:slideshowExportSize-0")
        click(client, "button:slideshowExportFps-0")
        kept_screenshot(client, scratch, keep, "slideshow-export")
        widget(client, "button:slideshowExportContainer-1")
        click(client, "button:slideshowExportFormat-0")
        click(client, "button:dialogCancel", closes=True)
        quit_app(client, process)
        slideshow_video(program, write_library, home, env, answer, keep)
    print("ok")


if __name__ == "__main__":
    main()
