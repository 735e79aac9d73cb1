#!/usr/bin/python3
"""A fake remote denoise server on 127.0.0.1 for the remote client's tests (socketserver, numpy).

It reads one JSON command per line on standard input and answers each with one line; it ends
when its input ends. Commands:

  {"op": "certs", "dir": D}      the test certificates of tests/support/https_server.py in D
                                 (ca.pem; localhost and other, .pem and .key). Answers "ok".
  {"op": "listen", "cert": NAME} a listener, TLS with D/NAME.pem or plain when null: "port N".
  {"op": "config", "sha256": S, "tile": T, "id": I, "version": V, "device": X}
                                 what the default hello answer says. Answers "ok".
  {"op": "expect", "input": F}   every run request's payload is decoded (raw deflate, low and
                                 high byte halves, float16) and compared with the float32 file
                                 F as numpy's astype(float16) of it, magnitudes past 65504 as
                                 ±65504 and NaN as +0; a difference is logged as a problem.
  {"op": "output", "path": F, "n": N}  writes to F, as float32, what N values of a run answer
                                 decode to (float16 codes of a fixed pattern, exponent-31 codes
                                 as ±65504). Answers "ok".
  {"op": "script", "replies": [R, ...]}  one reply per request, in arrival order.
  {"op": "hold", "n": K}         the next K run requests wait, once read, until "release".
  {"op": "wait_held", "n": K}    answers "ok" once K requests are waiting.
  {"op": "release"}              lets them go. Answers "ok".
  {"op": "log"}                  {"connections": C, "requests": [line, ...], "problems": [...]}:
                                 the header lines received, as sent (Latin-1)
  {"op": "reset"}                forgets script, config, expectations and log.

A reply R: {"close": true} closes without answering; {"line": TEXT} sends TEXT (Latin-1) as is;
{"head": OBJ} sends OBJ as a JSON line, and with "payload": "good", "short" or "long" the
default output deflated to 2·n, 2·n − 1 or 2·n + 1 bytes after it, "bytes" set to its length
unless OBJ has it. After a "line" or "head" the connection stays open unless "close" is true.
"""
import json
import os
import socket
import socketserver
import ssl
import sys
import threading
import zlib

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests", "support"))
import https_server  # noqa: E402  (its test certificates)

lock = threading.Condition()
state = {}


def reset():
    state.update(queue=[], requests=[], problems=[], connections=0, expect=None, held=0, hold=0,
                 gate=threading.Event(), config={"sha256": "", "tile": 8, "id": "m", "version": "1", "device": "fake"})


def output_codes(n):
    return ((np.arange(n, dtype=np.uint64) * 40503 + 7) % 65536).astype(np.uint16)


def decoded(codes):
    values = codes.view(np.float16).astype(np.float32)
    top = (codes >> 10) & 0x1F == 31
    values[top] = np.where(codes[top] & 0x8000, -65504.0, 65504.0)
    return values


def payload(codes, delta):
    halves = codes.astype("<u2").view(np.uint8).reshape(-1, 2).T.copy().tobytes()
    if delta < 0:
        halves = halves[:delta]
    elif delta > 0:
        halves += b"\0" * delta
    c = zlib.compressobj(1, zlib.DEFLATED, -15)
    return c.compress(halves) + c.flush()


def check_input(data):
    try:
        raw = zlib.decompress(data, wbits=-15)
    except zlib.error as e:
        return f"the payload does not inflate: {e}"
    n = len(raw) // 2
    codes = np.frombuffer(raw[:n], np.uint8).astype(np.uint16) | (np.frombuffer(raw[n:], np.uint8).astype(np.uint16) << 8)
    x = np.fromfile(state["expect"], np.float32)
    if len(raw) != 2 * len(x):
        return f"{len(raw)} payload bytes for {len(x)} values"
    with np.errstate(over="ignore", invalid="ignore"):
        want = x.astype(np.float16)
    want = np.where(np.isinf(want), np.where(np.signbit(x), np.float16(-65504), np.float16(65504)), want)
    want = np.where(np.isnan(x), np.float16(0), want).astype(np.float16)
    bad = np.nonzero(codes != want.view(np.uint16))[0]
    if len(bad):
        i = bad[0]
        return f"value {i} ({x[i]!r}) came as {codes[i]:#06x}, numpy makes {want.view(np.uint16)[i]:#06x}"
    return None


class Handler(socketserver.StreamRequestHandler):
    def setup(self):
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with lock:
            state["connections"] += 1
        if self.server.context:
            self.request.settimeout(10)
            self.request = self.server.context.wrap_socket(self.request, server_side=True)
            self.request.settimeout(None)
        super().setup()

    def handle(self):
        while True:
            line = self.rfile.readline(65536)
            if not line:
                return
            try:
                header = json.loads(line)
            except ValueError:
                header = {"unreadable": line.decode("latin-1")}
            data = self.rfile.read(header["bytes"]) if isinstance(header.get("bytes"), int) else b""
            with lock:
                state["requests"].append(line.decode("latin-1"))
                r = state["queue"].pop(0) if state["queue"] else None
                if header.get("op") == "run" and state["expect"]:
                    problem = check_input(data)
                    if problem:
                        state["problems"].append(problem)
                held = header.get("op") == "run" and state["hold"] > 0
                if held:
                    state["hold"] -= 1
                    state["held"] += 1
                    gate = state["gate"]
                    lock.notify_all()
            if held:
                gate.wait()
            if not self.answer(header, r):
                return

    def answer(self, header, r):
        cfg = state["config"]
        tile = header.get("tile", cfg["tile"]) if isinstance(header.get("tile"), int) else cfg["tile"]
        if r is None:
            if header.get("op") == "hello":
                r = {"head": {"ok": True, "device": cfg["device"], "tile": cfg["tile"],
                              "model": {"id": cfg["id"], "version": cfg["version"], "sha256": cfg["sha256"]}}}
            else:
                r = {"head": {"ok": True, "tile": tile}, "payload": "good"}
        if r.get("close") and "line" not in r and "head" not in r:
            return False
        if "line" in r:
            self.wfile.write(r["line"].encode("latin-1"))
        if "head" in r:
            head = dict(r["head"])
            body = b""
            if "payload" in r:
                delta = {"good": 0, "short": -1, "long": 1}[r["payload"]]
                body = payload(output_codes(12 * tile * tile), delta)
                head.setdefault("bytes", len(body))
            self.wfile.write(json.dumps(head).encode() + b"\n" + body)
        self.wfile.flush()
        return not r.get("close")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # a client that refused the certificate, or left


def listen(cert):
    server = Server(("127.0.0.1", 0), Handler)
    server.context = None
    if cert is not None:
        server.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        d = state["certs"]
        server.context.load_cert_chain(os.path.join(d, cert + ".pem"), os.path.join(d, cert + ".key"))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def command(c):
    op = c["op"]
    if op == "certs":
        https_server.make_certs(c["dir"])
        state["certs"] = c["dir"]
        return "ok"
    if op == "listen":
        return f"port {listen(c.get('cert'))}"
    with lock:
        if op == "config":
            state["config"].update({k: v for k, v in c.items() if k != "op"})
        elif op == "expect":
            state["expect"] = c["input"]
        elif op == "output":
            decoded(output_codes(int(c["n"]))).tofile(c["path"])
        elif op == "script":
            state["queue"] += c["replies"]
        elif op == "hold":
            state["hold"] = c["n"]
            state["gate"] = threading.Event()
        elif op == "wait_held":
            if not lock.wait_for(lambda: state["held"] >= c["n"], timeout=30):
                return "timed out"
        elif op == "release":
            state["gate"].set()
            state["held"] = 0
        elif op == "log":
            return json.dumps({"connections": state["connections"], "requests": state["requests"],
                               "problems": state["problems"]})
        elif op == "reset":
            certs = state.get("certs")
            reset()
            state["certs"] = certs
        else:
            return f"unknown op {op}"
    return "ok"


def main():
    reset()
    state["certs"] = None
    for line in sys.stdin:
        if line.strip():
            try:
                answer = command(json.loads(line))
            except Exception as e:  # the test sees why
                answer = f"error {type(e).__name__}: {e}"
            print(answer, flush=True)


if __name__ == "__main__":
    main()
