#!/usr/bin/python3
"""The program among the desktop's programs, on a library the catalog wrote: a file given on
the command line that cannot be imported is said on screen at start; "Show in File Manager"
and "Open in default editor" start xdg-open with the right argument vector (a stub on PATH
records it, one argument a line, so a blank or a quote in a path shows); and a zenity file
picker that stays open never stops the frames (a stub zenity waits until the test lets it
answer)."""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, quit_app, start, until, write_photos, written_library  # noqa: E402

# The stub picker answers once the test lets it, or after PICKER_SECONDS: a frame loop that
# waits for the picker so stalls about that long, far past FRAME_SECONDS, which only a stall
# (no load) reaches. Both stay below the client's 30 s socket timeout.
PICKER_SECONDS = 25
FRAME_SECONDS = 8.0
# How long the frames are watched while the picker is open.
WATCH_SECONDS = 2.0


def stubs(home):
    """A folder with an xdg-open that appends its arguments, one a line, to a file, and a
    zenity that notes its start, waits until the release file is there (at most
    PICKER_SECONDS), then answers the folder "/in/trip"; (folder, calls, (started, release))."""
    folder = os.path.join(home, "bin")
    os.makedirs(folder)
    calls = os.path.join(home, "opener-calls")
    picker = (os.path.join(home, "picker-started"), os.path.join(home, "picker-release"))
    with open(os.path.join(folder, "xdg-open"), "w") as stub:
        stub.write(f"#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '{calls}'\n")
    with open(os.path.join(folder, "zenity"), "w") as stub:
        stub.write(f"#!/bin/sh\ntouch '{picker[0]}'\nn=0\n"
                   f"while [ ! -e '{picker[1]}' ] && [ $n -lt {PICKER_SECONDS * 10} ]; do sleep 0.1; n=$((n+1)); done\n"
                   "echo /in/trip\n")
    for name in ("xdg-open", "zenity"):
        os.chmod(os.path.join(folder, name), 0o755)
    return folder, calls, picker


def opened(calls, count=1):
    """The arguments recorded, once `count` lines are there: an editor is started detached,
    so its program may still be starting when the command has answered."""
    deadline = time.monotonic() + 60
    while True:
        lines = []
        if os.path.exists(calls):
            with open(calls) as f:
                lines = f.read().splitlines()
        if len(lines) >= count or time.monotonic() > deadline:
            return lines
        time.sleep(0.05)


def launch_file_is_added(client, given):
    """The file named at start is added in place at once, no dialog asked, and then selected."""
    until(lambda: client.ok("ui.inspect")["import"] is None, "the import of the file given at start")
    seen = client.ok("ui.inspect")
    if any("not imported" in notice for notice in seen["notices"]):
        fail(f"the file given at start was refused: notices {seen['notices']}")
    if seen["selection"] != [3]:
        fail(f"the file given at start is not the new photo selected: selection {seen['selection']}")


def opener_arguments(client, calls, photo):
    # The photo's file has a blank and a quote in its name: one argument, as it is.
    client.ok("engine.execute", {"command": "library.select", "params": {"ids": [1]}})
    client.ok("engine.execute", {"command": "app.showInFinder"})
    got = opened(calls)
    if got != [os.path.dirname(photo)]:
        fail(f"Show in File Manager ran xdg-open with {got}, not [{os.path.dirname(photo)!r}]")
    os.remove(calls)
    client.ok("engine.execute", {"command": "photo.openOriginalInExternal"})
    got = opened(calls)
    if got != [photo]:
        fail(f"Open in default editor ran xdg-open with {got}, not [{photo!r}]")


def answered(client, what, method, params=None):
    """The result of `method`, which a frame answers: within FRAME_SECONDS unless the frames
    stopped."""
    t0 = time.monotonic()
    result = client.ok(method, params)
    took = time.monotonic() - t0
    if took > FRAME_SECONDS:
        fail(f"{what}: no frame for {took:.1f} s while the picker was open")
    return result


def frames_go_on_while_the_picker_waits(client, picker, command):
    """`command` without a path asks for one; the frames go on while zenity is open."""
    started, release = picker
    for path in picker:
        if os.path.exists(path):
            os.remove(path)
    asked = answered(client, command, "engine.execute", {"command": command})
    # Waits only guard against a hang: the picker holds until it is released.
    deadline = time.monotonic() + 60
    while not os.path.exists(started):
        if time.monotonic() > deadline:
            fail(f"{command} ({asked}) started no picker")
        time.sleep(0.05)
    # Each request is answered by a frame: while the picker is open they come at once.
    watched = time.monotonic()
    looks = 0
    while looks < 3 or time.monotonic() - watched < WATCH_SECONDS:
        seen = answered(client, command, "ui.inspect")
        if seen["fileDialogs"] != [command]:
            fail(f"{command}: the picker is not waited for in the background: {seen['fileDialogs']}")
        looks += 1
        time.sleep(0.1)
    open(release, "w").close()
    # Its answer runs the command again.
    deadline = time.monotonic() + 60
    while True:
        seen = client.ok("ui.inspect")
        if not seen["fileDialogs"]:
            return seen
        if time.monotonic() > deadline:
            fail(f"{command}: the picker's answer was not taken: {seen['fileDialogs']}")
        time.sleep(0.2)


def odd_photos(folder, count):
    """The usual photos, the first under a name with a blank and quotes."""
    paths = write_photos(folder, count)
    odd = os.path.join(folder, "my 'trip' \"photo\".jpg")
    os.rename(paths[0], odd)
    return [odd, *paths[1:]]


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as home:
        env = environment(home)
        folder, calls, picker = stubs(home)
        env["PATH"] = folder + os.pathsep + env.get("PATH", "")
        _, library = written_library(home, write_library, 2, odd_photos)
        photos = os.path.join(home, "photos")
        odd = [os.path.join(photos, name) for name in os.listdir(photos) if "trip" in name][0]
        given = os.path.join(home, "given.jpg")
        write_photos(home, 1)
        os.rename(os.path.join(home, sorted(n for n in os.listdir(home) if n.endswith(".jpg"))[0]), given)
        process, port = start(program, ["--library", library, given], env)
        client = Client(port)
        launch_file_is_added(client, given)
        opener_arguments(client, calls, odd)
        frames_go_on_while_the_picker_waits(client, picker, "file.addFolder")
        # The answer starts a scan of the chosen folder; it must end on its own (a busy machine
        # can still show it in the frame the picker closes).
        until(lambda: client.ok("ui.inspect")["scan"] is None, "the end of the folder's scan", seconds=60)
        frames_go_on_while_the_picker_waits(client, picker, "dialog.faceModel")
        quit_app(client, process)
    print("desktop_app: ok")


if __name__ == "__main__":
    main()
