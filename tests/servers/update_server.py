#!/usr/bin/python3
"""HTTPS test server for the update check on 127.0.0.1, started by the tests.

Serves the files below --root. Two paths misbehave on purpose:
  /moved/<rest>  answers 302 with Location /<rest>
  /stall/<rest>  sends headers and then nothing for --stall seconds
Every request line is appended to --requests (when given), so a test can
tell whether the program asked at all.

Prints "PORT <n>" once it listens, then serves until stdin closes or it is
killed.
"""
import argparse
import http.server
import os
import ssl
import sys
import threading
import time

ap = argparse.ArgumentParser()
ap.add_argument("--root", required=True)
ap.add_argument("--cert", required=True)
ap.add_argument("--key", required=True)
ap.add_argument("--requests")
ap.add_argument("--stall", type=float, default=60.0)
args = ap.parse_args()

lock = threading.Lock()


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **kw):
        super().__init__(*a, directory=args.root, **kw)

    def log_message(self, fmt, *a):
        pass

    def do_GET(self):
        if args.requests:
            with lock, open(args.requests, "a") as f:
                f.write(self.path + "\n")
        if self.path.startswith("/moved/"):
            self.send_response(302)
            self.send_header("Location", self.path[len("/moved"):])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path.startswith("/stall/"):
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.flush()
            time.sleep(args.stall)
            return
        super().do_GET()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


httpd = Server(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(args.cert, args.key)
httpd.socket = context.wrap_socket(httpd.socket, server_side=True)
print("PORT %d" % httpd.server_address[1], flush=True)

threading.Thread(target=httpd.serve_forever, daemon=True).start()
try:
    sys.stdin.read()
except KeyboardInterrupt:
    pass
os._exit(0)
