#!/usr/bin/python3
"""The photo grid of the running program, driven over the control channel on a private X
server. An empty library opens on the photo grid with the sidebar. On a library of twelve
JPEG photos the cells take a click and a Shift-click (a range), scroll events move the grid,
and once every thumbnail is in, the window's screenshot ("ui.screenshot") equals the
committed reference within ImageMagick's 2 % fuzz.
ZORVA_UPDATE_REFERENCES=1 writes the reference (look at it before committing it)."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, need, quit_app, start, widget, written_library  # noqa: E402

REFERENCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "grid-window.png")


def differing(a, b, fuzz):
    """Pixels of two pictures that differ by more than `fuzz`, as ImageMagick counts them."""
    out = subprocess.run(["compare", "-fuzz", fuzz, "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    if out.returncode > 1:
        fail(f"compare {a} {b}: {out.stderr}")
    return float(out.stderr.split()[0])


def where(a, b, fuzz):
    """The bounds of the pixels that differ, as WxH+X+Y."""
    with tempfile.TemporaryDirectory() as scratch:
        mask = os.path.join(scratch, "mask.png")
        subprocess.run(["compare", "-fuzz", fuzz, "-highlight-color", "white", "-lowlight-color", "black",
                        "-compose", "src", a, b, mask], capture_output=True)
        out = subprocess.run(["convert", mask, "-trim", "-format", "%wx%h%O", "info:"], capture_output=True,
                             text=True)
        return out.stdout.strip() or "?"


def empty_library_opens_on_the_grid(program, env):
    process, port = start(program, ["--memory", "--no-demo"], env)
    client = Client(port)
    state = client.ok("ui.inspect")["ui"]
    if state["view"] != "photoGrid" or state["leftPanel"] is not True:
        fail(f"an empty library opened on {state['view']!r}, sidebar {state['leftPanel']!r}")
    widget(client, "button:emptyImportPhotos")
    quit_app(client, process)


def thumbnails_in(client, count):
    """Waits, as long as renders are running, until the bridge holds a thumbnail per photo."""
    deadline = time.monotonic() + 300
    while time.monotonic() < deadline:
        perf = client.ok("ui.inspect")["perf"]
        if perf["thumbTextures"] >= count and perf["rendersInFlight"] == 0 and perf["renderQueue"] == 0:
            return
        client.ok("ui.widgets")  # one more frame
        time.sleep(0.05)  # back to back, the frames took the processors from the renders
    fail(f"thumbnails still missing: {perf}")


def selected(client, ids, active):
    """Waits a few frames for the selection."""
    for _ in range(40):
        seen = client.ok("ui.inspect")
        if seen["selection"] == ids and seen["active"] == active:
            return
    fail(f"selection {seen['selection']}, active {seen['active']}; not {ids}, active {active}")


def grid_of_twelve(program, write_library, env, home):
    scratch, library = written_library(home, write_library, 12)
    process, port = start(program, ["--library", library], env)
    client = Client(port)
    client.ok("ui.resize", {"width": 1280, "height": 800})
    # The grid has the window's width: the tools panel is hidden.
    client.ok("ui.set", {"view": "photoGrid", "right": "none"})

    # A click selects one photo; a Shift-click adds the range from it in view order (newest
    # first: the library's ids count up). The events land over the next frames.
    widget(client, "thumb:6")
    client.ok("ui.clickWidget", {"id": "thumb:3"})
    selected(client, [3], 3)
    client.ok("ui.clickWidget", {"id": "thumb:6", "shift": True})
    selected(client, [3, 6, 5, 4], 6)

    # Scroll events (measured in points) over the grid move it; back at the top for the picture.
    client.ok("ui.set", {"thumbSize": 480})
    grid = widget(client, "grid:scroll")
    client.ok("ui.move", {"x": grid[0] + 20, "y": grid[1] + 20})
    client.ok("ui.scroll", {"dx": 0, "dy": -300})
    client.ok("ui.widgets")
    moved = client.ok("ui.inspect")["scroll"]["grid"]
    if not moved or moved <= 0:
        fail(f"the grid did not scroll: {moved}")
    client.ok("ui.scroll", {"dx": 0, "dy": 100000})
    client.ok("ui.set", {"thumbSize": 160})
    client.ok("ui.move", {"x": 1275, "y": 795})  # off the cells: nothing hovered
    client.ok("ui.widgets")
    if client.ok("ui.inspect")["scroll"]["grid"] != 0:
        fail("the grid did not scroll back to the top")

    thumbnails_in(client, 12)
    window = os.path.join(scratch, "window.png")
    updating = os.environ.get("ZORVA_UPDATE_REFERENCES") == "1"
    if not updating and not os.path.exists(REFERENCE):
        fail(f"{REFERENCE} is missing (ZORVA_UPDATE_REFERENCES=1 writes it)")
    # A late arrival (a notice, a thumbnail made again) may still change the window for a few
    # frames; what stays wrong after them is a fault.
    for attempt in range(8):
        client.ok("ui.screenshot", {"path": window, "headless": False})
        if updating:
            break
        off = differing(REFERENCE, window, "2%")
        if off == 0:
            break
        state = client.ok("ui.inspect")
        for _ in range(5):
            client.ok("ui.widgets")
        time.sleep(0.2)
    quit_app(client, process)

    if updating:
        shutil.copyfile(window, REFERENCE)
        return
    if off != 0:
        kept = os.path.join(tempfile.gettempdir(), "grid-window.png")
        shutil.copyfile(window, kept)
        fail(f"{off:.0f} pixels differ from {REFERENCE} by more than 2 % within {where(REFERENCE, window, '2%')}, "
             f"after {attempt + 1} screenshots (picture: {kept}; the window's state: perf {state['perf']}, "
             f"view {state['ui']['view']!r}, selection {state['selection']})")


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("convert", "compare")
    with tempfile.TemporaryDirectory() as home:
        env = environment(home)
        empty_library_opens_on_the_grid(program, env)
        grid_of_twelve(program, write_library, env, home)
    print("ok")


main()
