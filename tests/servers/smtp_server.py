#!/usr/bin/python3
"""SMTP server of the tests (aiosmtpd) on 127.0.0.1.

Prints "PORT <n>" once it listens and runs until its standard input closes.
Every accepted message is written to <out>/<n>.eml with <n>.json beside it
(envelope, login); every AUTH attempt is appended to <out>/auth.txt as
"<mechanism> <login or ->" so that tests can see which mechanisms were used.
"""
import argparse
import asyncio
import base64
import hashlib
import hmac
import json
import os
import socket
import ssl
import sys
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Handler:
    def __init__(self, args):
        self.args = args
        self.count = 0

    def note_auth(self, mech, login):
        with open(os.path.join(self.args.out, "auth.txt"), "a") as f:
            f.write("%s %s\n" % (mech, login or "-"))

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.args.stall:
            await asyncio.sleep(3600)
        if address in self.args.reject:
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.args.drop_data:
            server.transport.close()
            return "421 closing"
        if self.args.refuse_data:
            return "554 5.7.1 Message refused by policy"
        if self.args.slow_final:
            # Checks the message at length before it answers.
            await asyncio.sleep(self.args.slow_final)
        self.count += 1
        base = os.path.join(self.args.out, str(self.count))
        with open(base + ".eml.part", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".json", "w") as f:
            json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos, "helo": session.host_name,
                       "mail_options": envelope.mail_options,
                       "login": getattr(session.auth_data, "login", b"").decode() if session.auth_data else None,
                       "tls": server._tls_protocol is not None or self.args.mode == "implicit"}, f)
        os.rename(base + ".eml.part", base + ".eml")
        return "250 Message accepted"

    async def _cram(self, server, args, mech, digestmod):
        challenge = ("<%d.%d@test>" % (os.getpid(), time.time_ns())).encode()
        response = await server.challenge_auth(challenge)
        if not isinstance(response, bytes):
            return AuthResult(success=False, handled=False)
        try:
            user, digest = response.decode().rsplit(" ", 1)
        except ValueError:
            return AuthResult(success=False, handled=False)
        want = hmac.new(self.args.password.encode(), challenge, digestmod).hexdigest()
        ok = user == self.args.user and hmac.compare_digest(want, digest)
        self.note_auth(mech, user if ok else None)
        return AuthResult(success=ok, handled=False, auth_data=LoginPassword(user.encode(), b""))

    async def auth_CRAM__MD5(self, server, args):
        return await self._cram(server, args, "CRAM-MD5", hashlib.md5)

    async def auth_CRAM__SHA1(self, server, args):
        return await self._cram(server, args, "CRAM-SHA1", hashlib.sha1)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--mode", default="plain", choices=["plain", "starttls", "starttls-required", "implicit"])
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--user", default="")
    p.add_argument("--password", default="")
    p.add_argument("--mechs", default="", help="offered AUTH mechanisms; empty: all")
    p.add_argument("--reject", default="", help="comma-separated rejected recipients")
    p.add_argument("--drop-data", action="store_true")
    p.add_argument("--stall", action="store_true", help="no answer to RCPT")
    p.add_argument("--refuse-data", action="store_true", help="refuse every whole message (554)")
    p.add_argument("--slow-final", type=float, default=0, help="seconds before the reply to a whole message")
    p.add_argument("--smtputf8", action="store_true", help="offer SMTPUTF8")
    p.add_argument("--tls13-only", action="store_true", help="refuse TLS below 1.3")
    p.add_argument("--auth-required", action="store_true", help="no mail without a login (530)")
    args = p.parse_args()
    args.reject = [a for a in args.reject.split(",") if a]
    handler = Handler(args)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        handler.note_auth(mechanism, auth_data.login.decode() if ok else None)
        return AuthResult(success=ok, handled=False)

    context = None
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
        if args.tls13_only:
            context.minimum_version = ssl.TLSVersion.TLSv1_3
    all_mechs = {"LOGIN", "PLAIN", "CRAM-MD5", "CRAM-SHA1"}
    offered = set(m for m in args.mechs.split(",") if m) or all_mechs
    kwargs = dict(authenticator=authenticator if args.user else None,
                  auth_require_tls=False,
                  auth_required=args.auth_required,
                  auth_exclude_mechanism=sorted(all_mechs - offered) if args.user else sorted(all_mechs),
                  hostname="smtp.test", enable_SMTPUTF8=args.smtputf8)
    if args.mode in ("starttls", "starttls-required"):
        kwargs["tls_context"] = context
        kwargs["require_starttls"] = args.mode == "starttls-required"

    class Factory(Controller):
        def factory(self):
            return SMTP(self.handler, **kwargs)

    port = free_port()
    controller = Factory(handler, hostname="127.0.0.1", port=port,
                         ssl_context=context if args.mode == "implicit" else None)
    # The readiness probe of the controller would fail on an implicit TLS
    # socket whose certificate it does not trust; the port answering is enough.
    def trigger():
        with socket.create_connection(("127.0.0.1", port), 1.0):
            time.sleep(0.2)
    controller._trigger_server = trigger
    controller.start()
    print("PORT %d" % port, flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == "__main__":
    main()
