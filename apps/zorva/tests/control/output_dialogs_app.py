#!/usr/bin/python3
"""The Contact Sheet PDF and Export Slideshow dialogs driven by their controls: 25 photos
selected on a 4 × 5 grid, and "Choose PDF…" with a stub zenity answering a path makes a PDF
that qpdf checks and pdfinfo counts 2 pages in; Cancel writes nothing. The slideshow form
switched to Video shows its size, frame rate and container rows (screenshots kept of both)."""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import (Client, environment, fail, kept_screenshot, need, quit_app, start, until, widget,  # noqa: E402
                   written_library)
from export_dialog_app import click, settle  # noqa: E402
from export_tasks_app import pdf_pages, stub_zenity  # noqa: E402


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("qpdf", "pdfinfo")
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
        run = lambda command, params=None: client.ok("engine.execute", {"command": command, "params": params or {}})  # noqa: E731
        run("library.selectAll")

        sheet = os.path.join(home, "sheet.pdf")
        with open(answer, "w") as out:
            out.write(sheet)
        run("dialog.contactSheet")
        widget(client, "dialog:window")
        settle(client)
        # From 3 × 4 to 4 × 5.
        click(client, "button:contactSheetColumnsMore")
        click(client, "button:contactSheetRowsMore")
        kept_screenshot(client, scratch, keep, "contact-sheet")
        click(client, "button:dialogCancel", closes=True)
        time.sleep(1)
        if os.path.exists(sheet):
            fail("Cancel wrote the contact sheet")
        run("dialog.contactSheet")
        widget(client, "dialog:window")
        settle(client)
        click(client, "button:contactSheetColumnsMore")
        click(client, "button:contactSheetRowsMore")
        click(client, "button:dialogOk", closes=True)
        until(lambda: os.path.exists(sheet) and pdf_pages(sheet) == 2, "a contact sheet of 2 pages")

        run("dialog.slideshowExport")
        widget(client, "dialog:window")
        settle(client)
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
    print("ok")


if __name__ == "__main__":
    main()
