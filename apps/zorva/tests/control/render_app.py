#!/usr/bin/python3
""""ui.render" of the running program over the control channel, on a library the catalog
wrote: a size whose picture would need more memory than a render may use is refused with its
message and costs no memory, and a large render runs while the window goes on answering."""
import os
import select
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, quit_app, refused_within_memory, start, written_library, scaled  # noqa: E402


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as home:
        # A fixed memory budget: a render may use twice its 1.5 GiB.
        env = dict(environment(home), ZORVA_MEMORY_MB="1536")
        # Photo id n is the file photo-{n - 1}.jpg, 640 x 480.
        _, library = written_library(home, write_library, 2)
        process, port = start(program, ["--library", library], env)
        client = Client(port)
        client.sock.settimeout(scaled(300))
        client.ok("ui.resize", {"width": 1280, "height": 800})

        # 16384 × 12288 would need about 7 GB.
        refused_within_memory(client, process, "ui.render", {"id": 1, "size": 16384},
                              "rendering at 16384 \u00d7 12288 needs about 7 GB of memory, more than ")

        # 9000 × 6750 fits (about 2 GB); while it renders, the window answers another client.
        # Sent after the render, an inspect is taken after it, so the render has begun; on an
        # idle machine with many cores the render can be over in a fifth of a second, so the
        # first look comes at once.
        other = Client(port)
        other.sock.settimeout(scaled(300))
        client.next_id += 1
        client.sock.sendall(b'{"id": %d, "method": "ui.render", "params": {"id": 1, "size": 9000}}\n' % client.next_id)
        time.sleep(0.02)
        answered = 0
        while not select.select([client.sock], [], [], 0)[0]:
            other.ok("ui.inspect")
            if not select.select([client.sock], [], [], 0)[0]:
                answered += 1  # and the render still running
        line = client.file.readline()
        if b'"ok":true' not in line.replace(b" ", b"") or b'"width":9000' not in line.replace(b" ", b""):
            fail(f"ui.render of size 9000 answered {line[:200]!r}")
        if answered == 0:
            fail("no ui.inspect was answered while ui.render of size 9000 ran")

        quit_app(client, process)
    print("ok")


main()
