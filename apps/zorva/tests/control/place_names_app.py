#!/usr/bin/python3
"""The place-name download in the running program: "metadata.downloadPlaceNames" from a plain
HTTP server on the loopback address serving a dump this script writes, "metadata.placeNamesStatus"
reporting its places, and the "Place names downloaded" toast read by tesseract.
With ZORVA_TEST_SHOTS set, the screenshots are kept in that folder."""
import functools
import http.server
import os
import sys
import tempfile
import threading
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, need, quit_app, start, toast_words, until  # noqa: E402

CITIES = "".join(
    f"{i}\t{name}\t{name}\t\t{lat}\t{lon}\tP\tPPL\t{country}\t\t{admin1}\t\t\t\t0\t\t0\tEurope/Paris\t2024-01-01\n"
    for i, (name, lat, lon, country, admin1) in enumerate(
        [("Lyon", 45.75, 4.85, "FR", "84"), ("Nice", 43.7, 7.26, "FR", "93"), ("Bonn", 50.73, 7.1, "DE", "07")]))


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    """A plain HTTP server of `folder` on 127.0.0.1; its base address."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(QuietHandler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return f"http://127.0.0.1:{server.server_address[1]}/"


def main():
    need("tesseract", "convert")
    program = sys.argv[1]
    shots = os.environ.get("ZORVA_TEST_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        scratch = os.path.join(home, "scratch")
        dump = os.path.join(home, "dump")
        os.makedirs(scratch)
        os.makedirs(dump)
        with zipfile.ZipFile(os.path.join(dump, "cities15000.zip"), "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("cities15000.txt", CITIES)
        with open(os.path.join(dump, "admin1CodesASCII.txt"), "w") as f:
            f.write("FR.84\tAuvergne-Rhone-Alpes\n")
        with open(os.path.join(dump, "countryInfo.txt"), "w") as f:
            f.write("FR\tFRA\t250\tFR\tFrance\nDE\tDEU\t276\tGM\tGermany\n")
        base = serve(dump)

        process, port = start(program, ["--demo"], environment(home))
        client = Client(port)
        client.ok("ui.resize", {"width": 1280, "height": 800})
        client.ok("ui.set", {"view": "people"})
        status = lambda: client.ok("engine.execute", {"command": "metadata.placeNamesStatus"})  # noqa: E731
        if status()["downloaded"]:
            fail("place names downloaded before the download")
        # The toast lasts 1.4 s; a loaded machine may take longer to answer a screenshot, so a
        # missed toast is asked for again with another download.
        words = ""
        for attempt in range(4):
            started = client.ok("engine.execute", {"command": "metadata.downloadPlaceNames", "params": {"base": base}})
            if started.get("started") is not True:
                fail(f"the download did not start: {started}")
            until(lambda: not status()["downloading"], "the download's end")
            words = toast_words(client, scratch, shots, f"place-names-{attempt}")
            if "Place names downloaded" in words:
                break
        else:
            fail(f"no \"Place names downloaded\" toast; read: {words!r}")
        now = status()
        if now["downloaded"] is not True or now["lastDownload"] != {"places": 3} or now["lastError"] is not None:
            fail(f"the status after the download: {now}")
        if now["bytes"] != len(CITIES.encode()):
            fail(f"the cities file holds {now['bytes']} bytes, not {len(CITIES.encode())}")
        quit_app(client, process)
    print("ok")


main()
