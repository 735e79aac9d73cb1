#!/usr/bin/python3
"""The Print dialog's preview in the running program over the control channel, on a library
the test writes of six photos of known sizes, one of them a portrait: the paper's rectangle
follows the page (letter, A4 landscape, a 60 x 1 inch custom page), the navigation buttons
turn the pages and stop at both ends, a package cell dragged by (72, 36) points moves by that
many inches at the preview's scale, its resize handle never makes it smaller than a tenth of
an inch, a click where two cells overlap selects the front one, and its context menu deletes
it; with snapping to cells a dragged cell that comes within 8 points of a neighbour's edge
lands on it; the portrait photo turned to fit a landscape page shows its arrow pointing right;
a contact sheet holds the six photos. All of it at 1 and 2 pixels per point. Each step waits
for the state it asked for, never for a number of frames. Screenshots of the dialog are kept
in the scratch folder to be looked at (ZORVA_KEEP_SHOTS names a folder to copy them to)."""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, listed_widget, quit_app, start, until, written_library  # noqa: E402

# The photos' sizes in pixels, in the order of their ids; the last one is the portrait.
PHOTO_SIZES = [(900, 600), (800, 600), (1000, 500), (600, 600), (900, 600), (600, 900)]
PORTRAIT = len(PHOTO_SIZES)
WHITE = (250, 250, 250)


def known_photos(folder, count):
    """JPEGs of PHOTO_SIZES in flat colours, each with a white arrow pointing up its middle
    (its head from 10 % to 35 % of the height, its shaft down to 75 %); their paths."""
    from PIL import Image, ImageDraw
    paths = []
    for i, (w, h) in enumerate(PHOTO_SIZES[:count]):
        picture = Image.new("RGB", (w, h), (60 + 30 * i, 150 - 15 * i, 200 - 25 * i))
        draw = ImageDraw.Draw(picture)
        draw.polygon([(w / 2, 0.1 * h), (w * 0.8, 0.35 * h), (w * 0.2, 0.35 * h)], fill=WHITE)
        draw.rectangle([w * 0.44, 0.35 * h, w * 0.56, 0.75 * h], fill=WHITE)
        path = os.path.join(folder, f"photo-{i + 1}.jpg")
        picture.save(path, quality=92)
        paths.append(path)
    return paths


def execute(client, command, params=None):
    return client.ok("engine.execute", {"command": command, "params": params or {}})


def settled(what, look, seconds=60):
    """`look` until two looks in a row give the same value and `look` is not None: what was
    asked for has happened and nothing still changes it."""
    last = {}

    def same():
        now = look()
        agreed = now is not None and now == last.get("seen", object())
        last["seen"] = now
        return (now,) if agreed else None
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = same()
        if found:
            return found[0]
        time.sleep(0.02)
    fail(f"{what} did not settle (last seen {last.get('seen')})")


def rect_of(client, name):
    found = listed_widget(client, name)
    return found["rect"] if found else None


def steady(client, name):
    """The widget's rectangle once two frames in a row agree on it (the dialog and a menu
    place themselves over their first frames)."""
    return settled(name, lambda: rect_of(client, name))


def cell_rect(client, cell):
    for c in execute(client, "print.get")["settings"]["layout"]["cells"]:
        if c["id"] == cell:
            return c["rect"]
    return None


def near(got, want, tolerance=0.02):
    return got is not None and all(abs(got[k] - v) <= tolerance for k, v in want.items())


def settled_cell(client, cell, what, want, tolerance=0.02, seconds=60):
    """Cell `cell`'s rectangle once it matches `want` (some of its keys) within `tolerance`
    inches and stays put: a drag's events land one a frame."""
    deadline = time.monotonic() + seconds
    got = cell_rect(client, cell)
    while not near(got, want, tolerance):
        if time.monotonic() > deadline:
            fail(f"{what}: cell {cell} is at {got}, not at {want}")
        time.sleep(0.02)
        got = cell_rect(client, cell)
    got = settled(what, lambda: cell_rect(client, cell))
    if not near(got, want, tolerance):
        fail(f"{what}: cell {cell} went on to {got}, away from {want}")
    return got


def click_until(client, params, what, check, tries=5):
    """Clicks (ui.clickWidget with `params`) until `check` gives something true. A click whose
    release comes more than 0.8 s after its press is a long press, not a click: a frame that
    long (a loaded machine) loses it, so a click that shows nothing over the frames its events
    and their effect take is made again."""
    for _ in range(tries):
        client.ok("ui.clickWidget", params)
        for _ in range(12):
            value = check()
            if value:
                return value
    fail(f"{what}: not so after {tries} clicks")


def shot(client, scratch, kept, name):
    """A screenshot once the thumbnails the preview asked for are in place."""
    until(lambda: client.ok("ui.inspect")["perf"]["rendersInFlight"] == 0, "the thumbnails", 120)
    path = os.path.join(scratch, name + ".png")
    client.ok("ui.screenshot", {"path": path})
    if kept:
        shutil.copy(path, kept)
    return path


def paper_follows(client, page, size):
    """The paper's rectangle takes the page's proportions; its points per inch."""
    execute(client, "print.set", {"layout": {"page": page}})

    def proportioned():
        r = rect_of(client, "print:page")
        return r if r and abs(r[2] / r[3] - size[0] / size[1]) <= 0.01 * size[0] / size[1] else None
    until(proportioned, f"the paper of {page} in the proportions of {size}")
    return steady(client, "print:page")[2] / size[0]


def snaps_to_cells(client, scale):
    """Cell 4 (2 x 2 in at 4, 1) dragged left towards cell 3's right edge at 3 in: within 8
    points it lands on the edge, farther it stays where the pointer left it."""
    execute(client, "print.set", {"guides": {"snap": "cells"}})
    for gap, want in ((5, 3.0), (6, 3.0), (12, 3 + 12 / scale), (30, 3 + 30 / scale)):
        execute(client, "print.cell.move", {"id": 4, "x": 4, "y": 1})
        # The drag starts from where the cell is drawn now.
        start_x = 4 * scale + rect_of(client, "print:page")[0]
        until(lambda: abs((rect_of(client, "print:cell:4") or [0])[0] - start_x) < 0.5, "cell 4 drawn back at 4 in")
        client.ok("ui.dragWidget", {"id": "print:cell:4", "fx": 0.5, "fy": 0.5, "dx": -(scale - gap), "dy": 0,
                                    "steps": 12})
        settled_cell(client, 4, f"cell 4 dragged to {gap} points from its neighbour", {"x": want, "y": 1})
    execute(client, "print.set", {"guides": {"snap": "off"}})


def arrow_points_right(path, cell, factor):
    """In the screenshot, the portrait photo turned a quarter clockwise into the landscape
    cell (points): its arrow's head on the right, nothing white at the top or the left."""
    from PIL import Image
    x, y, w, h = cell
    pw, ph = PHOTO_SIZES[PORTRAIT - 1][1], PHOTO_SIZES[PORTRAIT - 1][0]
    s = min(w / pw, h / ph)
    left, top, width, height = x + (w - pw * s) / 2, y + (h - ph * s) / 2, pw * s, ph * s
    with Image.open(path) as picture:
        rgb = picture.convert("RGB")

        def white(fx, fy):
            p = rgb.getpixel((int((left + width * fx) * factor), int((top + height * fy) * factor)))
            return min(p) > 225
        looks = {(0.8, 0.5): True, (0.6, 0.5): True, (0.5, 0.2): False, (0.2, 0.5): False, (0.5, 0.8): False}
        wrong = {at: not want for at, want in looks.items() if white(*at) != want}
    if wrong:
        fail(f"the turned portrait photo in {path}: white where it should not be or not where it should "
             f"(fractions of the picture: {wrong})")


def run(program, write_library, factor):
    kept = os.environ.get("ZORVA_KEEP_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        scratch, library = written_library(home, write_library, len(PHOTO_SIZES), known_photos)
        process, port = start(program, ["--library", library], environment(home))
        client = Client(port)
        client.ok("ui.zoomFactor", {"factor": factor})
        client.ok("ui.resize", {"width": 1400, "height": 1000})
        until(lambda: client.ok("ui.inspect")["window"] == [1400, 1000], f"the window at {factor} px/pt")
        execute(client, "library.selectAll")
        client.ok("command", {"id": "dialog.print"})
        for name in ("print:page", "print:gridcell:0", "button:printPagePrev", "button:printPageNext",
                     "print:pageLabel"):
            until(lambda: rect_of(client, name), name, 120)

        # The paper follows the page setup.
        paper_follows(client, {"paper": "a4", "orientation": "landscape"}, (297 / 25.4, 210 / 25.4))
        paper_follows(client, {"paper": "custom", "customWidth": 60, "customHeight": 1, "orientation": "portrait"},
                      (60, 1))
        execute(client, "print.set", {"layout": {"page": {"paper": "letter", "orientation": "portrait"}},
                                      "guides": {"snap": "off"}})
        paper_follows(client, {"paper": "letter"}, (8.5, 11))
        shot(client, scratch, kept, f"print-single-{factor}x")

        # A picture package on two pages: the buttons turn them and stop at both ends.
        execute(client, "print.set", {"layout": {"style": "picturePackage"}})
        execute(client, "print.cell.add", {"width": 3, "height": 2, "x": 1, "y": 1})
        execute(client, "print.cell.add", {"width": 3, "height": 2, "x": 2.5, "y": 2})
        execute(client, "print.layout.newPage")
        execute(client, "print.cell.add", {"width": 2, "height": 2, "x": 1, "y": 1, "page": 1})
        until(lambda: rect_of(client, "print:cell:2"), "the package's cells")
        # Points per inch in the package styles, whose strip under the canvas is taller.
        scale = steady(client, "print:page")[2] / 8.5
        for press, shown, hidden in (("Prev", 1, 3), ("Next", 3, 1), ("Next", 3, 1), ("Prev", 1, 3)):
            click_until(client, {"id": "button:printPage" + press}, f"after {press}, cell {shown} shown, {hidden} not",
                        lambda: rect_of(client, f"print:cell:{shown}") and not rect_of(client, f"print:cell:{hidden}"))

        # A click where cells 1 and 2 overlap selects the front one, cell 2: its handle shows.
        x1, y1, w1, h1 = steady(client, "print:cell:1")
        x2, y2, _, _ = rect_of(client, "print:cell:2")
        overlap = {"x": (x2 + x1 + w1) / 2, "y": (y2 + y1 + h1) / 2}
        for _ in range(5):
            client.ok("ui.click", overlap)
            if any(rect_of(client, "print:resize:2") for _ in range(12)):
                break
        else:
            fail("a click where the cells overlap selected no cell")
        if rect_of(client, "print:resize:1"):
            fail("the cell behind was selected too")
        shot(client, scratch, kept, f"print-package-selected-{factor}x")

        # Dragged by (72, 36) points with snapping off: moved by that many inches at the scale.
        before = cell_rect(client, 1)
        client.ok("ui.dragWidget", {"id": "print:cell:1", "fx": 0.2, "fy": 0.2, "dx": 72, "dy": 36, "steps": 12})
        settled_cell(client, 1, "cell 1 dragged by (72, 36) points",
                     {"x": before["x"] + 72 / scale, "y": before["y"] + 36 / scale})

        # The resize handle pulled far up and left leaves a tenth of an inch.
        until(lambda: rect_of(client, "print:resize:1"), "the dragged cell selected")
        client.ok("ui.dragWidget", {"id": "print:resize:1", "dx": -600, "dy": -600, "steps": 12})
        settled_cell(client, 1, "cell 1's handle pulled up and left", {"w": 0.1, "h": 0.1}, 1e-9)

        # The context menu deletes cell 2; its handle goes with it.
        click_until(client, {"id": "print:cell:2", "button": "right"}, "the cell's menu",
                    lambda: rect_of(client, "menu:printCellDelete"))
        steady(client, "menu:printCellDelete")
        shot(client, scratch, kept, f"print-cell-menu-{factor}x")
        click_until(client, {"id": "menu:printCellDelete"}, "Delete Cell", lambda: cell_rect(client, 2) is None)
        until(lambda: not rect_of(client, "print:resize:2"), "the deleted cell's handle gone")

        # Snapping to cells, on the second page beside cell 3.
        click_until(client, {"id": "button:printPageNext"}, "the second page", lambda: rect_of(client, "print:cell:3"))
        execute(client, "print.cell.add", {"width": 2, "height": 2, "x": 4, "y": 1, "page": 1})
        until(lambda: rect_of(client, "print:cell:4"), "cell 4")
        snaps_to_cells(client, scale)
        click_until(client, {"id": "button:printPagePrev"}, "the first page", lambda: rect_of(client, "print:cell:1"))

        # The portrait photo alone, turned to fit a landscape page.
        execute(client, "library.select", {"ids": [PORTRAIT], "active": PORTRAIT})
        execute(client, "print.set", {"layout": {"style": "singleImage",
                                                 "page": {"paper": "letter", "orientation": "landscape"}},
                                      "image": {"rotateToFit": True, "zoomToFill": False}})

        def landscape():
            r = rect_of(client, "print:page")
            return r and r[2] > r[3]
        until(landscape, "the landscape page")
        cell = steady(client, "print:gridcell:0")
        arrow_points_right(shot(client, scratch, kept, f"print-turned-{factor}x"), cell, factor)

        # A contact sheet of the six photos, with rulers, crop marks and page texts on dark paper.
        execute(client, "library.selectAll")
        execute(client, "print.set", {"layout": {"style": "contactSheet", "grid": {"columns": 4, "rows": 5},
                                                 "page": {"orientation": "portrait"}},
                                      "image": {"rotateToFit": False},
                                      "page": {"background": [40, 40, 48], "cropMarks": True, "pageNumbers": True,
                                               "pageInfo": True},
                                      "guides": {"showPageGrid": True, "showDimensions": True}})
        until(lambda: rect_of(client, f"print:gridcell:{len(PHOTO_SIZES) - 1}"), "a cell for each photo")
        if rect_of(client, f"print:gridcell:{len(PHOTO_SIZES)}"):
            fail("the contact sheet has a cell beyond its photos")
        shot(client, scratch, kept, f"print-contact-sheet-{factor}x")
        quit_app(client, process)


def main():
    for factor in (1, 2):
        run(sys.argv[1], sys.argv[2], factor)
    print("ok")


main()
