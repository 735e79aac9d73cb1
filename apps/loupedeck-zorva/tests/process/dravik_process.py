#!/usr/bin/env python3
"""The agent as a process: its home in a scratch folder, a stand-in control channel on a free
port, one copy per user, and the exit statuses of a bad port.

usage: dravik_process.py DRAVIK
"""
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

AGENT = sys.argv[1]
RUNNING = "Đang chạy (421 ô ánh xạ, cổng {}). Fn = giữ, Custom Mode = bật/tắt."
WAITING = '… chờ Loupedeck+ (chưa thấy thiết bị MIDI tên chứa "loupedeck")'
SECOND = "driver Loupedeck đã đang chạy (chỉ được một bản); bản này thoát"
BAD_PORT = "✗ --port phải là số từ 1 đến 65535"

failures = []
passes = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    (passes if ok else failures).append(what)


class Channel:
    """Accepts connections on 127.0.0.1 and records every request line; answers "ui.inspect"."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        with conn, conn.makefile("rb") as lines:
            for raw in lines:
                request = json.loads(raw)
                with self.lock:
                    self.lines.append(request)
                reply = {"id": request["id"], "ok": True, "result": {}}
                try:
                    conn.sendall((json.dumps(reply) + "\n").encode())
                except OSError:
                    return

    def requests(self):
        with self.lock:
            return list(self.lines)


def log_lines(home):
    path = os.path.join(home, ".local", "state", "Kelvara Zorva", "loupedeck.log")
    try:
        with open(path, encoding="utf-8") as f:
            return [line.rstrip("\n").split(" ", 1)[1] for line in f if " " in line]
    except FileNotFoundError:
        return []


def wait_for(predicate, seconds=10.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def lock_is_free(home):
    lock = os.path.join(home, ".local", "state", "Kelvara Zorva", "loupedeck.lock")
    return subprocess.run(["flock", "-n", lock, "true"]).returncode == 0


def main():
    with tempfile.TemporaryDirectory(prefix="dravik-home-") as home:
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env["HOME"] = home
        channel = Channel()
        port = channel.port

        def start(*args):
            return subprocess.Popen([AGENT, *args], env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        first = start("--port", str(port), "--no-env")
        try:
            check(wait_for(lambda: len(channel.requests()) >= 4), "the poller asks the channel")
            started = time.monotonic()
            before = len(channel.requests())
            time.sleep(2.0)
            rate = (len(channel.requests()) - before) / (time.monotonic() - started)
            requests = channel.requests()
            check([r.get("method") for r in requests] == ["ui.inspect"] * len(requests), "every request is ui.inspect")
            check([r.get("id") for r in requests] == list(range(2, 2 + len(requests))), "ids run from 2 with no gap")
            # Every 500 ms: a window of 2 s holds 3 to 5 asks, fewer on a machine busy enough to
            # delay one; the bound that matters is the upper one (no busy loop).
            check(1.0 <= rate <= 2.5, f"about twice a second ({rate:.2f}/s)")
            lines = log_lines(home)
            check(RUNNING.format(port) in lines, "the running line names the port")
            check(WAITING in lines, "the waiting line (no console here)")
            check(not any("ZORVA_CONTROL_PORT" in line for line in lines), "--no-env publishes nothing")
            check(not lock_is_free(home), "the first copy holds the lock")

            second = start("--port", str(port), "--no-env")
            check(second.wait(timeout=10) == 0, "a second copy exits 0")
            check(log_lines(home)[-1] == SECOND, "a second copy says why it leaves")
            check(first.poll() is None and not lock_is_free(home), "the first copy goes on with its lock")
        finally:
            os.kill(first.pid, signal.SIGKILL)
            first.wait()

        third = start("--port", str(port), "--no-env")
        try:
            check(wait_for(lambda: log_lines(home).count(RUNNING.format(port)) == 2), "a third copy starts after the first dies")
            check(third.poll() is None and not lock_is_free(home), "the third copy holds the lock")
        finally:
            os.kill(third.pid, signal.SIGKILL)
            third.wait()

        for value in ["0", "65536", "-1", "80x", "", "+"]:
            agent = start("--port", value, "--no-env")
            status = agent.wait(timeout=10)
            check(status == 2 and log_lines(home)[-1] == BAD_PORT, f"--port {value!r} ends with status 2 ({status})")
        check(lock_is_free(home), "a bad port never takes the lock")

    print(f"{len(passes)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
