#!/usr/bin/python3
"""Starts zorva with a control port on the current display and drives it over the channel."""
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.file = self.sock.makefile("rb")
        self.next_id = 0

    def call(self, method, params=None):
        self.next_id += 1
        request = {"id": self.next_id, "method": method}
        if params is not None:
            request["params"] = params
        self.sock.sendall(json.dumps(request).encode() + b"\n")
        line = self.file.readline()
        if not line:
            fail(f"{method}: connection closed")
        reply = json.loads(line)
        if reply.get("id") != self.next_id:
            fail(f"{method}: reply id {reply.get('id')!r}")
        if list(reply) != sorted(reply):
            fail(f"{method}: keys not sorted: {line!r}")
        return reply

    def ok(self, method, params=None):
        reply = self.call(method, params)
        if not reply["ok"]:
            fail(f"{method}: {reply['error']}")
        return reply["result"]


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, ZORVA_NO_PREFS="1", ZORVA_LOG="info")
        env.pop("ZORVA_CONTROL_PORT", None)
        process = subprocess.Popen([program, "--memory", "--control", "0"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        port = None
        log = []
        for raw in process.stderr:
            text = raw.decode(errors="replace")
            log.append(text)
            found = re.search(r"control server listening on 127\.0\.0\.1:(\d+)", text)
            if found:
                port = int(found.group(1))
                break
        if port is None:
            fail("no port in the log:\n" + "".join(log))
        if port == 0:
            fail("the log names port 0")
        threading.Thread(target=lambda: [None for _ in process.stderr], daemon=True).start()

        client = Client(port)
        commands = client.ok("engine.commands")
        ids = [c["id"] for c in commands]
        for wanted in ("develop.set", "edit.undo", "edit.redo"):
            if wanted not in ids:
                fail(f"engine.commands lacks {wanted}")
        photos = client.ok("engine.execute", {"command": "library.photos"}) if "library.photos" in ids else None
        unknown = client.call("Engine.Commands")
        if unknown["ok"] or unknown["error"] != "unknown method `Engine.Commands`":
            fail(f"case-sensitive methods: {unknown}")
        missing = client.call("engine.execute", {"params": {}})
        if missing.get("error") != "missing `command`":
            fail(f"missing command: {missing}")

        # A second connection is served beside the first.
        other = Client(port)
        other.ok("engine.commands")

        if client.ok("app.quit") is not None:
            fail("app.quit gives null")
        status = process.wait(timeout=30)
        if status != 0:
            fail(f"exit status {status}")
    print("ok", photos is not None)


main()
