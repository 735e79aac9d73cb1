#!/usr/bin/python3
"""The view commands over the control channel on the demo library: the grid, square grid and
loupe they switch to, read back from screenshots with tesseract, and lights out dimming the
content area around the photo with black at alpha 204."""
import os
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, frames_until, need, start, words_in, scaled  # noqa: E402


def run(client, command, params=None):
    request = {"command": command}
    if params is not None:
        request["params"] = params
    return client.ok("engine.execute", request)


def shot(client, scratch, name):
    path = os.path.join(scratch, name + ".png")
    client.ok("ui.screenshot", {"path": path})
    return path


def settled(client, what):
    """Frames until two in a row leave no render running or waiting: the view's thumbnails and
    photo are drawn. A window of grey placeholders (the demo photos still painting on a busy
    machine outlast a screenshot's wait for renders) is read by tesseract in other blocks, which
    dropped the grid's title."""
    idle = {"frames": 0}

    def quiet(seen):
        perf = seen["perf"]
        idle["frames"] = idle["frames"] + 1 if perf["rendersInFlight"] == 0 and perf["renderQueue"] == 0 else 0
        return idle["frames"] >= 2
    frames_until(client, what, quiet, limit=600)


def check_views(client, scratch):
    # The photo grid names its source and its dates; the square grid adds each photo's file
    # type under its name; the loupe shows the photo over the filmstrip, whose cells name
    # their file types too, without the grid's title.
    steps = [("view.photoGrid", "photoGrid", ["All Photos"], ["JPEG"]),
             ("view.gridToggle", "squareGrid", ["All Photos", "JPEG"], []),
             ("view.detail", "detail", ["JPEG"], ["All Photos"]),
             ("view.gridToggle", "photoGrid", ["All Photos"], ["JPEG"])]
    for command, view, present, absent in steps:
        if run(client, command) is not None:
            fail(f"{command} answers something")
        if client.ok("ui.inspect")["ui"]["view"] != view:
            fail(f"{command}: the view is not {view}")
        settled(client, f"{command}: the renders")
        text = words_in(shot(client, scratch, view), scratch)
        for word in present:
            if word not in text:
                fail(f"{command}: tesseract read {text!r}, without {word!r}")
        for word in absent:
            if word in text:
                fail(f"{command}: tesseract read {word!r} in {text!r}")


def check_lights_out(client, scratch):
    run(client, "view.detail")
    # Both shots must show the same loupe: nothing may still be rendering (the filmstrip's
    # thumbnails come at background priority, on a busy machine between the two shots).
    frames_until(client, "the loupe settles", lambda s: s["imageRect"] is not None and s["loupe"]
                 and s["loupe"]["source"] == "render" and s["perf"]["rendersInFlight"] == 0, limit=600)
    inspect = client.ok("ui.inspect")
    bright = Image.open(shot(client, scratch, "lights-on")).convert("RGB")
    if run(client, "view.lightsOut", {"mode": "dim"}) != {"lightsOut": "dim"}:
        fail("view.lightsOut dim")
    dim = Image.open(shot(client, scratch, "lights-dim")).convert("RGB")
    inspect = client.ok("ui.inspect")
    scale = inspect["pixelsPerPoint"]
    left, top, width, height = (v * scale for v in inspect["imageRect"])
    content_top = inspect["canvasRect"][1] * scale
    w, h = dim.size
    outside = inside = bar = 0
    for y in range(0, h, 7):
        for x in range(0, w, 7):
            before, after = bright.getpixel((x, y)), dim.getpixel((x, y))
            in_photo = left + 1 <= x < left + width - 1 and top + 1 <= y < top + height - 1
            near_edge = abs(x - left) < 2 or abs(x - left - width) < 2 or abs(y - top) < 2 or abs(y - top - height) < 2
            if near_edge:
                continue
            if y < content_top - 1:
                bar += 1
                if after != before:
                    fail(f"the top bar at {(x, y)} changed: {before} -> {after}")
            elif in_photo:
                inside += 1
                if max(abs(a - b) for a, b in zip(after, before)) > 2:
                    fail(f"the photo at {(x, y)} changed: {before} -> {after}")
            else:
                outside += 1
                # Black at alpha 204 over a colour c leaves c × 51 / 255.
                expected = tuple(round(c * 51 / 255) for c in before)
                if max(abs(a - e) for a, e in zip(after, expected)) > 1:
                    fail(f"at {(x, y)}: {before} dimmed to {after}, not {expected}")
    if min(outside, inside, bar) < 50:
        fail(f"too few pixels looked at: {outside} outside, {inside} inside, {bar} in the bar")
    run(client, "view.back")
    if Image.open(shot(client, scratch, "lights-back")).convert("RGB").getpixel((5, h - 5)) != bright.getpixel((5, h - 5)):
        fail("Escape did not bring the lights back")


def main():
    program = sys.argv[1]
    need("tesseract", "convert")
    with tempfile.TemporaryDirectory() as home:
        env = environment(home)
        scratch = os.path.join(home, "scratch")
        os.makedirs(scratch)
        process, port = start(program, ["--demo"], env)
        client = Client(port)
        client.ok("ui.resize", {"width": 1600, "height": 1000})
        check_views(client, scratch)
        check_lights_out(client, scratch)
        client.ok("app.quit")
        if process.wait(timeout=scaled(30)) != 0:
            fail("exit status")
    print("ok")


main()
