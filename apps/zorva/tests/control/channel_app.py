#!/usr/bin/python3
"""The control channel of the running program, on a library the catalog wrote, with a log
file: "app.openLogFolder" hands the "logs" folder to xdg-open (a stub on PATH records its
arguments and stays while the test holds it, as an opener may until its file manager closes)
without waiting for it, the window's frames going on meanwhile, and the opener's failure is
shown once it ends; another local user's idle connections (a child that becomes an unused
user; this needs root) do not hold up the owner's requests."""
import os
import pwd
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, need, quit_app, start, toast_words, until, written_library  # noqa: E402

IDLE = 300


def stub_opener(home):
    """A folder holding an xdg-open that appends its arguments, one per line, to a file, stays
    while the file "hold" is there (at most a minute) and exits with the status in "status"."""
    folder = os.path.join(home, "bin")
    os.makedirs(folder)
    calls = os.path.join(home, "opener-calls")
    hold = os.path.join(home, "hold")
    status = os.path.join(home, "status")
    with open(os.path.join(folder, "xdg-open"), "w") as stub:
        stub.write(f"#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '{calls}'\n"
                   f"i=0; while [ -e '{hold}' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                   f"exit $(cat '{status}' 2>/dev/null || echo 0)\n")
    os.chmod(os.path.join(folder, "xdg-open"), 0o755)
    return folder, calls, hold, status


def unused_uid():
    for uid in range(61000, 65000):
        try:
            pwd.getpwuid(uid)
        except KeyError:
            return uid
    fail("no unused user id")


def flood(port, count):
    """A child that becomes another user and holds `count` idle connections to the port; its
    process id once they are all open."""
    ready, told = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(ready)
            uid = unused_uid()
            os.setgroups([])
            os.setgid(uid)
            os.setuid(uid)
            held = [socket.create_connection(("127.0.0.1", port)) for _ in range(count)]
            os.write(told, b"r")
            time.sleep(600)
            del held
        finally:
            os._exit(0)
    os.close(told)
    if os.read(ready, 1) != b"r":
        fail("the other user's connections could not be opened")
    os.close(ready)
    return pid


def round_trip(port):
    """Seconds from connecting to the reply of one cheap request on a new connection."""
    began = time.monotonic()
    client = Client(port)
    client.ok("engine.execute", {"command": "develop.endInteraction"})
    took = time.monotonic() - began
    client.sock.close()
    return took


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("convert", "tesseract")
    if os.geteuid() != 0:
        fail("this test plays another local user and must run as root (the unit tests use a fake peer table)")
    with tempfile.TemporaryDirectory() as home:
        os.chmod(home, 0o755)
        env = environment(home)
        # With saved preferences the run keeps its log file.
        env.pop("ZORVA_NO_PREFS", None)
        opener, calls, hold, status = stub_opener(home)
        env["PATH"] = opener + os.pathsep + env.get("PATH", "")
        _, library = written_library(home, write_library, 1)
        process, port = start(program, ["--library", library], env)
        client = Client(port)

        logs = os.path.join(env["ZORVA_CONFIG_DIR"], "logs")
        open(hold, "w").close()
        with open(status, "w") as f:
            f.write("3")
        shown = client.ok("command", {"id": "app.openLogFolder"})
        if os.path.dirname(shown.get("path", "")) != logs:
            fail(f"app.openLogFolder answered {shown}, not the log file in {logs}")
        until(lambda: os.path.exists(calls), "the opener to start")
        opened = open(calls).read().splitlines()
        if opened != [logs]:
            fail(f"app.openLogFolder opened {opened}, not [{logs!r}]")
        # The opener stays; the window's frames go on (a request is answered only in a frame).
        frames = [client.ok("ui.inspect")["perf"]["frameMs"] for _ in range(3)]
        if not os.path.exists(hold):
            fail("the opener was let go before the frames were seen")
        print(f"frames while the opener stays: {frames}")
        os.remove(hold)
        # Its failure, told when it ends, is shown in the window in the user's words.
        for attempt in range(6):
            words = toast_words(client, home, None, f"reveal-{attempt}")
            if "file manager" in words:
                break
            time.sleep(0.2)
        if "file manager" not in words:
            fail(f"the opener's failure is not shown; tesseract read: {words!r}")

        usual = min(round_trip(port) for _ in range(5))
        child = flood(port, IDLE)
        try:
            flooded = round_trip(port)
        finally:
            os.kill(child, 9)
            os.waitpid(child, 0)
        print(f"a request on a new connection: {usual * 1000:.0f} ms alone, {flooded * 1000:.0f} ms behind "
              f"{IDLE} idle connections of another user")
        # Refusing them takes milliseconds; two seconds stand for "not held up by them".
        if flooded > usual + 2:
            fail(f"the owner's request waited {flooded:.1f} s behind another user's idle connections")
        quit_app(client, process)
    print("ok")


main()
