#!/usr/bin/python3
"""Printing to PDF in the running program over the control channel, on the demo library: a
picture package of three cells added by command, saved as a template, and printed. qpdf and
pdfinfo accept the file, and pdftoppm draws the photo in each place "print.get" puts a cell,
on white paper everywhere else. The activity list is empty again afterwards."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, need, quit_app, start  # noqa: E402

PPI = 100
CELLS = [
    {"width": 3, "height": 2},
    {"width": 2, "height": 3, "x": 4.5, "y": 1},
    {"width": 3.5, "height": 2.5, "x": 1, "y": 6, "page": 0},
]


def execute(client, command, params=None):
    return client.ok("engine.execute", {"command": command, "params": params or {}})


def pdf_info(path):
    out = subprocess.run(["pdfinfo", path], check=True, capture_output=True, text=True).stdout
    return dict((k.strip(), v.strip()) for k, v in (line.split(":", 1) for line in out.splitlines() if ":" in line))


def region_stats(image, box):
    """(mean of R, G, B, spread of the luma) over the box of pixels."""
    from PIL import ImageStat
    part = image.crop(box)
    mean = ImageStat.Stat(part).mean
    spread = ImageStat.Stat(part.convert("L")).stddev[0]
    return mean, spread


def check_page(png, cells):
    """Each cell's inside holds a picture; the paper around the cells stays white."""
    from PIL import Image
    image = Image.open(png).convert("RGB")
    if image.size != (850, 1100):
        fail(f"pdftoppm drew a page of {image.size}, not a letter page at {PPI} ppi")
    inset = 3
    boxes = []
    for cell in cells:
        r = cell["rect"]
        box = (round(r["x"] * PPI) + inset, round(r["y"] * PPI) + inset,
               round((r["x"] + r["w"]) * PPI) - inset, round((r["y"] + r["h"]) * PPI) - inset)
        boxes.append(box)
        mean, spread = region_stats(image, box)
        if min(mean) > 235 or spread < 4:
            fail(f"cell {cell['id']} at {r}: no picture drawn there (mean {mean}, spread {spread:.1f})")
    # White paper: every pixel of the page away from the cells.
    pixels = image.load()
    grown = [(b[0] - 2 * inset, b[1] - 2 * inset, b[2] + 2 * inset, b[3] + 2 * inset) for b in boxes]
    for y in range(0, image.size[1], 5):
        for x in range(0, image.size[0], 5):
            if any(g[0] <= x < g[2] and g[1] <= y < g[3] for g in grown):
                continue
            if min(pixels[x, y]) < 250:
                fail(f"the paper at ({x}, {y}) is {pixels[x, y]}, not white")


def main():
    program = sys.argv[1]
    need("qpdf", "pdfinfo", "pdftoppm")
    with tempfile.TemporaryDirectory() as home:
        process, port = start(program, ["--memory"], environment(home))
        client = Client(port)

        execute(client, "print.set", {"layout": {"style": "picturePackage"}, "image": {"zoomToFill": True},
                                      "job": {"ppi": PPI, "color": {"sixteenBit": False}}})
        for n, cell in enumerate(CELLS, start=1):
            added = execute(client, "print.cell.add", cell)
            if added["id"] != n or added["pages"] != 1:
                fail(f"print.cell.add {cell}: {added}")
        listed = execute(client, "print.template.save", {"name": "Three cells"})["templates"]
        if [(t["name"], t["style"], len(t["settings"]["layout"]["cells"])) for t in listed] != \
                [("Three cells", "picturePackage", 3)]:
            fail(f"print.template.save: {listed}")

        state = execute(client, "print.get")
        cells = state["settings"]["layout"]["cells"]
        if len(cells) != 3 or state["overlaps"] or state["pageCount"] != 1:
            fail(f"print.get: {state}")
        for cell, asked in zip(cells, CELLS):
            r = cell["rect"]
            if (r["w"], r["h"]) != (asked["width"], asked["height"]) or \
                    ("x" in asked and (r["x"], r["y"]) != (asked["x"], asked["y"])):
                fail(f"cell {cell} is not where {asked} put it")

        path = os.path.join(home, "prints", "package.pdf")
        active = client.ok("ui.inspect")["active"]
        printed = execute(client, "print.exportPdf", {"path": path, "ids": [active]})
        if printed != {"path": path, "pages": 1, "photos": 1, "bytes": os.path.getsize(path)}:
            fail(f"print.exportPdf: {printed}")
        check = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
        if check.returncode != 0:
            fail(f"qpdf --check: {check.stdout}{check.stderr}")
        info = pdf_info(path)
        if info.get("Pages") != "1" or info.get("Title") != "package" or \
                not info.get("Page size", "").startswith("612 x 792 pts"):
            fail(f"pdfinfo: {info}")
        running = [t for t in execute(client, "activity.list")["tasks"] if t["label"] == "Printing to PDF"]
        if running:
            fail(f"the print's activity row outlived it: {running}")

        page = os.path.join(home, "package-page")
        subprocess.run(["pdftoppm", "-png", "-r", str(PPI), "-singlefile", path, page], check=True)
        check_page(page + ".png", cells)
        quit_app(client, process)
    print("ok")


main()
