#!/usr/bin/python3
"""HTTP proxy of the tests on 127.0.0.1 (CONNECT tunnels only, as an HTTPS
client uses a proxy), started by the tests.

With --user and --password every CONNECT must carry basic proxy
authentication with them; without it the proxy answers 407 and asks for it.
Tunnels lead to 127.0.0.1 only. Each CONNECT is appended to --requests as
"<target> <user or ->" ("<target> refused" when the credentials were
wrong or missing), so a test can tell that the program went through the
proxy and with what.

Prints "PORT <n>" once it listens, then serves until stdin closes or it is
killed.
"""
import argparse
import base64
import select
import socket
import socketserver
import sys
import threading

ap = argparse.ArgumentParser()
ap.add_argument("--requests")
ap.add_argument("--user")
ap.add_argument("--password")
args = ap.parse_args()

lock = threading.Lock()


def note(line):
    if args.requests:
        with lock, open(args.requests, "a") as f:
            f.write(line + "\n")


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        request = self.rfile.readline(65537).decode("latin-1").strip()
        headers = {}
        while True:
            line = self.rfile.readline(65537).decode("latin-1")
            if line in ("\r\n", "\n", ""):
                break
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        parts = request.split()
        if len(parts) != 3 or parts[0] != "CONNECT":
            self.wfile.write(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        target = parts[1]
        host, _, port = target.rpartition(":")
        user = "-"
        if args.user is not None:
            given = headers.get("proxy-authorization", "")
            expected = "Basic " + base64.b64encode(
                (args.user + ":" + (args.password or "")).encode("utf-8")).decode("ascii")
            if given != expected:
                note(target + " refused")
                self.wfile.write(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                                 b"Proxy-Authenticate: Basic realm=\"tests\"\r\n"
                                 b"Connection: close\r\nProxy-Connection: close\r\n"
                                 b"Content-Length: 0\r\n\r\n")
                return
            user = args.user
        if host not in ("127.0.0.1", "localhost"):
            note(target + " refused")
            self.wfile.write(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return
        try:
            upstream = socket.create_connection(("127.0.0.1", int(port)), timeout=10)
        except OSError:
            self.wfile.write(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            return
        note(target + " " + user)
        self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
        self.wfile.flush()
        client = self.connection
        upstream.settimeout(None)
        try:
            while True:
                ready, _, _ = select.select([client, upstream], [], [], 30)
                if not ready:
                    return
                for s in ready:
                    data = s.recv(65536)
                    if not data:
                        return
                    (upstream if s is client else client).sendall(data)
        except OSError:
            return
        finally:
            upstream.close()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", 0), Handler)
print("PORT %d" % server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
try:
    sys.stdin.read()
except KeyboardInterrupt:
    pass
server.shutdown()
