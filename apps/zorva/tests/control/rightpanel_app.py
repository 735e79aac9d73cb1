#!/usr/bin/python3
"""The tools panel's Remove and Red Eye tabs driven over the control channel, on a library of
two JPEGs, the first a smooth sky with three soft dark specks: the tool strip's Remove button
opens the tab in the single-photo view; Find Dust Spots heals the three specks (read back with
"photo.inspect") as one step; the selected spot's Delete and
"edit.undo" take it away and bring it back; a red-eye correction added by command is listed
on the Red Eye tab, and a drag of its Darken slider is one undo step. With ZORVA_TEST_SHOTS
set, the screenshots are kept in that folder. The find's toast is seen in the window suite
(RemoveTabWindow), whose frames keep the script's clock: here the find renders the photo within
its frame, which on a slow machine outlasts the toast's 1.4 s before any screenshot is taken."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import fail, frames_until, listed_widget, quit_app, start_on_library, until  # noqa: E402

SPECKS = [(0.27, 0.35), (0.62, 0.28), (0.46, 0.7)]  # centres, as fractions of the width and height


def sky_photos(folder, count):
    """A 1600 × 1200 sky fading from deep to pale blue with three soft specks 16 % darker at
    their middle (12 pixels in radius), and `count` − 1 plain grey photos."""
    import numpy as np
    from PIL import Image
    w, h = 1600, 1200
    y = (np.arange(h, dtype=np.float64) + 0.5)[:, None] / h
    x = (np.arange(w, dtype=np.float64) + 0.5)[None, :] / w
    t = ((y + 0.05 * x) / 1.05)[:, :, None]
    img = np.array([92.0, 140.0, 198.0]) + (np.array([168.0, 196.0, 226.0]) - np.array([92.0, 140.0, 198.0])) * t
    r = 12.0
    for fx, fy in SPECKS:
        cx, cy = fx * w, fy * h
        yy, xx = np.mgrid[0:h, 0:w]
        d = np.hypot(xx + 0.5 - cx, yy + 0.5 - cy) / r
        s = np.clip((d - 0.5) / 0.5, 0.0, 1.0)
        img *= (1.0 - 0.16 * (1.0 - s * s * (3.0 - 2.0 * s)))[:, :, None]
    paths = [os.path.join(folder, "sky.jpg")]
    Image.fromarray(np.clip(np.rint(img), 0, 255).astype(np.uint8), "RGB").save(paths[0], quality=95)
    for i in range(1, count):
        path = os.path.join(folder, f"grey-{i}.jpg")
        Image.new("RGB", (800, 600), (120, 120, 120)).save(path, quality=95)
        paths.append(path)
    return paths


def develop(client, photo):
    return client.ok("engine.execute", {"command": "photo.inspect", "params": {"id": photo}}).get("develop") or {}


def history(client, photo):
    """The labels of the photo's develop history, oldest first."""
    return client.ok("engine.execute", {"command": "photo.inspect", "params": {"id": photo}})["history"]


def widget(client, name, frames=60):
    return until(lambda: listed_widget(client, name), f"{name} on screen", seconds=frames)


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    shots = os.environ.get("ZORVA_TEST_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        _, _, process, client = start_on_library(program, write_library, home, 2, (1600, 1000),
                                                 make_photos=sky_photos)
        client.ok("engine.execute", {"command": "view.photoGrid"})
        client.ok("engine.execute", {"command": "library.select", "params": {"ids": [1], "active": 1}})
        seen = client.ok("ui.inspect")
        sky = seen["active"]
        if sky is None:
            fail("no active photo after selecting the sky")

        # The strip's Remove button: the tab, in the single-photo view.
        client.ok("ui.clickWidget", {"id": "icon:remove"})
        seen = frames_until(client, "the Remove tab shows", lambda s: s["ui"]["right"] == "remove")
        if seen["ui"]["view"] != "detail":
            fail(f"the Remove tab opened in the {seen['ui']['view']} view, not the single-photo one")
        widget(client, "button:findDust")

        # Find Dust Spots heals the three specks, one undo step.
        steps = len(history(client, sky))
        client.ok("ui.clickWidget", {"id": "button:findDust"})
        spots = until(lambda: develop(client, sky).get("spots"), "the spots are stored")
        if len(spots) != 3 or any(s["mode"] != "heal" for s in spots):
            fail(f"Find Dust Spots stored {spots}, not three heal spots")
        for fx, fy in SPECKS:
            if not any(abs(s["points"][0]["x"] - fx) < 0.01 and abs(s["points"][0]["y"] - fy) < 0.01 for s in spots):
                fail(f"no spot on the speck at {fx}, {fy}: {spots}")
        if history(client, sky)[steps:] != ["Find Dust Spots"]:
            fail(f"Find Dust Spots is not one step: {history(client, sky)}")
        if shots:
            client.ok("ui.screenshot", {"path": os.path.join(shots, "dust.png")})
        frames_until(client, "the count shows", lambda s: True)

        # The selected spot's Delete, then undo.
        client.ok("engine.execute", {"command": "spot.select", "params": {"index": 1}})
        widget(client, "button:spotDelete")
        before = develop(client, sky)["spots"]
        client.ok("ui.clickWidget", {"id": "button:spotDelete"})
        after = until(lambda: (lambda d: d if len(d) == 2 else None)(develop(client, sky).get("spots", [])),
                      "the spot deleted")
        if after != [before[0], before[2]]:
            fail(f"Delete took away another spot: {before} → {after}")
        client.ok("engine.execute", {"command": "edit.undo"})
        if develop(client, sky).get("spots") != before:
            fail("edit.undo did not bring the deleted spot back")

        # A red-eye correction added by command is listed; a drag of Darken is one undo step.
        client.ok("engine.execute", {"command": "redeye.add",
                                     "params": {"center": [0.5, 0.5], "rx": 0.03, "ry": 0.02, "pet": True}})
        client.ok("engine.execute", {"command": "panel.redeye"})
        frames_until(client, "the Red Eye tab shows", lambda s: s["ui"]["right"] == "redEye")
        widget(client, "button:eyeDelete")
        darken = widget(client, "slider:redEye.darken")
        if listed_widget(client, "check:catchlight") is None:
            fail("a pet eye's correction has no catchlight box")
        steps = len(history(client, sky))
        x, y, width, height = darken["rect"]
        client.ok("ui.dragWidget", {"id": "slider:redEye.darken", "fx": 0.5, "toX": x + width * 0.85,
                                    "toY": y + height / 2, "steps": 12})
        eyes = until(lambda: (lambda e: e if e and e[0]["darken"] > 70 else None)(develop(client, sky).get("red_eye")),
                     "the darken drag stored")
        # The step is made when the drag lets go, a frame or more after the last value.
        added = until(lambda: history(client, sky)[steps:], "the drag's step")
        frames_until(client, "frames after the drag", lambda s: True)
        if history(client, sky)[steps:] != ["Darken"]:
            fail(f"the Darken drag is not one step: {added} then {history(client, sky)[steps:]}")
        client.ok("engine.execute", {"command": "edit.undo"})
        if develop(client, sky)["red_eye"][0]["darken"] != 50:
            fail(f"undoing the drag left {develop(client, sky)['red_eye']}")
        if shots:
            client.ok("ui.screenshot", {"path": os.path.join(shots, "redeye.png")})
        quit_app(client, process)
    print("ok")


main()
