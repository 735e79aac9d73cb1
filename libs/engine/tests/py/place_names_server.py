"""A plain HTTP server on 127.0.0.1 for the place-name download's tests.

  place_names_server.py FOLDER
      serves FOLDER's files by path on a port of its own, printed as "port N"; a request
      under "/hold/" gets no answer until the server's input closes, which also ends it
"""
import functools
import http.server
import os
import sys
import threading

release = threading.Event()


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.path.startswith("/hold/"):
            release.wait()
            return
        super().do_GET()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=sys.argv[1]))
server.daemon_threads = True
server.handle_error = lambda request, address: None  # a client killed mid-answer
print("port", server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
release.set()
os._exit(0)
