#!/usr/bin/python3
"""The agent against the real application: three detents of Exposure on the console in the
loupe raise the active photo's exposure by 0.15 in one undo step, and after zorva quits and
starts again on the same port the agent finds it by itself."""
import json
import os
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from zorva_link import fail, free_port, start_zorva, stop  # noqa: E402

import subprocess  # noqa: E402


class Channel:
    """Our own connection to the application, to read what the agent did."""

    def __init__(self, port):
        deadline = time.monotonic() + 60
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=120)
                break
            except OSError:
                if time.monotonic() > deadline:
                    fail("could not connect to zorva")
                time.sleep(0.2)
        self.lines = self.sock.makefile("rb")
        self.next_id = 1000

    def call(self, method, params):
        self.next_id += 1
        self.sock.sendall((json.dumps({"id": self.next_id, "method": method, "params": params}) + "\n").encode())
        while True:
            reply = json.loads(self.lines.readline())
            if reply.get("id") == self.next_id:
                return reply

    def execute(self, command, params=None):
        reply = self.call("engine.execute", {"command": command, "params": params or {}})
        if not reply.get("ok"):
            fail(f"{command}: {reply}")
        return reply.get("result")

    def exposure(self):
        return self.execute("develop.get")["light"]["exposure"]

    def close(self):
        self.sock.close()


def wait_for(predicate, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


def main():
    zorva, console_probe = sys.argv[1], sys.argv[2]
    port = free_port()
    with tempfile.TemporaryDirectory() as home:
        log = os.path.join(home, "loupedeck.log")

        def said():
            try:
                with open(log, encoding="utf-8") as f:
                    return [line.rstrip("\n").split(" ", 1)[1] for line in f]
            except FileNotFoundError:
                return []

        app = start_zorva(zorva, port, home)
        agent = subprocess.Popen([console_probe, str(port), log], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, text=True)

        def turn(value):
            agent.stdin.write(f"b0 21 {value:02x}\n")
            agent.stdin.flush()
            if agent.stdout.readline().strip() != "sent":
                fail("the console probe ended")

        connected = f"→ đã nối Kelvara Zorva ở 127.0.0.1:{port}"
        try:
            if not wait_for(lambda: "→ đang nghe Loupedeck+ 20:0" in said() and connected in said()):
                fail(f"the agent did not start: {said()}")
            channel = Channel(port)
            view = channel.call("ui.inspect", {})["result"]["ui"]["view"]
            if view != "detail":
                fail(f"zorva did not start in the loupe: {view}")
            before = channel.exposure()
            for _ in range(3):
                turn(1)
            if not wait_for(lambda: abs(channel.exposure() - (before + 0.15)) < 1e-9):
                fail(f"exposure after three detents: {channel.exposure()} (from {before})")
            # The burst ends 600 ms after the last turn; then one undo takes all of it back.
            time.sleep(1.0)
            channel.execute("edit.undo")
            if abs(channel.exposure() - before) > 1e-9:
                fail(f"exposure after one undo: {channel.exposure()} (from {before})")
            channel.close()

            # zorva quits and comes back on the same port: the agent finds it again.
            stop(app)
            app = start_zorva(zorva, port, home)
            if not wait_for(lambda: said().count(connected) >= 2):
                fail(f"the agent did not reconnect: {said()}")
            channel = Channel(port)
            before = channel.exposure()
            turn(1)
            if not wait_for(lambda: abs(channel.exposure() - (before + 0.05)) < 1e-9):
                fail(f"exposure after a detent past the restart: {channel.exposure()} (from {before})")
            channel.close()
            stop(app)
            if agent.poll() is not None:
                fail(f"the agent ended with {agent.returncode}")
        finally:
            agent.stdin.close()
            agent.wait(timeout=10)
            if app.poll() is None:
                stop(app)
    print("console_agent: all checks passed")


if __name__ == "__main__":
    main()
