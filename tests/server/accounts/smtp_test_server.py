"""A loopback SMTP server for the mail tests (Debian's python3-aiosmtpd).

    python3 smtp_test_server.py --port N --folder DIR [--mode accept|fail-once|refuse]
                                [--user NAME --password TEXT] [--tls starttls|implicit]

Each message it takes is written to DIR as NNN.eml (the data as received)
beside NNN.json (the envelope). --mode fail-once answers the first DATA
with 451, refuse answers every DATA with 550. With --user, AUTH is required
(over the plain connection unless --tls). With --tls it makes a
certificate for 127.0.0.1 with the openssl tool (DIR/cert.pem, which the
test trusts) and either requires STARTTLS before MAIL or speaks TLS from
the start. Once it listens it writes DIR/ready; it stops on SIGTERM.
"""

import argparse
import json
import os
import signal
import ssl
import subprocess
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
    parser.add_argument("--tls", choices=["starttls", "implicit"])
    options = parser.parse_args()

    extra = {}
    if options.tls:
        cert = os.path.join(options.folder, "cert.pem")
        key = os.path.join(options.folder, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                        "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(cert, key)
        if options.tls == "starttls":
            extra.update(tls_context=context, require_starttls=True)
        else:
            extra.update(ssl_context=context)
    if options.user:
        expected = (options.user.encode(), options.password.encode())

        def authenticate(server, session, envelope, mechanism, auth_data):
            # Every login the server saw, so a test can tell none came.
            with open(os.path.join(options.folder, "logins"), "a") as out:
                out.write("%s tls=%s\n" % (mechanism, session.ssl is not None))
            return AuthResult(success=(auth_data.login, auth_data.password) == expected, handled=False)

        extra.update(authenticator=authenticate, auth_required=True, auth_require_tls=False)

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
