#!/usr/bin/python3
"""A segmentation server on 127.0.0.1 for the remote client's tests (Debian's python3, stdlib only).

It speaks the client's frames: each request is a header frame and a picture frame, each
frame a 32-bit big-endian length and the body; each request gets one reply frame. It reads one
JSON command per line on standard input and answers each with one line on standard output; it
ends when its input ends. Commands:

  {"op": "listen"}            a listener on 127.0.0.1; answers "port N".
  {"op": "reply", ...}        queues the reply to the next request (requests with nothing
                              queued get "disc"); answers "ok". Its "kind":
                                "disc"     {"Ok": [...]}: 288 x 288 logits, 8 inside a disc of
                                           radius 72 about the centre, -8 outside;
                                "null"     {"Ok": null};
                                "err"      {"Err": "message"} with the command's "message";
                                "values"   {"Ok": [...]} of "count" zeros, with null (a NaN as a
                                           JSON writer puts it) at the index "nan" when given;
                                "body"     the command's "body" text as the reply's body;
                                "announce" only a length prefix of "length", no body.
                              "latch": true holds the reply until "release".
  {"op": "release"}           lets held replies go; answers "ok".
  {"op": "log"}               answers "log C R1 R2 ...": C connections accepted, then the bytes
                              of each request received (both frames with their lengths, in
                              hexadecimal), in arrival order.
"""
import json
import socket
import struct
import sys
import threading

lock = threading.Lock()
released = threading.Event()
state = {"queue": [], "requests": [], "connections": 0}


def disc():
    return [8.0 if (r - 143.5) ** 2 + (c - 143.5) ** 2 <= 72 ** 2 else -8.0 for r in range(288) for c in range(288)]


def body_of(reply):
    kind = reply.get("kind", "disc")
    if kind == "disc":
        return json.dumps({"Ok": disc()}, separators=(",", ":")).encode()
    if kind == "null":
        return b'{"Ok":null}'
    if kind == "err":
        return json.dumps({"Err": reply["message"]}).encode()
    if kind == "values":
        values = [0.0] * reply["count"]
        if "nan" in reply:
            values[reply["nan"]] = None
        return json.dumps({"Ok": values}, separators=(",", ":")).encode()
    return reply["body"].encode()


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def read_frame(conn):
    prefix = read_exact(conn, 4)
    if prefix is None:
        return None
    body = read_exact(conn, struct.unpack(">I", prefix)[0])
    return None if body is None else prefix + body


def serve(conn):
    with conn:
        while True:
            header = read_frame(conn)
            picture = header and read_frame(conn)
            if picture is None:
                return
            with lock:
                state["requests"].append(header + picture)
                reply = state["queue"].pop(0) if state["queue"] else {"kind": "disc"}
            if reply.get("latch"):
                released.wait()
            try:
                if reply.get("kind") == "announce":
                    conn.sendall(struct.pack(">I", reply["length"]))
                    released.wait()
                    return
                body = body_of(reply)
                conn.sendall(struct.pack(">I", len(body)) + body)
            except OSError:
                return


def accept(listener):
    while True:
        conn, _ = listener.accept()
        with lock:
            state["connections"] += 1
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


def main():
    for line in sys.stdin:
        command = json.loads(line)
        op = command["op"]
        if op == "listen":
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.bind(("127.0.0.1", 0))
            listener.listen(8)
            threading.Thread(target=accept, args=(listener,), daemon=True).start()
            answer = "port %d" % listener.getsockname()[1]
        elif op == "reply":
            with lock:
                state["queue"].append(command)
            answer = "ok"
        elif op == "release":
            released.set()
            answer = "ok"
        elif op == "log":
            with lock:
                answer = " ".join(["log", str(state["connections"])] + [r.hex() for r in state["requests"]])
        else:
            answer = "unknown op " + op
        sys.stdout.write(answer + "\n")
        sys.stdout.flush()


main()
