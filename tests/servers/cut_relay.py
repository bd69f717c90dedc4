#!/usr/bin/env python3
"""A TCP relay for the FTP tests that breaks transfers at chosen points.

It forwards each client's control connection to a server on 127.0.0.1
and, while the control connection is plain text, its passive data
connections too (the port of every PASV or EPSV reply is replaced by one of
the relay's). Once the bytes a session's client sent reach --after, the
relay aborts what --cut names:

  data          the data connection carrying them
  control       the session's control connection (and its data connections)
  control-bytes the control connection, counting the bytes the client sent
                on it; for TLS sessions, where data cannot be followed
  stall         nothing: the data connection carrying them stays open, but
                the relay reads no more of it, as a server that hangs
  quit          the control connection, when the client ends the session
                with QUIT (--after unused): its work went through, and with
                --refuse the server is away for the next

--sessions n cuts only the first n sessions (0: every session), so a test
can show a reconnect that succeeds. --refuse n drops the next n connections
after each cut at once, as a server that is away for a while: the client's
own retries fail, a later reconnect succeeds. Prints "PORT <n>" once it listens and
serves until its standard input closes.
"""
import argparse
import asyncio
import re
import sys

ap = argparse.ArgumentParser()
ap.add_argument("--target-port", type=int, required=True)
ap.add_argument("--cut", choices=["none", "data", "control", "control-bytes", "stall", "quit"], default="none")
ap.add_argument("--after", type=int, default=0)
ap.add_argument("--sessions", type=int, default=0)
ap.add_argument("--refuse", type=int, default=0)
ap.add_argument("--root")  # given to every test server; unused here
args = ap.parse_args()

HOST = "127.0.0.1"
EPSV = re.compile(rb"^229 (.*)\((.)\2\2(\d+)\2\)(.*)$")
PASV = re.compile(rb"^227 (.*?)(\d+),(\d+),(\d+),(\d+),(\d+),(\d+)(.*)$")
session_count = 0
refusing = 0


class Session:
    def __init__(self, number):
        self.cutting = args.cut != "none" and (args.sessions == 0 or number < args.sessions)
        self.sent = 0
        self.plain = True
        self.control = []
        self.data = []
        self.done = False

    def count(self, n, on_data):
        """Counts client bytes; True when this one breaks the session."""
        if not self.cutting or self.done or args.cut == "quit":
            return False
        if (args.cut == "control-bytes") == on_data:
            return False
        self.sent += n
        if self.sent < args.after:
            return False
        return self.cut()

    def quits(self, chunk):
        """True when the client's QUIT breaks the session."""
        if not self.cutting or self.done or args.cut != "quit":
            return False
        if not (b"\n" + chunk).upper().replace(b"\r", b"").count(b"\nQUIT"):
            return False
        return self.cut()

    def cut(self):
        self.done = True
        global refusing
        refusing = args.refuse
        return True

    def abort(self, transports):
        for t in transports:
            t.abort()


STALL = object()


async def pump(reader, writer, on_chunk=None):
    try:
        while True:
            chunk = await reader.read(65536)
            if not chunk:
                break
            if on_chunk is not None:
                chunk = on_chunk(chunk)
                if chunk is STALL:
                    # Hangs on to both ends without reading or writing.
                    await asyncio.get_running_loop().create_future()
                if chunk is None:
                    return
            writer.write(chunk)
            await writer.drain()
    except (ConnectionError, OSError):
        pass
    finally:
        try:
            writer.close()
        except Exception:
            pass


async def open_data_relay(session, server_port):
    """A listener for one passive data connection; returns its port."""
    done = asyncio.get_running_loop().create_future()

    async def accept(c_reader, c_writer):
        server.close()
        try:
            s_reader, s_writer = await asyncio.open_connection(HOST, server_port)
        except OSError:
            c_writer.transport.abort()
            return
        pair = [c_writer.transport, s_writer.transport]
        session.data.append(pair)

        def upward(chunk):
            if session.count(len(chunk), True):
                if args.cut == "stall":
                    return STALL
                session.abort(pair if args.cut == "data" else pair + session.control)
                return None
            return chunk

        await asyncio.gather(pump(c_reader, s_writer, upward), pump(s_reader, c_writer))
        if not done.done():
            done.set_result(None)

    server = await asyncio.start_server(accept, HOST, 0)
    return server.sockets[0].getsockname()[1]


async def handle(c_reader, c_writer):
    global session_count, refusing
    if refusing > 0:
        refusing -= 1
        c_writer.transport.abort()
        return
    session = Session(session_count)
    session_count += 1
    try:
        s_reader, s_writer = await asyncio.open_connection(HOST, args.target_port)
    except OSError:
        c_writer.transport.abort()
        return
    session.control = [c_writer.transport, s_writer.transport]

    async def upward():
        try:
            while True:
                chunk = await c_reader.read(65536)
                if not chunk:
                    break
                if session.count(len(chunk), False) or session.quits(chunk):
                    session.abort(session.control)
                    return
                s_writer.write(chunk)
                await s_writer.drain()
        except (ConnectionError, OSError):
            pass
        finally:
            try:
                s_writer.close()
            except Exception:
                pass

    async def downward():
        pending = b""
        try:
            while True:
                chunk = await s_reader.read(65536)
                if not chunk:
                    break
                if not session.plain:
                    c_writer.write(chunk)
                    await c_writer.drain()
                    continue
                pending += chunk
                out = b""
                while b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    line = line.rstrip(b"\r")
                    m = EPSV.match(line)
                    if m:
                        port = await open_data_relay(session, int(m.group(3)))
                        d = m.group(2)
                        line = b"229 " + m.group(1) + b"(" + d * 3 + str(port).encode() + d + b")" + m.group(4)
                    else:
                        m = PASV.match(line)
                        if m:
                            sp = int(m.group(6)) * 256 + int(m.group(7))
                            port = await open_data_relay(session, sp)
                            line = (b"227 " + m.group(1) + b"127,0,0,1," + str(port // 256).encode() + b"," +
                                    str(port % 256).encode() + m.group(8))
                    if line.startswith(b"234 "):
                        session.plain = False
                    out += line + b"\r\n"
                    if not session.plain:
                        out += pending
                        pending = b""
                        break
                if out:
                    c_writer.write(out)
                    await c_writer.drain()
        except (ConnectionError, OSError):
            pass
        finally:
            try:
                c_writer.close()
            except Exception:
                pass

    await asyncio.gather(upward(), downward())


async def main():
    server = await asyncio.start_server(handle, HOST, 0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, sys.stdin.read)
    server.close()


asyncio.run(main())
