#!/usr/bin/python3
"""A scripted HTTP/HTTPS server on 127.0.0.1 for the download tests (Debian's python3, stdlib only).

It reads one JSON command per line on standard input and answers each with one line on
standard output; it ends when its input ends. Commands:

  {"op": "certs", "dir": D}   make the test certificates in D with the openssl program:
                              ca.pem (a test CA); localhost, self, other and expired (.pem and
                              .key): for localhost and 127.0.0.1 signed by the CA, the same
                              self-signed, for other.example signed by the CA, and for localhost
                              and 127.0.0.1 signed by the CA but expired in 2020. Answers "ok".
  {"op": "listen", "cert": NAME, "tls_max": "1.1"}  a TLS listener with D/NAME.pem (the last
                              certs folder made), at most TLS 1.1 when asked; "cert": null for
                              plain HTTP. Answers "port N".
  {"op": "script", "responses": [R, ...]}  queues responses, one per request, on any listener.
  {"op": "files", "root": D}  answers requests nothing is queued for with the file of that name
                              in D (a "Range: bytes=N-" request gets 206), else 404.
  {"op": "log"}               answers "log C H1 H2 ...": C connections accepted, then each
                              request head received (hexadecimal), in arrival order.
  {"op": "release"}           lets every held response go on (see "hold").
  {"op": "reset"}             forgets the queue, the files folder and the log, and holds again.

A response R: "head" (text sent as is), "body" (text), "repeat": [text, count] (the body as
that text repeated), "file" with "from" (the body from that offset of a file), "cut" (close
after this many body bytes), "end": "close" (with the TLS closing alert, the default),
"unclean" (closed without it) or "stall" (held open, silent, until the client leaves);
"link": [path, target] replaces the test's file at path with a link to target before answering;
"hold": N sends the first N body bytes, then waits for "release" before the rest (a transfer a
test can watch half done, and end there by stopping the server).
Texts are taken byte for byte as Latin-1.
"""
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import warnings

warnings.simplefilter("ignore", DeprecationWarning)  # TLS 1.1, offered on purpose

lock = threading.Lock()
released = threading.Event()
state = {"queue": [], "root": None, "heads": [], "connections": 0, "certs": None}


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_certs(d):
    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
    openssl("req", "-x509", *key, "-keyout", "ca.key", "-out", "ca.pem", "-days", "3650", "-subj", "/CN=Zorva Test CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=d)
    openssl("req", "-x509", *key, "-keyout", "self.key", "-out", "self.pem", "-days", "3650", "-subj", "/CN=localhost",
            "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", cwd=d)
    names = {"localhost": "DNS:localhost,IP:127.0.0.1", "other": "DNS:other.example",
             "expired": "DNS:localhost,IP:127.0.0.1"}
    for name, alt in names.items():
        with open(os.path.join(d, name + ".ext"), "w") as f:
            f.write(f"subjectAltName={alt}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
        openssl("req", *key, "-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name, cwd=d)
    for serial, name in ((2, "localhost"), (3, "other")):
        openssl("x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial", str(serial),
                "-days", "3650", "-extfile", name + ".ext", "-out", name + ".pem", cwd=d)
    # x509 -req cannot date a certificate in the past; the ca command can.
    with open(os.path.join(d, "ca.cnf"), "w") as f:
        f.write("[ca]\ndefault_ca = test\n[test]\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\n"
                "policy = any\ndefault_md = sha256\nunique_subject = no\n[any]\ncommonName = supplied\n")
    open(os.path.join(d, "index.txt"), "w").close()
    with open(os.path.join(d, "serial"), "w") as f:
        f.write("04\n")
    openssl("ca", "-batch", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile", "ca.key", "-in", "expired.csr",
            "-startdate", "20200101000000Z", "-enddate", "20200201000000Z", "-extfile", "expired.ext", "-notext",
            "-out", "expired.pem", cwd=d)
    state["certs"] = d


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data and len(data) < 65536:
        chunk = conn.recv(16384)
        if not chunk:
            break
        data += chunk
    return data.split(b"\r\n\r\n")[0] + b"\r\n\r\n" if b"\r\n\r\n" in data else data


def file_response(head):
    lines = head.decode("latin-1").split("\r\n")
    path = lines[0].split(" ")[1] if len(lines[0].split(" ")) > 1 else "/"
    name = os.path.basename(path.split("?")[0])
    full = os.path.join(state["root"], name) if state["root"] and name else None
    if not full or not os.path.isfile(full):
        return {"head": "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}
    size = os.path.getsize(full)
    start = 0
    for line in lines[1:]:
        if line.lower().startswith("range:") and "bytes=" in line:
            start = int(line.split("bytes=")[1].split("-")[0])
    if start:
        if start >= size:
            return {"head": f"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */{size}\r\n"
                            "Content-Length: 0\r\n\r\n"}
        return {"head": f"HTTP/1.1 206 Partial Content\r\nContent-Length: {size - start}\r\n"
                        f"Content-Range: bytes {start}-{size - 1}/{size}\r\n\r\n", "file": full, "from": start}
    return {"head": f"HTTP/1.1 200 OK\r\nContent-Length: {size}\r\n\r\n", "file": full, "from": 0}


def body_chunks(r):
    if "body" in r:
        yield r["body"].encode("latin-1")
    if "repeat" in r:
        text, count = r["repeat"]
        block = text.encode("latin-1") * max(1, 262144 // max(1, len(text)))
        total = len(text) * count
        while total > 0:
            piece = block[:total]
            total -= len(piece)
            yield piece
    if "file" in r:
        with open(r["file"], "rb") as f:
            f.seek(r.get("from", 0))
            while True:
                piece = f.read(1 << 20)
                if not piece:
                    break
                yield piece


def serve(conn, context):
    try:
        if context:
            conn.settimeout(10)
            conn = context.wrap_socket(conn, server_side=True)
        conn.settimeout(60)
        head = read_head(conn)
        if not head:
            return
        with lock:
            state["heads"].append(head)
            r = state["queue"].pop(0) if state["queue"] else None
        if r is None:
            r = file_response(head)
        if "link" in r:  # a test's own file swapped for a link just before the answer
            path, target = r["link"]
            if os.path.lexists(path):
                os.remove(path)
            os.symlink(target, path)
        conn.sendall(r.get("head", "").encode("latin-1"))
        left = r.get("cut")
        hold = r.get("hold")
        sent = 0
        for piece in body_chunks(r):
            if left is not None:
                piece = piece[:left]
                left -= len(piece)
            if hold is not None and sent <= hold < sent + len(piece):
                conn.sendall(piece[:hold - sent])
                released.wait()
                conn.sendall(piece[hold - sent:])
            else:
                conn.sendall(piece)
            sent += len(piece)
            if left == 0:
                break
        end = "unclean" if left == 0 else r.get("end", "close")
        if end == "stall":
            while conn.recv(65536):
                pass
        elif end == "close" and context:
            conn.unwrap()
    except (OSError, ssl.SSLError, ValueError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def listen(cert, tls_max):
    context = None
    if cert is not None:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        d = state["certs"]
        context.load_cert_chain(os.path.join(d, cert + ".pem"), os.path.join(d, cert + ".key"))
        if tls_max == "1.1":
            context.set_ciphers("DEFAULT:@SECLEVEL=0")
            context.minimum_version = ssl.TLSVersion.TLSv1
            context.maximum_version = ssl.TLSVersion.TLSv1_1
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(64)

    def accept():
        while True:
            conn, _ = server.accept()
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)  # no 40 ms wait for a delayed ACK
            with lock:
                state["connections"] += 1
            threading.Thread(target=serve, args=(conn, context), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    return server.getsockname()[1]


def main():
    for line in sys.stdin:
        if not line.strip():
            continue
        command = json.loads(line)
        op = command["op"]
        if op == "certs":
            make_certs(command["dir"])
            answer = "ok"
        elif op == "listen":
            answer = f"port {listen(command.get('cert'), command.get('tls_max'))}"
        elif op == "script":
            with lock:
                state["queue"].extend(command["responses"])
            answer = "ok"
        elif op == "files":
            with lock:
                state["root"] = command["root"]
            answer = "ok"
        elif op == "log":
            with lock:
                answer = " ".join(["log", str(state["connections"])] + [h.hex() for h in state["heads"]])
        elif op == "release":
            released.set()
            answer = "ok"
        elif op == "reset":
            with lock:
                state.update(queue=[], root=None, heads=[], connections=0)
            released.clear()
            answer = "ok"
        else:
            answer = "unknown command " + op
        sys.stdout.write(answer + "\n")
        sys.stdout.flush()
    os._exit(0)


if __name__ == "__main__":
    try:
        main()
    except Exception as e:  # the test reads the reason instead of a silent end
        sys.stdout.write(f"error {type(e).__name__}: {e}\n")
        sys.stdout.flush()
        os._exit(1)
