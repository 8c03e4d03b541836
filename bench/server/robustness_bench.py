#!/usr/bin/env python3
"""Long notes, a killed database server and idle connections, on the real program.

    python3 bench/server/robustness_bench.py BUILD/src/app/starledger [--rounds 40]

Starts `starledger --serve` on a fresh data folder, adds one client, opens its
card, logs one short session and prints:
  * session notes saved through the journal form at 1 MB, 2 MB and the 4 MB
    field limit (ASCII and two-byte text, as the browser sends it): wall time
    of the whole action (upload, store, re-rendered card) — and that one byte
    more is refused with 413;
  * the database server (the program's PostgreSQL child) killed with SIGKILL:
    time from the kill until a journal save answers 200 (noticed, restarted,
    saved), and that the row is there;
  * answer time of GET / (the card of a client with one session) and of an
    action while 64 idle connections are held (half of them half-open:
    headers never finished), p50/p95, next to the same without them.
Figures only; nothing here is a pass/fail check.
"""
import http.client
import os
import re
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from program import start  # noqa: E402

MB = 1 << 20


def pct(values, p):
    values = sorted(values)
    k = max(0, min(len(values) - 1, int(round(p / 100 * len(values) + 0.5)) - 1))
    return values[k]


class Run:
    def __init__(self, exe, data_dir):
        self.proc, self.port, token = start(exe, data_dir)
        self.cookie = f"sl_session_{self.port}={token}"
        self.conn = None

    def request(self, method, path, body=None, timeout=120):
        if self.conn is None:
            self.conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        h = {"Cookie": self.cookie, "Host": f"127.0.0.1:{self.port}"}
        if method == "POST":
            h["Origin"] = f"http://127.0.0.1:{self.port}"
            h["Content-Type"] = "application/x-www-form-urlencoded"
        try:
            self.conn.request(method, path, body=body, headers=h)
            r = self.conn.getresponse()
            return r.status, r.read()
        except (ConnectionError, http.client.HTTPException, OSError):
            self.conn.close()
            self.conn = None
            raise

    def act(self, route, fields):
        return self.request("POST", "/act/" + route, urllib.parse.urlencode(fields))

    def wait_ready(self):
        while True:
            try:
                status, body = self.request("GET", "/")
                if status == 200 and b'hx-get="/view/app"' not in body:
                    return
            except OSError:
                pass
            time.sleep(0.02)

    def stop(self):
        if self.conn:
            self.conn.close()
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout=60)


def database_server_pid(pid):
    out = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", str(pid)], capture_output=True, text=True).stdout
    for line in out.splitlines():
        child, comm = line.split(None, 1)
        if comm.strip().startswith("postgres"):
            return int(child)
    return None


def save_note(run, notes):
    """Status, wall ms and whether the session was stored: a stored session
    empties the form, a refused one keeps the text in it."""
    t = time.perf_counter()
    status, body = run.act("journal/add", {"date": "2026-12-01", "topic": "Bench", "fee": "100", "notes": notes,
                                           "focus": ""})
    ms = (time.perf_counter() - t) * 1000
    kept = re.search(rb'id="session-notes"[^>]*>([^<]*)', body)
    stored = status == 200 and kept is not None and kept.group(1) == b""
    return status, ms, body, stored


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    exe = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[sys.argv.index("--rounds") + 1]) if "--rounds" in sys.argv else 40
    root = tempfile.mkdtemp(prefix="sl-robust-")
    os.chmod(root, 0o711)  # as root the database account must pass through
    run = Run(exe, os.path.join(root, "data"))
    run.wait_ready()

    # One client, with its card open (the journal form belongs to the card).
    run.act("client-form/new", {})
    status, _ = run.act("client-form/save", {"form": "create", "name": "Bench Client", "birth_date": "1980-05-05",
                                             "birth_time": "10:00", "place": "Oslo"})
    _, page = run.request("GET", "/")
    ids = re.findall(rb'id="client-([0-9a-f-]+)"', page)
    if status != 200 or not ids:
        raise SystemExit(f"could not add the bench client (status {status}): {_[:200]}")
    run.act("client/open", {"id": ids[0].decode()})
    save_note(run, "A short first session.")

    # Idle and half-open connections.
    def latencies(label):
        for path, method, body in (("/", "GET", None), ("/act/settings/toggle", "POST", "")):
            times = []
            for _ in range(rounds):
                t = time.perf_counter()
                status, _ = run.request(method, path, body)
                times.append((time.perf_counter() - t) * 1000)
                assert status == 200, status
            print(f"  {label:22s} {method} {path:22s} n={rounds}: p50 {pct(times, 50):6.2f} ms, p95 {pct(times, 95):6.2f} ms")

    print("answer time with and without 64 idle connections (32 silent, 32 half-open):")
    latencies("no idle connections")
    held = []
    t = time.perf_counter()
    for i in range(64):
        s = socket.create_connection(("127.0.0.1", run.port))
        if i % 2:
            s.sendall(f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{run.port}\r\n".encode())
        held.append(s)
    print(f"  64 connections opened in {(time.perf_counter() - t) * 1000:.1f} ms")
    run.conn = None  # a fresh connection, after the idle ones
    latencies("64 idle held")
    for s in held:
        s.close()
    run.conn = None


    print("session notes through the journal form (whole action: upload, store, card re-rendered):")
    for label, size, unit in (("1 MB ASCII", 1 * MB, "a"), ("1 MB two-byte", 1 * MB, "ç"),
                              ("2 MB ASCII", 2 * MB, "a"), ("4 MB (field limit)", 4 * MB, "a"),
                              ("4 MB two-byte (limit)", 4 * MB, "ç")):
        notes = (unit * (size // len(unit.encode())))[: size]
        times = []
        for _ in range(3):
            status, ms, _, stored = save_note(run, notes)
            times.append(ms)
            if not stored:
                break
        print(f"  {label:24s} {len(notes.encode()):>9} bytes: status {status}, stored {stored}, "
              f"median {statistics.median(times):7.1f} ms")
    status, ms, body, _ = save_note(run, "a" * (4 * MB + 1))
    print(f"  {'4 MB + 1 byte':24s} {4 * MB + 1:>9} bytes: status {status} ({body.decode()[:60]}…), {ms:.1f} ms")

    # The database server killed outright.
    pg = database_server_pid(run.proc.pid)
    if pg:
        recoveries = []
        for i in range(3):
            pg = database_server_pid(run.proc.pid)
            if pg is None:
                print("  no database server process found")
                break
            os.kill(pg, signal.SIGKILL)
            t = time.perf_counter()
            status, _, body, stored = save_note(run, f"after kill {i}")
            recoveries.append((time.perf_counter() - t) * 1000)
            shown = f"after kill {i}".encode() in body
            print(f"database server killed (round {i + 1}): save answered {status} after {recoveries[-1]:.0f} ms; "
                  f"stored {stored}, in the timeline {shown}")
        print(f"  recovery median {statistics.median(recoveries):.0f} ms")

    run.stop()
    if "--keep" in sys.argv:
        print("data folder kept:", root)
    else:
        subprocess.run(["rm", "-rf", root])


if __name__ == "__main__":
    main()
