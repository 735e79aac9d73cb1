#!/usr/bin/python3
"""The running program left alone on the demo library, once its photos and thumbnails are in:
its frames run for the channel's requests and for its own wake-ups, and none of them presents
anything, since nothing on screen changed ("ui.inspect"'s frame counters)."""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, ended_on_exit, fail, frames_until, quit_app, scaled, start  # noqa: E402

# The program's own frames (wake-ups it asks for itself) to see pass, beyond those the
# requests ran.
OWN_FRAMES = 3


def settled(seen):
    perf = seen["perf"]
    return (perf["thumbTextures"] > 0 and perf["rendersInFlight"] == 0 and perf["renderQueue"] == 0
            and not seen["tasks"] and seen["loupe"] is not None)


def idle_presents_nothing(program, env):
    process, port = start(program, ["--memory"], env)
    with ended_on_exit(process):
        client = Client(port)
        frames_until(client, "the demo library settled", settled)
        # The last fades and hovers of start-up end; from then on nothing changes.
        first = frames_until(client, "the frames settled", lambda seen: seen["frames"]["presented"] > 0)
        for _ in range(20):
            again = client.ok("ui.inspect")
            if again["frames"]["presented"] == first["frames"]["presented"]:
                break
            first = again
        requests = 0
        deadline = time.monotonic() + scaled(60)
        while True:
            seen = client.ok("ui.inspect")
            requests += 1
            frames = seen["frames"]
            if frames["presented"] != first["frames"]["presented"]:
                fail(f"an untouched window presented {frames['presented'] - first['frames']['presented']} frames "
                     f"in {frames['passes'] - first['frames']['passes']} passes")
            if frames["passes"] - first["frames"]["passes"] - requests >= OWN_FRAMES:
                break
            if time.monotonic() > deadline:
                fail(f"the program ran no frame of its own: {frames}")
            # Longer than the loop's longest wait with nothing to do, which each request starts
            # again.
            time.sleep(1.5)
        quit_app(client, process)


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        idle_presents_nothing(program, environment(home))
    print("ok")


main()
