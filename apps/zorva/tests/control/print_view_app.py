#!/usr/bin/python3
"""The Print dialog's preview in the running program over the control channel, on the demo
library: the paper's rectangle follows the page (letter, A4 landscape, a 60 x 1 inch custom
page), the navigation buttons turn the pages and stop at both ends, a package cell dragged by
(72, 36) points moves by that many inches at the preview's scale, its resize handle never
makes it smaller than a tenth of an inch, a click where two cells overlap selects the front
one, and its context menu deletes it; with snapping to cells a dragged cell that comes within
8 points of a neighbour's edge lands on it. All of it at 1 and 2 pixels per point. Screenshots
of the dialog are kept in the scratch folder to be looked at (ZORVA_KEEP_SHOTS names a folder
to copy them to)."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, listed_widget, quit_app, start, until, widget  # noqa: E402


def execute(client, command, params=None):
    return client.ok("engine.execute", {"command": command, "params": params or {}})


def settle(client, frames=4):
    for _ in range(frames):
        client.ok("ui.inspect")


def paper_follows(client, page, size):
    """The paper's rectangle has the page's proportions; its points per inch."""
    execute(client, "print.set", {"layout": {"page": page}})
    settle(client)
    x, y, w, h = widget(client, "print:page")
    if abs(w / h - size[0] / size[1]) > 0.01 * size[0] / size[1]:
        fail(f"the paper of {page} is {w} x {h} points, not in the proportions of {size}")
    return w / size[0]


def cell_rect(client, cell):
    for c in execute(client, "print.get")["settings"]["layout"]["cells"]:
        if c["id"] == cell:
            return c["rect"]
    return None


def steady(client, name):
    """The widget's rectangle once two frames in a row agree on it (a menu places itself over
    its first frames)."""
    last = {}

    def same():
        now = listed_widget(client, name)
        agreed = now is not None and now == last.get("seen")
        last["seen"] = now
        return now if agreed else None
    return until(same, name)


def shot(client, scratch, kept, name):
    path = os.path.join(scratch, name + ".png")
    client.ok("ui.screenshot", {"path": path})
    if kept:
        shutil.copy(path, kept)


def snaps_to_cells(client, scale):
    """Cell 4 (2 x 2 in at 4, 1) dragged left towards cell 3's right edge at 3 in: within 8
    points it lands on the edge, farther it stays where the pointer left it."""
    execute(client, "print.set", {"guides": {"snap": "cells"}})
    for gap, want in ((5, 3.0), (6, 3.0), (12, 3 + 12 / scale), (30, 3 + 30 / scale)):
        execute(client, "print.cell.move", {"id": 4, "x": 4, "y": 1})
        settle(client)
        client.ok("ui.dragWidget", {"id": "print:cell:4", "fx": 0.5, "fy": 0.5, "dx": -(scale - gap), "dy": 0,
                                    "steps": 12})
        settle(client, 20)
        got = cell_rect(client, 4)
        if abs(got["x"] - want) > 0.02 or abs(got["y"] - 1) > 0.02:
            fail(f"dragged to {gap} points from its neighbour, cell 4 is at {got}, not at x {want:.3f}")
    execute(client, "print.set", {"guides": {"snap": "off"}})


def main():
    for factor in (1, 2):
        run(sys.argv[1], factor)
    print("ok")


def run(program, factor):
    kept = os.environ.get("ZORVA_KEEP_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        scratch = os.path.join(home, "scratch")
        os.makedirs(scratch)
        process, port = start(program, ["--memory"], environment(home))
        client = Client(port)
        client.ok("ui.zoomFactor", {"factor": factor})
        client.ok("ui.resize", {"width": 1400, "height": 1000})
        until(lambda: client.ok("ui.inspect")["window"] == [1400, 1000] or None, f"the window at {factor} px/pt")
        client.ok("command", {"id": "dialog.print"})
        widget(client, "print:page")
        for name in ("print:gridcell:0", "button:printPagePrev", "button:printPageNext", "print:pageLabel"):
            widget(client, name)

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
        settle(client)
        for press, shown, hidden in (("Prev", 1, 3), ("Next", 3, 1), ("Next", 3, 1), ("Prev", 1, 3)):
            client.ok("ui.clickWidget", {"id": "button:printPage" + press})
            settle(client)
            if listed_widget(client, f"print:cell:{shown}") is None or listed_widget(client, f"print:cell:{hidden}"):
                fail(f"after {press}, cell {shown} is not shown or cell {hidden} is")

        # A click where cells 1 and 2 overlap selects the front one, cell 2: its handle shows.
        x1, y1, w1, h1 = widget(client, "print:cell:1")
        x2, y2, _, _ = widget(client, "print:cell:2")
        client.ok("ui.click", {"x": (x2 + x1 + w1) / 2, "y": (y2 + y1 + h1) / 2})
        until(lambda: listed_widget(client, "print:resize:2"), "the front cell is selected")
        if listed_widget(client, "print:resize:1"):
            fail("the cell behind was selected too")
        shot(client, scratch, kept, f"print-package-selected-{factor}x")

        # Dragged by (72, 36) points with snapping off: moved by that many inches at the scale.
        scale = widget(client, "print:page")[2] / 8.5
        before = cell_rect(client, 1)
        client.ok("ui.dragWidget", {"id": "print:cell:1", "fx": 0.2, "fy": 0.2, "dx": 72, "dy": 36, "steps": 12})
        settle(client, 20)
        after = cell_rect(client, 1)
        if abs(after["x"] - before["x"] - 72 / scale) > 0.02 or abs(after["y"] - before["y"] - 36 / scale) > 0.02:
            fail(f"cell 1 went from {before} to {after}, not by {72 / scale:.3f}, {36 / scale:.3f} in")

        # The resize handle pulled far up and left leaves a tenth of an inch.
        until(lambda: listed_widget(client, "print:resize:1"), "the dragged cell is selected")
        client.ok("ui.dragWidget", {"id": "print:resize:1", "dx": -600, "dy": -600, "steps": 12})
        settle(client, 20)
        small = cell_rect(client, 1)
        if abs(small["w"] - 0.1) > 1e-9 or abs(small["h"] - 0.1) > 1e-9:
            fail(f"the handle made cell 1 {small}")

        # The context menu deletes cell 2; its handle goes with it.
        client.ok("ui.clickWidget", {"id": "print:cell:2", "button": "right"})
        steady(client, "menu:printCellDelete")
        shot(client, scratch, kept, f"print-cell-menu-{factor}x")
        client.ok("ui.clickWidget", {"id": "menu:printCellDelete"})
        settle(client)
        if cell_rect(client, 2) is not None:
            fail("Delete Cell left cell 2")
        if listed_widget(client, "print:resize:2"):
            fail("the deleted cell is still selected")

        # Snapping to cells, on the second page beside cell 3.
        client.ok("ui.clickWidget", {"id": "button:printPageNext"})
        execute(client, "print.cell.add", {"width": 2, "height": 2, "x": 4, "y": 1, "page": 1})
        settle(client)
        widget(client, "print:cell:4")
        snaps_to_cells(client, scale)
        client.ok("ui.clickWidget", {"id": "button:printPagePrev"})

        # A contact sheet of the selection, with rulers, crop marks and page texts on dark paper.
        execute(client, "print.set", {"layout": {"style": "contactSheet", "grid": {"columns": 4, "rows": 5}},
                                      "page": {"background": [40, 40, 48], "cropMarks": True, "pageNumbers": True,
                                               "pageInfo": True},
                                      "guides": {"showPageGrid": True, "showDimensions": True}})
        execute(client, "library.selectAll")
        settle(client, 8)
        for i in range(20):
            widget(client, f"print:gridcell:{i}")
        shot(client, scratch, kept, f"print-contact-sheet-{factor}x")
        quit_app(client, process)


main()
