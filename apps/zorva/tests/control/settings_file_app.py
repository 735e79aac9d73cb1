#!/usr/bin/python3
"""ui.json under the settings window: a file with bad entries opens with first-start values for
those and the file's for the rest, and the next write keeps the good ones; killed (SIGKILL) at
random moments while the window's choices are clicked, the file always parses and holds a
state the test went through."""
import json
import os
import random
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, listed_widget, quit_app, start, until, written_library  # noqa: E402
from drive import run  # noqa: E402

STARTUP = ["last", "grid", "detail"]
ROUNDS = 3


def frames(client, n=3):
    for _ in range(n):
        client.ok("ui.widgets", {"filter": "dialog:window"})


def click(client, name):
    until(lambda: listed_widget(client, name), f"the widget {name}")
    client.ok("ui.clickWidget", {"id": name})
    frames(client)


def read_prefs(path):
    with open(path) as f:
        return json.load(f)


def pair_of(value):
    settings = value.get("settings", {})
    return settings.get("startupView", "last"), settings.get("askBeforeDelete", True)


def bad_entries(program, write_library):
    with tempfile.TemporaryDirectory() as home:
        env = environment(home)
        env.pop("ZORVA_NO_PREFS", None)
        _, library = written_library(home, write_library, 1)
        os.makedirs(os.path.join(home, "settings"), exist_ok=True)
        prefs = os.path.join(home, "settings", "ui.json")
        with open(prefs, "w") as f:
            json.dump({"autoAdvance": True,
                       "settings": {"favoriteThemes": ["gold"], "previewLimit": -1, "keymap": {"x": 5},
                                    "startupView": "list", "ostrelFile": {"bitDepth": 300},
                                    "askBeforeMove": False, "externalFile": {"format": "psd"}}}, f)
        process, port = start(program, ["--library", library], env)
        client = Client(port)
        notices = client.ok("ui.inspect")["notices"]
        if not notices or not all(key in json.dumps(notices) for key in ("settings.startupView", "settings.keymap")):
            fail(f"the bad entries were not told: {notices}")
        click(client, "button:noticeOk")
        run(client, "app.settings", {"tab": "general"})
        frames(client, 5)
        seen = client.ok("ui.inspect")["ui"]
        settings = seen["settings"]
        wanted = {"startupView": "last", "keymap": {}, "askBeforeMove": False}
        for key, value in wanted.items():
            if settings.get(key) != value:
                fail(f"read with bad entries: {key} is {settings.get(key)!r}, not {value!r}")
        if settings["ostrelFile"].get("bitDepth") != 16 or settings["externalFile"].get("format") != "psd":
            fail(f"the edit files read as {settings['ostrelFile']} and {settings['externalFile']}")
        if not seen.get("autoAdvance"):
            fail("autoAdvance from the file was lost")
        # The window shows them: Last view selected, the move confirmation unticked.
        click(client, "button:settingsStartup-1")
        if client.ok("ui.inspect")["ui"]["settings"].get("startupView") != "grid":
            fail(f"the click on Photo Grid did not choose it: {client.ok('ui.inspect')['ui']['settings']}")
        value = until(lambda: os.path.exists(prefs) and pair_of(read_prefs(prefs))[0] == "grid" and read_prefs(prefs),
                      "the next write", seconds=30)
        kept = value["settings"]
        if kept.get("askBeforeMove") is not False or value.get("autoAdvance") is not True:
            fail(f"the next write lost a good entry: {value}")
        if kept.get("externalFile", {}).get("format") != "psd":
            fail(f"the next write lost externalFile: {kept.get('externalFile')}")
        if kept.get("favoriteThemes") == ["gold"] or kept.get("previewLimit") == -1:
            fail(f"a bad entry was written back: {kept}")
        quit_app(client, process)


def killed_while_editing(program, write_library, rng):
    with tempfile.TemporaryDirectory() as home:
        env = environment(home)
        env.pop("ZORVA_NO_PREFS", None)
        _, library = written_library(home, write_library, 1)
        prefs = os.path.join(home, "settings", "ui.json")
        went_through = {("last", True)}
        for round in range(ROUNDS):
            process, port = start(program, ["--library", library], env)
            client = Client(port)
            run(client, "app.settings", {"tab": "general"})
            frames(client, 5)
            state = client.ok("ui.inspect")["ui"]["settings"]
            now = [state.get("startupView", "last"), state.get("askBeforeDelete", True)]
            went_through.add(tuple(now))
            deadline = time.monotonic() + rng.uniform(1.0, 7.0)
            while time.monotonic() < deadline:
                if rng.random() < 0.5:
                    index = rng.randrange(3)
                    client.ok("ui.clickWidget", {"id": f"button:settingsStartup-{index}"})
                    now[0] = STARTUP[index]
                else:
                    client.ok("ui.clickWidget", {"id": "check:settings.confirmDelete"})
                    now[1] = not now[1]
                frames(client, 2)
                went_through.add(tuple(now))
            os.kill(process.pid, signal.SIGKILL)
            process.wait()
            if os.path.exists(prefs):
                try:
                    value = read_prefs(prefs)
                except ValueError as e:
                    fail(f"round {round}: ui.json does not parse after SIGKILL: {e}")
                if pair_of(value) not in went_through:
                    fail(f"round {round}: ui.json holds {pair_of(value)}, a state never set ({sorted(went_through)})")
            leftovers = [n for n in os.listdir(os.path.dirname(prefs)) if n.startswith("ui.json") and n != "ui.json"]
            if leftovers and round == ROUNDS - 1:
                print(f"note: temporary files left by the kill: {leftovers}")


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    rng = random.Random(int(os.environ.get("ZORVA_TEST_SEED", "64102")))
    bad_entries(program, write_library)
    killed_while_editing(program, write_library, rng)
    print("settings file: ok")


if __name__ == "__main__":
    main()
