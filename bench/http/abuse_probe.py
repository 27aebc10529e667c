#!/usr/bin/env python3
"""Two abuse probes against brazzly-server builds, each on loopback, each
build measured in the same run so the figures compare:

  flood    one source (127.0.0.1) opens FLOOD idle connections, then other
           clients (from 127.0.0.2) ask for the categories; counts how many
           of them were answered within the wait.
  trailer  CONNS chunked requests each send TRAILER bytes of trailer (one
           field, or fields of a MiB each) or of one chunk extension; reads
           the server's peak RSS (VmHWM) and its RSS once they have ended.

  gone     LISTENERS devices of one topic long-poll, each on a connection
           of its own; times the sender's /push/send to the topic while they
           wait; then every client closes and the server's sockets still in
           CLOSE-WAIT a second later are counted.

  abuse_probe.py SERVER [SERVER...]   (a build's brazzly-server executable,
                                       with its catalogue folder beside it)
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

FLOOD = 1200
MOST_CONNECTIONS = 1000
OTHERS = 8
OTHER_WAIT = 10.0
CONNS = 4
TRAILER = 64 * 1024 * 1024
PIECE = 1024 * 1024


def start(binary, data, extra):
    process = subprocess.Popen([binary, "--data", data, "--port", "0", *extra],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = process.stdout.readline().strip()  # http://127.0.0.1:PORT/api
    port = int(line.rsplit(":", 1)[1].split("/")[0])
    return process, port


def stop(process):
    process.terminate()
    try:
        process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def ask(port, source, deadline):
    request = b"GET /api/getCategories.php HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=max(0.1, deadline - time.monotonic()),
                                      source_address=(source, 0)) as s:
            s.sendall(request)
            s.settimeout(max(0.1, deadline - time.monotonic()))
            return s.recv(64).startswith(b"HTTP/1.1 200")
    except OSError:
        return False


def flood(binary, data):
    process, port = start(binary, data, ["--most-connections", str(MOST_CONNECTIONS)])
    held = []
    try:
        began = time.monotonic()
        for _ in range(FLOOD):
            s = socket.socket()
            s.setblocking(False)
            s.connect_ex(("127.0.0.1", port))
            held.append(s)
        time.sleep(0.5)
        # One request on each, so each is a kept-alive idle connection.
        request = b"GET /api/getCategories.php HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
        for s in held:
            try:
                s.send(request)
            except OSError:
                pass
        time.sleep(1.0)
        deadline = time.monotonic() + OTHER_WAIT
        answered = 0
        asked = time.monotonic()
        for _ in range(OTHERS):
            answered += ask(port, "127.0.0.2", deadline)
        took = time.monotonic() - asked
        return answered, took, time.monotonic() - began
    finally:
        for s in held:
            s.close()
        stop(process)


HEAD = (b"POST /api/getCookingTimes.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        b"Transfer-Encoding: chunked\r\n\r\n")
SHAPES = {
    "one trailer field": (HEAD + b"1\r\na\r\n0\r\nX-Filler: ", lambda i: b"a" * PIECE, b"\r\n\r\n"),
    "trailer fields of 1 MiB": (HEAD + b"1\r\na\r\n0\r\n",
                                lambda i: b"X-F%d: " % i + b"a" * (PIECE - 16) + b"\r\n", b"\r\n"),
    "one chunk extension": (HEAD + b"1;e=", lambda i: b"a" * PIECE, b"\r\na\r\n0\r\n\r\n"),
}


def trailer(binary, data, shape):
    start_bytes, piece_of, end_bytes = SHAPES[shape]
    process, port = start(binary, data, [])
    try:
        base = status_kib(process.pid, "VmRSS")
        sockets = []
        for _ in range(CONNS):
            s = socket.create_connection(("127.0.0.1", port), timeout=5)
            s.sendall(start_bytes)
            sockets.append(s)
        refused = 0
        for s in sockets:
            try:
                for i in range(TRAILER // PIECE):
                    s.sendall(piece_of(i))
                s.sendall(end_bytes)
            except OSError:
                pass
            try:
                s.settimeout(10)
                refused += s.recv(64).startswith(b"HTTP/1.1 4")
            except OSError:
                pass
        peak = status_kib(process.pid, "VmHWM")
        if process.poll() is not None:
            return base, 0, 0, f"the server ended ({process.returncode}); "
        for s in sockets:
            s.close()
        time.sleep(1.0)
        after = status_kib(process.pid, "VmRSS")
        return base, peak, after, ""  + f"{refused} of {CONNS} refused with 4xx; "
    finally:
        stop(process)


LISTENERS = 2000


def supports(binary, flag):
    return flag in subprocess.run([binary, "--help"], capture_output=True, text=True).stdout


def post(port, path, body):
    with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
        s.sendall(b"POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                  b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s"
                  % (path.encode(), len(body), body.encode()))
        answer = b""
        while chunk := s.recv(4096):
            answer += chunk
        return answer.split(b"\r\n\r\n", 1)[1].decode()


def gone(binary, data):
    extra = ["--registrations-per-hour", "100000", "--most-connections", "10000"]
    if supports(binary, "--connections-per-source"):
        extra += ["--connections-per-source", "10000"]
    process, port = start(binary, data, extra)
    try:
        tokens = [post(port, "/push/register", "").split('"')[3] for _ in range(LISTENERS)]
        for token in tokens:
            post(port, "/push/subscribe", f"token={token}&topic=Probe")
        held = []
        for token in tokens:
            s = socket.create_connection(("127.0.0.1", port), timeout=5)
            body = f"token={token}&after=0&wait=30".encode()
            s.sendall(b"POST /push/poll HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s"
                      % (len(body), body))
            held.append(s)
        time.sleep(1.0)
        with open(os.path.join(data, "push-sender.key")) as key_file:
            key = key_file.read().strip()
        began = time.monotonic()
        sent = post(port, "/push/send", f"key={key}&topic=Probe&body=hello")
        send_took = time.monotonic() - began
        # New polls, which the old ones' answers left unsent, so the
        # clients that close next are all waiting.
        for s in held:
            s.close()
        held = []
        for token in tokens:
            s = socket.create_connection(("127.0.0.1", port), timeout=5)
            body = f"token={token}&after=999999&wait=30".encode()
            s.sendall(b"POST /push/poll HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s"
                      % (len(body), body))
            held.append(s)
        time.sleep(1.0)
        for s in held:
            s.close()
        time.sleep(1.0)
        listing = subprocess.run(["ss", "-tan", "state", "close-wait", f"sport = :{port}"],
                                 capture_output=True, text=True).stdout
        return max(0, len(listing.strip().splitlines()) - 1), send_took, sent
    finally:
        stop(process)


def main():
    figures = []
    for binary in sys.argv[1:]:
        figure = {}
        figures.append(figure)
        data = tempfile.mkdtemp(prefix="abuse-probe-")
        try:
            answered, took, _ = flood(binary, data)
            print(f"{binary}\n  flood: {FLOOD} idle sockets from 127.0.0.1 (cap {MOST_CONNECTIONS}); "
                  f"{answered} of {OTHERS} others answered in {took:.1f} s")
            figure["answered"] = answered
            waiting, send_took, sent = gone(binary, data)
            figure["send ms"] = send_took * 1000
            figure["close-wait"] = waiting
            print(f"  send: /push/send to {LISTENERS} waiting polls answered in {send_took * 1000:.1f} ms ({sent})")
            print(f"  gone: {LISTENERS} long-polls closed by their clients; "
                  f"{waiting} server sockets in CLOSE-WAIT 1 s later")
            for shape in SHAPES:
                base, peak, after, refused = trailer(binary, data, shape)
                figure[f"{shape} peak MiB"] = peak >> 10 if peak else None
                print(f"  {shape}: {CONNS} x {TRAILER >> 20} MiB; RSS {base >> 10} MiB at start, "
                      f"peak {peak >> 10} MiB, {after >> 10} MiB after they ended; {refused}")
        finally:
            shutil.rmtree(data, ignore_errors=True)
    # Each later build against the first, measured in this same run.
    for binary, figure in zip(sys.argv[2:], figures[1:]):
        print(f"{binary} against {sys.argv[1]}:")
        for name, value in figure.items():
            base = figures[0].get(name)
            shown = "the first build ended" if base is None else (
                f"{base:.1f} -> {value:.1f}" + (f" (ratio {base / value:.1f})" if value and base else ""))
            print(f"  {name}: {shown}")


if __name__ == "__main__":
    main()
