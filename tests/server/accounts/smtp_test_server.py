"""A loopback SMTP server for the mail tests (Debian's python3-aiosmtpd).

    python3 smtp_test_server.py --port N --folder DIR [--mode accept|fail-once|refuse]
                                [--user NAME --password TEXT]

Each message it takes is written to DIR as NNN.eml (the data as received)
beside NNN.json (the envelope). --mode fail-once answers the first DATA
with 451, refuse answers every DATA with 550. With --user, AUTH is required
(over the plain connection: the test has no certificate). Once it listens
it writes DIR/ready; it stops on SIGTERM.
"""

import argparse
import json
import os
import signal
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


class Handler:
    def __init__(self, folder, mode):
        self.folder = folder
        self.mode = mode
        self.taken = 0
        self.failed = 0

    async def handle_DATA(self, server, session, envelope):
        if self.mode == "refuse":
            return "550 5.7.1 Refused for good"
        if self.mode == "fail-once" and self.failed == 0:
            self.failed += 1
            return "451 4.3.0 Try again later"
        self.taken += 1
        stem = os.path.join(self.folder, "%03d" % self.taken)
        with open(stem + ".json.tmp", "w") as out:
            json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos}, out)
        os.rename(stem + ".json.tmp", stem + ".json")
        with open(stem + ".eml.tmp", "wb") as out:
            out.write(envelope.original_content or envelope.content)
        os.rename(stem + ".eml.tmp", stem + ".eml")
        return "250 2.0.0 Taken"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--mode", default="accept", choices=["accept", "fail-once", "refuse"])
    parser.add_argument("--user")
    parser.add_argument("--password")
    options = parser.parse_args()

    extra = {}
    if options.user:
        expected = (options.user.encode(), options.password.encode())

        def authenticate(server, session, envelope, mechanism, auth_data):
            return AuthResult(success=(auth_data.login, auth_data.password) == expected, handled=False)

        extra = dict(authenticator=authenticate, auth_required=True, auth_require_tls=False)

    controller = Controller(Handler(options.folder, options.mode), hostname="127.0.0.1", port=options.port,
                            **extra)
    controller.start()
    with open(os.path.join(options.folder, "ready"), "w") as out:
        out.write("%d\n" % os.getpid())

    stopped = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stopped.set())
    signal.signal(signal.SIGINT, lambda *_: stopped.set())
    stopped.wait()
    controller.stop()


if __name__ == "__main__":
    main()
