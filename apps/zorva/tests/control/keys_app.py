#!/usr/bin/python3
"""The real keyboard on the running program: keys pressed by xdotool through the X server,
as a user's keyboard sends them, on the US layout and after setxkbmap switched it: Ctrl+Z
undoes, Shift+3 rates three stars and moves on, the grave key cycles the flag, Delete and
BackSpace both ask before deleting; on a German layout the key labelled Y compares before and
after and Shift+3 still rates; on a French one the digit row rates only with Shift; on a
Russian one the letters' places keep their shortcuts (the key of G switches to the grid)."""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, need, quit_app, start, until, written_library  # noqa: E402

PHOTOS = 6


def press(window, *keys):
    """Each key (xdotool's names: "ctrl+z", "shift+3", "grave") pressed and let go in the
    program's window, which has the keyboard focus."""
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=30)
    for key in keys:
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True, timeout=30)


def layout(name):
    subprocess.run(["setxkbmap", name], check=True, timeout=30)


def photo(client, id):
    return client.ok("engine.execute", {"command": "photo.inspect", "params": {"id": id}})


def active(client):
    return client.ok("ui.inspect")["active"]


def select(client, id):
    client.ok("engine.execute", {"command": "library.select", "params": {"ids": [id], "active": id}})


def visible_order(client):
    """The photos in the order the view shows them, walked with library.previous and next."""
    select(client, 1)
    while True:
        at = active(client)
        client.ok("engine.execute", {"command": "library.previous"})
        if active(client) == at:
            break
    order = [active(client)]
    while True:
        client.ok("engine.execute", {"command": "library.next"})
        if active(client) == order[-1]:
            return order
        order.append(active(client))


def dialog_open(client):
    return any(w["id"] == "dialog:window" for w in client.ok("ui.widgets", {"filter": "dialog:window"}))


def frames_until(client, what, test, seconds=30):
    """Frames (each request draws one) until `test` holds; the keys arrive between them."""
    return until(lambda: client.ok("ui.inspect") is not None and test(), what, seconds)


def rating_and_advance(client, window, key, id, stars):
    select(client, id)
    press(window, key)
    frames_until(client, f"{key} rating photo {id}", lambda: photo(client, id)["rating"] == stars)
    frames_until(client, f"{key} moving on from photo {id}", lambda: active(client) != id)


def us_keys(client, window, order):
    # Ctrl+Z takes the rating back.
    select(client, order[0])
    client.ok("engine.execute", {"command": "photo.rate", "params": {"rating": 4}})
    press(window, "ctrl+z")
    frames_until(client, "ctrl+z undoing the rating", lambda: photo(client, order[0])["rating"] == 0)
    rating_and_advance(client, window, "shift+3", order[0], 3)
    # The grave key: none → pick → reject → none.
    select(client, order[1])
    seen = [photo(client, order[1])["flag"]]
    for _ in range(3):
        before = len(seen)
        press(window, "grave")
        frames_until(client, "grave cycling the flag", lambda: photo(client, order[1])["flag"] != seen[-1])
        seen.append(photo(client, order[1])["flag"])
        if len(seen) == before:
            fail("the flag did not change")
    if seen != ["none", "pick", "reject", "none"]:
        fail(f"grave cycled the flag through {seen}")
    # Delete and BackSpace: both ask first (askBeforeDelete is on by default).
    for key in ("Delete", "BackSpace"):
        select(client, order[2])
        press(window, key)
        frames_until(client, f"{key} asking before deleting", lambda: dialog_open(client))
        client.ok("ui.dialog.cancel")
        frames_until(client, "the question closing", lambda: not dialog_open(client))
        if photo(client, order[2]).get("deleted"):
            fail(f"{key}: the photo was deleted though the question was cancelled")


def german_keys(client, window, order):
    layout("de")
    select(client, order[3])
    before = client.ok("ui.inspect")["ui"]["beforeAfter"]
    # xdotool presses the key that gives "y" here: the one at the US Z.
    press(window, "y")
    frames_until(client, "the German Y comparing before and after",
                 lambda: client.ok("ui.inspect")["ui"]["beforeAfter"] != before)
    client.ok("ui.set", {"beforeAfter": before})
    rating_and_advance(client, window, "shift+3", order[3], 3)


def french_keys(client, window, order):
    layout("fr")
    # The key of 3 gives '"' unshifted here: no rating; with Shift it gives 3 and rates.
    select(client, order[4])
    press(window, "quotedbl")
    for _ in range(20):
        client.ok("ui.inspect")
    if photo(client, order[4])["rating"] != 0 or active(client) != order[4]:
        fail(f"the French digit row's unshifted key rated: {photo(client, order[4])['rating']}, active {active(client)}")
    rating_and_advance(client, window, "shift+quotedbl", order[4], 3)


def russian_keys(client, window):
    layout("ru")
    before = client.ok("ui.inspect")["ui"]["view"]
    press(window, "Cyrillic_pe")
    frames_until(client, "the Russian layout's key of G switching the grid",
                 lambda: client.ok("ui.inspect")["ui"]["view"] != before)


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("xdotool", "setxkbmap")
    with tempfile.TemporaryDirectory() as home:
        env = environment(home)
        _, library = written_library(home, write_library, PHOTOS)
        layout("us")
        process, port = start(program, ["--library", library], env)
        client = Client(port)
        client.ok("ui.set", {"view": "detail"})
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "Kelvara Zorva"],
                               capture_output=True, text=True, timeout=60).stdout.split()
        if not found:
            fail("no window of the program")
        window = found[0]
        for _ in range(5):
            client.ok("ui.inspect")
        order = visible_order(client)
        if len(order) != PHOTOS:
            fail(f"the view walks through {order}")
        us_keys(client, window, order)
        german_keys(client, window, order)
        french_keys(client, window, order)
        russian_keys(client, window)
        shots = os.environ.get("ZORVA_KEEP_SHOT")
        if shots:
            client.ok("ui.screenshot", {"path": shots + "-keys.png"})
        layout("us")
        quit_app(client, process)
    print("keys: ok")


if __name__ == "__main__":
    main()
