#!/usr/bin/python3
"""The agent's control-channel client against the real application: started before it, then
talking to it (the UI state the console driver reads, a command, a refused command, a request
not waited for), and finding it again after it was restarted on the same port."""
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


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_zorva(program, port, home):
    env = dict(os.environ, HOME=home, ZORVA_NO_PREFS="1", ZORVA_LOG="info",
               ZORVA_CONFIG_DIR=os.path.join(home, "settings"))
    env.pop("ZORVA_CONTROL_PORT", None)
    process = subprocess.Popen([program, "--memory", "--control", str(port)], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seen = []
    for raw in process.stderr:
        text = raw.decode(errors="replace")
        seen.append(text)
        if re.search(rf"control server listening on 127\.0\.0\.1:{port}\b", text):
            threading.Thread(target=lambda: [None for _ in process.stderr], daemon=True).start()
            return process
    fail("zorva did not serve its port:\n" + "".join(seen))


def stop(process):
    process.kill()
    process.wait()


class Probe:
    def __init__(self, program, port, log):
        self.process = subprocess.Popen([program, str(port), log], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.log = log

    def ask(self, verb, name, params, *more):
        line = " ".join([verb, name, json.dumps(params, separators=(",", ":")), *map(str, more)])
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline()
        if not answer:
            fail(f"the probe ended at: {line}")
        answer = answer.strip()
        return answer if answer in ("none", "written", "failed") else json.loads(answer)

    def lines(self):
        with open(self.log, encoding="utf-8") as log:
            return [line.rstrip("\n").split(" ", 1)[1] for line in log]

    def close(self):
        self.process.stdin.close()
        self.process.wait()


# Requests waited for take a long limit: beside other tests the application may answer slowly,
# and a reply after its request gave up would be dropped. The limit only guards against a hang.
WAIT_MS = 120000


def execute(probe, command, params):
    return probe.ask("request", "engine.execute", {"command": command, "params": params}, WAIT_MS)


def exposure(probe):
    settings = execute(probe, "develop.get", {})
    if not isinstance(settings, dict):
        fail(f"develop.get: {settings}")
    return settings["light"]["exposure"]


def main():
    zorva, link_probe = sys.argv[1], sys.argv[2]
    port = free_port()
    with tempfile.TemporaryDirectory() as home:
        probe = Probe(link_probe, port, os.path.join(home, "loupedeck.log"))
        connected = f"→ đã nối Kelvara Zorva ở 127.0.0.1:{port}"
        unreachable = f"… chưa nối được Kelvara Zorva ở cổng {port} (app phải đang mở)"
        try:
            # Before the application: the request fails at once, with the notice.
            if probe.ask("execute", "develop.get", {}) != "none":
                fail("a request succeeded with nothing listening")
            if probe.lines() != [unreachable]:
                fail(f"log before the application: {probe.lines()}")

            app = start_zorva(zorva, port, home)
            # What the console driver reads of the UI every half second.
            inspected = probe.ask("request", "ui.inspect", {}, WAIT_MS)
            if not isinstance(inspected, dict) or not isinstance(inspected.get("ui"), dict):
                fail(f"ui.inspect: {inspected}")
            ui = inspected["ui"]
            for key, kind in (("right", str), ("view", str), ("tool", str), ("thumbSize", (int, float))):
                if not isinstance(ui.get(key), kind):
                    fail(f"ui.inspect's ui.{key}: {ui.get(key)!r}")
            for key in ("active", "activeMask"):
                if key not in inspected or not (inspected[key] is None or isinstance(inspected[key], int)):
                    fail(f"ui.inspect's {key}: {inspected.get(key)!r}")
            if inspected["active"] is None:
                fail("no active photo in the demo library")

            # A command waited for, then one sent without waiting, seen in the next read.
            if execute(probe, "develop.set", {"control": "light.exposure", "value": 0.5}) == "none":
                fail("develop.set gave nothing")
            if exposure(probe) != 0.5:
                fail(f"exposure after develop.set: {exposure(probe)}")
            if probe.ask("run", "develop.adjust", {"control": "light.exposure", "delta": 0.25}) != "written":
                fail("develop.adjust was not written")
            if exposure(probe) != 0.75:
                fail(f"exposure after develop.adjust: {exposure(probe)}")

            # A refused command: nothing returned, its error in the log.
            if execute(probe, "no.such.command", {}) != "none":
                fail("an unknown command gave a result")
            refused = [line for line in probe.lines() if line.startswith("✗ Zorva báo lỗi: ")]
            if len(refused) != 1 or not refused[0].startswith('✗ Zorva báo lỗi: "'):
                fail(f"the refusal in the log: {probe.lines()}")

            # The application quits and comes back on the same port: the link finds it again.
            stop(app)
            probe.ask("execute", "develop.get", {})
            app = start_zorva(zorva, port, home)
            if not isinstance(execute(probe, "develop.get", {}), dict):
                fail("no settings after the restart")
            said = probe.lines()
            if said.count(connected) != 2 or said[0] != unreachable:
                fail(f"log over the restart: {said}")
            stop(app)
        finally:
            probe.close()
    print("zorva_link: all checks passed")


if __name__ == "__main__":
    main()
