#!/usr/bin/python3
"""FTP test server on 127.0.0.1 (pyftpdlib), started by the tests.

Prints "PORT <n>" once it listens, then serves until stdin closes or it is
killed. Faults are injected by handler subclasses chosen with --fault.
"""
import argparse
import os
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib import handlers
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

try:
    from pyftpdlib.handlers import TLS_FTPHandler
except ImportError:  # no OpenSSL binding: TLS tests skip
    TLS_FTPHandler = None

ap = argparse.ArgumentParser()
ap.add_argument("--root", required=True)
ap.add_argument("--user", default="anna")
ap.add_argument("--password", default="s3cret")
ap.add_argument("--cert")
ap.add_argument("--key")
ap.add_argument("--tls-required", action="store_true")
ap.add_argument("--no-mlsd", action="store_true")
ap.add_argument("--fault", default="")
ap.add_argument("--anonymous", action="store_true", help="also let \"anonymous\" in, with write rights")
ap.add_argument("--once-file", help="a fault that acts once marks this file")
ap.add_argument("--max-logins", type=int, default=0, help="connections at once from one address (0: any)")
ap.add_argument("--retr-rate", type=int, default=0, help="bytes a second each download is sent at (0: at once)")
ap.add_argument("--retr-log", help="each file downloaded is added to this file, as a path below --root")
ap.add_argument("--whole-log", help="each file sent whole (from its first byte to its last, not cut) is added to "
                "this file, as a path below --root")
ap.add_argument("--command-log", help="every command line received is added to this file")
ap.add_argument("--no-chmod", action="store_true",
                help="the account may not change modes: SITE CHMOD is refused with 550")
ap.add_argument("--opts-utf8", type=int, default=0, help="reply code to \"OPTS UTF8 ON\" (0: the library's)")
ap.add_argument("--list-delay", type=float, default=0, help="seconds each listing waits before it answers")
ap.add_argument("--knows-host", action="store_true", help="takes HOST (else: not understood)")
ap.add_argument("--keep-bytes", action="store_true",
                help="names keep their bytes that are not UTF-8, as servers that store names as bytes do")
ap.add_argument("--proxy", default="", help="stands in front of itself as an FTP proxy of this logon kind: "
                "user-site, site, open, user-pass, transparent, user-host-fwid (proxy account fw/fwpw)")
args = ap.parse_args()

base = FTPHandler
if args.cert:
    if TLS_FTPHandler is None:
        print("NO-TLS", flush=True)
        sys.exit(3)
    base = TLS_FTPHandler


def once():
    """True the first time only (across connections)."""
    if not args.once_file or os.path.exists(args.once_file):
        return False
    open(args.once_file, "w").close()
    return True


stor_count = 0
# Commands seen, by name, across connections (for "421:<CMD>:<n>").
command_counts = {}


class Handler(base):
    use_gmt_times = True
    if args.keep_bytes:
        unicode_errors = "surrogateescape"

        def push(self, s):
            # Replies name paths too (257 of MKD): their bytes go back as they came.
            handlers.asynchat.async_chat.push(self, s.encode("utf8", "surrogateescape"))
    if args.cert:
        certfile = args.cert
        keyfile = args.key
        tls_control_required = args.tls_required
        tls_data_required = args.tls_required

    def ftp_FEAT(self, line):
        if args.no_mlsd:
            feats = ["MDTM", "SIZE", "UTF8", "EPSV", "PASV"]
            self.push("211-Features supported:\r\n" + "".join(" %s\r\n" % f for f in feats) + "211 End FEAT.\r\n")
            return
        return super().ftp_FEAT(line)

    def ftp_MLSD(self, path):
        if args.no_mlsd:
            self.respond("500 Command not understood.")
            return
        return super().ftp_MLSD(path)

    def ftp_STOR(self, file, mode="w"):
        # "die-stor:<n>": the whole server goes away at the n-th upload;
        # "425-stor:<n>": that upload alone is refused.
        if args.fault.startswith(("die-stor:", "425-stor:")):
            global stor_count
            stor_count += 1
            if stor_count == int(args.fault.split(":", 1)[1]):
                if args.fault.startswith("die-"):
                    os._exit(0)
                self.respond("425 Can't open data connection.")
                return
        if args.fault == "425-upload":
            self.respond("425 Can't open data connection.")
            return
        # "blank-to-underscore": a name's leading blank is stored as "_",
        # as servers that clean names on upload do.
        if args.fault == "blank-to-underscore":
            head, tail = os.path.split(file)
            if tail.startswith(" "):
                file = os.path.join(head, "_" + tail[1:])
        return super().ftp_STOR(file, mode)

    def ftp_LIST(self, path):
        if args.fault == "dos-list":
            lines = [
                "01-15-20  03:04PM       <DIR>          Sub Folder",
                "12-31-2023  23:59             1234 report.txt",
                "01-15-20  03:04PM                3 ..",
                "01-15-20  03:04PM                3 a/b",
            ]
            self.push_dtp_data(("\r\n".join(lines) + "\r\n").encode("utf-8"), isproducer=False, cmd="LIST")
            return
        return super().ftp_LIST(path)

    def ftp_CWD(self, path):
        if args.fault == "odd-cwd":
            # Replies a folder of its own liking, and then nothing at all.
            ok = super().ftp_CWD(path)
            return ok
        return super().ftp_CWD(path)

    def ftp_USER(self, line):
        if args.fault == "proxy-site":
            # A proxy that wants "SITE host" before the real login.
            if not getattr(self, "_site", False):
                if line == "fw":
                    self.respond("331 Proxy password required.")
                    self._fw = True
                    return
                self.respond("530 Login to the proxy first.")
                return
        return super().ftp_USER(line)

    def ftp_PASS(self, line):
        if args.fault == "proxy-site" and getattr(self, "_fw", False) and not getattr(self, "_site", False):
            if line != "fwpw":
                self.respond("530 Wrong proxy password.")
                return
            self.respond("230 Proxy login ok, send SITE host.")
            self._fwok = True
            return
        return super().ftp_PASS(line)

    def ftp_SITE(self, line):
        if args.fault == "proxy-site" and getattr(self, "_fwok", False):
            self._site = True
            self.respond("220 Connected to " + line)
            return
        self.respond("500 SITE not understood.")

    def _delete_refused(self, path):
        # "no-delete:<name>": nothing named so, or at or below a folder named so, goes.
        if not args.fault.startswith("no-delete:"):
            return False
        if args.fault.split(":", 1)[1] not in os.path.normpath(path).split(os.sep):
            return False
        self.respond("550 Deletion not allowed here.")
        return True

    def ftp_MKD(self, path):
        # "no-mkd:<name>": no folder of that name is made.
        if args.fault.startswith("no-mkd:") and os.path.basename(os.path.normpath(path)) == args.fault.split(":", 1)[1]:
            self.respond("550 Cannot create directory here.")
            return
        return super().ftp_MKD(path)

    def ftp_CDUP(self, path):
        # A server without one folder up: the client must name the folder.
        if args.fault == "no-cdup":
            self.respond("502 CDUP not implemented.")
            return
        return super().ftp_CDUP(path)

    def ftp_DELE(self, path):
        if self._delete_refused(path):
            return
        return super().ftp_DELE(path)

    def ftp_RMD(self, path):
        if self._delete_refused(path):
            return
        return super().ftp_RMD(path)

    # "no-rnfr", "no-rnto": every rename is refused at that step;
    # "rnto-no-overwrite": a rename onto an existing file is refused, as
    # servers that do not rename over do.
    def ftp_RNFR(self, path):
        if args.fault == "no-rnfr":
            self.respond("550 Renaming not allowed here.")
            return
        return super().ftp_RNFR(path)

    # "no-mfmt": every time set is refused.
    def ftp_MFMT(self, path, timeval):
        if args.fault == "no-mfmt":
            self.respond("550 Setting times is not allowed here.")
            return
        return super().ftp_MFMT(path, timeval)

    # "rename-restamps": a renamed file gets the time of the rename, as
    # servers that copy on rename (object stores) do.
    def ftp_RNTO(self, path):
        if args.fault == "no-rnto" or (args.fault == "rnto-no-overwrite" and os.path.exists(path)):
            self.respond("553 Rename refused.")
            # The server forgets the source, as after any RNTO.
            self._rnfr = None
            return
        result = super().ftp_RNTO(path)
        if args.fault == "rename-restamps" and os.path.exists(path):
            os.utime(path, None)
        return result

    # "flip-stored:<text>": a file uploaded under a name holding the text
    # is stored with one byte changed, its size right (a disk or a server
    # that damages what it keeps).
    def on_file_received(self, file):
        if args.fault.startswith("flip-stored:") and args.fault.split(":", 1)[1] in os.path.basename(file):
            with open(file, "r+b") as f:
                f.seek(0, os.SEEK_END)
                size = f.tell()
                if size > 0:
                    f.seek(size // 2)
                    b = f.read(1)
                    f.seek(size // 2)
                    f.write(bytes([b[0] ^ 0xFF]))

    def ftp_RETR(self, file):
        # "no-retr:<name>": a file of that name cannot be read.
        if args.fault.startswith("no-retr:") and os.path.basename(file) == args.fault.split(":", 1)[1]:
            self.respond("550 Permission denied.")
            return
        if args.retr_log:
            with open(args.retr_log, "a", encoding="utf-8") as log:
                log.write(os.path.relpath(os.path.realpath(file), os.path.realpath(args.root)) + "\n")
        self._sent_from = self._restart_position
        return super().ftp_RETR(file)

    def on_file_sent(self, file):
        if args.whole_log and getattr(self, "_sent_from", 0) == 0:
            with open(args.whole_log, "a", encoding="utf-8") as log:
                log.write(os.path.relpath(os.path.realpath(file), os.path.realpath(args.root)) + "\n")
        super().on_file_sent(file)

    # ---- the proxy logons ----------------------------------------------
    # The proxy's own account is fw/fwpw; "host" is how the client names
    # the real server (127.0.0.1:<port>).
    def _proxy_host(self):
        return "127.0.0.1:%d" % self.server.address[1]

    def _proxy_step(self, cmd, arg):
        """Handles a logon command the proxy takes itself; True when done."""
        kind = args.proxy
        host = self._proxy_host()
        st = self.__dict__.setdefault("_px", {"fw": False, "open": False, "pass": None})
        if kind in ("user-site", "site", "open", "transparent") and not st["fw"]:
            if cmd == "USER":
                st["user"] = arg
                self.respond("331 Proxy password required." if arg == "fw" else "530 Log in to the proxy first.")
                return True
            if cmd == "PASS":
                if st.get("user") == "fw" and arg == "fwpw":
                    st["fw"] = True
                    self.respond("230 Proxy login ok.")
                else:
                    self.respond("530 Wrong proxy login.")
                return True
            self.respond("530 Log in to the proxy first.")
            return True
        if kind in ("site", "open") and not st["open"]:
            if cmd == ("SITE" if kind == "site" else "OPEN") and arg == host:
                st["open"] = True
                self.respond("220 Connected to " + arg)
            else:
                self.respond("530 Name the server first.")
            return True
        if cmd == "USER":
            real = None
            if kind == "user-site" and arg.endswith("@" + host):
                real = arg[: -len(host) - 1]
            elif kind == "user-pass" and arg.endswith("@fw@" + host):
                real = arg[: -len(host) - 4]
            elif kind == "user-host-fwid" and arg.endswith("@" + host + " fw"):
                real = arg[: -len(host) - 4]
            elif kind in ("site", "open", "transparent"):
                real = arg
            if real is None:
                self.respond("530 Not a logon this proxy takes.")
                return True
            FTPHandler.ftp_USER(self, real)
            return True
        if cmd == "PASS":
            if kind == "user-pass":
                if not arg.endswith("@fwpw"):
                    self.respond("530 Wrong proxy password.")
                    return True
                FTPHandler.ftp_PASS(self, arg[: -len("@fwpw")])
                return True
            if kind == "user-host-fwid":
                if st["pass"] is None:
                    st["pass"] = arg
                    self.respond("332 Firewall password required.")
                    return True
                if arg != "fwpw":
                    self.respond("530 Wrong firewall password.")
                    return True
                FTPHandler.ftp_PASS(self, st["pass"])
                return True
        return False

    def pre_process_command(self, line, cmd, arg):
        if args.command_log:
            with open(args.command_log, "a", encoding="utf-8") as log:
                log.write(line + "\n")
        if args.proxy and not self.authenticated and cmd in ("USER", "PASS", "SITE", "OPEN"):
            if self._proxy_step(cmd, arg):
                return
        if args.opts_utf8 and cmd == "OPTS" and arg.upper() == "UTF8 ON":
            self.respond("%d UTF8 set to on." % args.opts_utf8)
            return
        if cmd == "HOST" and args.knows_host:
            self.respond("220 Host accepted.")
            return
        # "421:<CMD>:<n>": the n-th such command is answered by the server
        # closing the control connection, as an idle time-out or a shutdown
        # does (later ones are served).
        if args.fault.startswith("421:"):
            _, name, nth = args.fault.split(":")
            if cmd == name:
                command_counts[cmd] = command_counts.get(cmd, 0) + 1
                if command_counts[cmd] == int(nth):
                    self.respond("421 Service not available, closing control connection.")
                    self.close_when_done()
                    return
        if args.fault == "proxy-site" and cmd == "SITE":
            return self.ftp_SITE(arg)
        if args.fault == "stall-retr" and cmd == "RETR":
            time.sleep(3)
        if args.fault == "stall-list" and cmd in ("MLSD", "LIST"):
            time.sleep(3)
        if args.list_delay and cmd in ("MLSD", "LIST"):
            time.sleep(args.list_delay)
        if args.fault == "list-options-are-names" and cmd == "LIST" and arg.startswith("-"):
            # A server that knows no ls options looks for a file of that name.
            self.respond("550 No such file or directory.")
            return
        return super().pre_process_command(line, cmd, arg)


if args.fault == "proxy-site":
    Handler.proto_cmds = dict(Handler.proto_cmds)
    Handler.proto_cmds["SITE"] = dict(Handler.proto_cmds["SITE"], auth=False)
    Handler.proto_cmds["USER"] = dict(Handler.proto_cmds["USER"], auth=False)
    Handler.proto_cmds["PASS"] = dict(Handler.proto_cmds["PASS"], auth=False)

# Data connections that break in the middle of their first transfer; with
# "die-upload" the whole server goes away there, as a lost line would.
if args.fault in ("drop-upload", "drop-download", "die-upload"):
    from pyftpdlib.handlers import DTPHandler, TLS_DTPHandler as _T
    dtp_base = Handler.dtp_handler

    class DropDTP(dtp_base):
        def handle_read(self):
            if args.fault == "die-upload" and self.receive and self.get_transmitted_bytes() > 100000:
                os._exit(0)
            if args.fault == "drop-upload" and self.receive and self.get_transmitted_bytes() > 100000 and once():
                self.close()
                return
            return super().handle_read()

        # The base class reads through an alias of its own handle_read.
        handle_read_event = handle_read

        def initiate_send(self):
            if args.fault == "drop-download" and not self.receive and self.get_transmitted_bytes() > 100000 and once():
                self.close()
                return
            return super().initiate_send()

    Handler.dtp_handler = DropDTP
    # sendfile() bypasses initiate_send, and with it the break.
    Handler.use_sendfile = False

# Plain connections only.
if args.retr_rate:
    from pyftpdlib.handlers import ThrottledDTPHandler

    class SlowDTP(ThrottledDTPHandler):
        write_limit = args.retr_rate

    Handler.dtp_handler = SlowDTP
    Handler.use_sendfile = False

authorizer = DummyAuthorizer()
authorizer.add_user(args.user, args.password, args.root, perm="elradfmwT" if args.no_chmod else "elradfmwMT")
if args.anonymous:
    import warnings
    with warnings.catch_warnings():
        # Write rights for anonymous are what the test wants.
        warnings.simplefilter("ignore")
        authorizer.add_anonymous(args.root, perm="elradfmwMT")
Handler.authorizer = authorizer
Handler.passive_ports = None
Handler.banner = "Test FTP server ready."
Handler.permit_foreign_addresses = False

server = FTPServer(("127.0.0.1", 0), Handler)
if args.max_logins:
    server.max_cons_per_ip = args.max_logins
print("PORT %d" % server.address[1], flush=True)


def watch_stdin():
    sys.stdin.read()
    os._exit(0)


threading.Thread(target=watch_stdin, daemon=True).start()
server.serve_forever(timeout=0.2)
