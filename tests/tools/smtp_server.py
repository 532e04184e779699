#!/usr/bin/python3
"""A local SMTP server for the e-mail tests: STARTTLS required, one account, and a list of
recipients it refuses, and
recipients whose first message it keeps but never confirms (the connection ends after the data). Listens on 127.0.0.1 at a free port, prints "READY PORT" once it takes
connections, and stops when its standard input closes or after --lifetime seconds. Each message
it accepts becomes MAILDIR/N.json (envelope recipients, To, Subject, the attachment's name) and
MAILDIR/N.att (the attachment's bytes, decoded)."""
import argparse
import email
import email.policy
import json
import os
import socket
import ssl
import sys
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Handler:
    def __init__(self, maildir, refused, drop_once):
        self.maildir = maildir
        self.refused = set(refused)
        self.drop_once = set(drop_once)
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused:
            return "550 5.1.1 <%s>: mailbox unavailable" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        msg = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        files = [p for p in msg.iter_attachments()]
        base = os.path.join(self.maildir, "%d" % self.count)
        info = {"rcpt": envelope.rcpt_tos, "to": str(msg["To"]), "subject": str(msg["Subject"]),
                "attachments": [p.get_filename() for p in files]}
        if files:
            with open(base + ".att", "wb") as f:
                f.write(files[0].get_content())
        with open(base + ".part", "w") as f:
            json.dump(info, f)
        os.rename(base + ".part", base + ".json")
        dropped = [r for r in envelope.rcpt_tos if r in self.drop_once]
        if dropped:
            # Kept, but never confirmed: the connection ends before the reply.
            self.drop_once.difference_update(dropped)
            server.transport.abort()
            return "250 Message accepted"
        return "250 Message accepted"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--maildir", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--refuse", action="append", default=[])
    p.add_argument("--drop-after-data-once", action="append", default=[])
    p.add_argument("--implicit-tls", action="store_true")
    p.add_argument("--lifetime", type=float, default=120)
    a = p.parse_args()

    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(a.cert, a.key)

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == a.user.encode()
              and auth_data.password == a.password.encode())
        # handled=False: the server itself answers a failure with 535.
        return AuthResult(success=ok, handled=False)

    port = free_port()
    kwargs = dict(authenticator=authenticate, auth_required=True, auth_require_tls=True)
    if a.implicit_tls:
        controller = Controller(Handler(a.maildir, a.refuse, a.drop_after_data_once), hostname="127.0.0.1", port=port,
                                ssl_context=ctx, **kwargs)
    else:
        controller = Controller(Handler(a.maildir, a.refuse, a.drop_after_data_once), hostname="127.0.0.1", port=port,
                                tls_context=ctx, require_starttls=True, **kwargs)
    controller.start()
    print("READY %d" % port, flush=True)
    deadline = time.time() + a.lifetime
    done = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), done.set()), daemon=True).start()
    while not done.is_set() and time.time() < deadline:
        done.wait(0.2)
    controller.stop()


if __name__ == "__main__":
    main()
