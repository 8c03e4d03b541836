#!/usr/bin/env python3
"""Every step of a working day on the real program, at a practice's real size.

    python3 bench/practice_scale/practice_scale_bench.py BUILD/src/app/starledger
        [--sizes 2000x20000,20000x200000] [--rounds 20] [--keep]

For each size (clients x sessions): starts `starledger --serve` on a new data
folder (its own PostgreSQL cluster), fills the database with psql (the rows of
bench/memory/rss_bench.py), starts the program again, times the start until the
first page shows the loaded workspace, waits until the transit-alert refresh
has stored its rows (a practice at rest has them), then times each step over
loopback on one kept-alive connection, `rounds` times, and prints p50/p95 in
ms (the wall time of the request, which on loopback is the server's time):

  page           GET / (the whole first page), with its size on the wire
                 (Accept-Encoding: br, gzip) and unpacked
  search         the client list filtered by a name
  open card      a client's card
  log session    a session added on the open card
  sell package   a package sold on the open card
  save client    the edit dialog of a client saved
  status         a client's active/passive switch
  booking        a session booked from the calendar's day dialog
  delete client  a client (with its sessions) deleted
  explorer       the data explorer opened on its sessions tab

and the program's memory (VmRSS, peak VmHWM) after start, after the alerts and
after the steps. Figures only; nothing here is a pass/fail check.
"""
import http.client
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "memory"))
from program import children, start, status_kib  # noqa: E402
from rss_bench import SEED, psql  # noqa: E402


def pct(values, p):
    values = sorted(values)
    k = max(0, min(len(values) - 1, int(round(p / 100 * len(values) + 0.5)) - 1))
    return values[k]


class Run:
    def __init__(self, exe, data_dir):
        self.t0 = time.perf_counter()
        self.proc, self.port, token = start(exe, data_dir)
        self.cookie = f"sl_session_{self.port}={token}"
        self.conn = None

    def request(self, method, path, body=None, headers=None, timeout=600):
        if self.conn is None:
            self.conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        h = {"Cookie": self.cookie, "Host": f"127.0.0.1:{self.port}"}
        if method == "POST":
            h["Origin"] = f"http://127.0.0.1:{self.port}"
            h["Content-Type"] = "application/x-www-form-urlencoded"
            h["HX-Request"] = "true"
        h.update(headers or {})
        try:
            self.conn.request(method, path, body=body, headers=h)
            r = self.conn.getresponse()
            return r.status, r.read(), r
        except (ConnectionError, http.client.HTTPException, OSError):
            self.conn.close()
            self.conn = None
            raise

    def act(self, route, fields=None):
        status, body, _ = self.request("POST", "/act/" + route, urllib.parse.urlencode(fields or {}))
        if status != 200:
            raise SystemExit(f"/act/{route} answered {status}: {body[:200]!r}")
        return body

    def wait_ready(self, limit=600):
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            try:
                status, body, _ = self.request("GET", "/")
                if status == 200 and b'hx-get="/view/app"' not in body:
                    return body
            except OSError:
                pass
            time.sleep(0.02)
        raise SystemExit(f"the page did not show the loaded workspace within {limit} s")

    def postgres(self):
        for pid in children(self.proc.pid):
            try:
                argv = open(f"/proc/{pid}/cmdline", "rb").read().split(b"\0")
            except OSError:
                continue
            if argv and argv[0].endswith(b"postgres") and b"-k" in argv:
                return argv[argv.index(b"-k") + 1].decode(), argv[argv.index(b"-p") + 1].decode()
        raise SystemExit("no PostgreSQL child found")

    def sql(self, statement):
        sock, port = self.postgres()
        return subprocess.run(psql(sock, port) + ["-At", "-c", statement], check=True, capture_output=True,
                              text=True).stdout.strip()

    def rss(self):
        pid = self.proc.pid
        return f"VmRSS {status_kib(pid, 'VmRSS') / 1024:.0f} MiB, peak {status_kib(pid, 'VmHWM') / 1024:.0f} MiB"

    def stop(self):
        if self.conn:
            self.conn.close()
        self.proc.terminate()
        self.proc.wait(timeout=120)


def wait_alerts(run, limit=900):
    """Seconds until the stored alert count stops moving (three equal reads
    half a second apart, above zero), and the count."""
    t = time.perf_counter()
    last, same = None, 0
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        n = int(run.sql("SELECT count(*) FROM transit_alerts"))
        same = same + 1 if n == last and n > 0 else 0
        if same >= 3:
            return time.perf_counter() - t - 1.5, n
        last = n
        time.sleep(0.5)
    return time.perf_counter() - t, last


def timed(fn):
    t = time.perf_counter()
    fn()
    return (time.perf_counter() - t) * 1000


def bench_size(exe, clients, sessions, rounds, keep):
    root = tempfile.mkdtemp(prefix="sl-scale-")
    os.chmod(root, 0o711)  # as root the database account must pass through
    data = os.path.join(root, "data")
    run = Run(exe, data)
    try:
        run.wait_ready()
        t = time.perf_counter()
        seed = SEED.format(clients=clients, per_client=max(1, sessions // clients))
        sock, port = run.postgres()
        subprocess.run(psql(sock, port) + ["-c", seed], check=True)
        seeded = time.perf_counter() - t
        run.stop()

        run = Run(exe, data)
        page = run.wait_ready()
        startup = time.perf_counter() - run.t0
        print(f"== {clients} clients, {sessions} sessions (seeded in {seeded:.1f} s)")
        print(f"start to the loaded first page: {startup * 1000:.0f} ms; {run.rss()}")
        # The first look after the start (the reload hooks have all run once).
        first = timed(lambda: run.request("GET", "/"))
        secs, alerts = wait_alerts(run)
        print(f"first GET / after the start {first:.0f} ms; alert refresh stored {alerts} rows "
              f"about {secs:.1f} s later; {run.rss()}")
        ids = run.sql("SELECT id FROM clients ORDER BY name").split()
        with_alerts = run.sql("SELECT DISTINCT client_id FROM transit_alerts ORDER BY 1").split()

        results = {}

        def step(name, fn, n=rounds):
            times = [timed(fn) for _ in range(n)]
            results[name] = times
            print(f"  {name:14s} n={len(times):3d}: p50 {pct(times, 50):8.1f} ms, p95 {pct(times, 95):8.1f} ms",
                  flush=True)

        sizes = {}

        def page_load():
            status, body, r = run.request("GET", "/", headers={"Accept-Encoding": "br, gzip"})
            sizes["wire"] = len(body)
            sizes["encoding"] = r.getheader("Content-Encoding") or "identity"

        step("page", page_load)
        status, plain, _ = run.request("GET", "/")
        print(f"    first page {sizes['wire']:,} bytes on the wire ({sizes['encoding']}), {len(plain):,} unpacked")
        step("search", lambda: run.act("list/search", {"search": "Client 17"}))
        run.act("list/search", {"search": ""})
        card = iter(with_alerts * 4 + ids)
        step("open card", lambda: run.act("client/open", {"id": next(card)}))
        run.act("client/open", {"id": with_alerts[0] if with_alerts else ids[0]})
        step("log session", lambda: run.act("journal/add", {"date": "2026-12-20", "topic": "Bench", "fee": "100",
                                                            "currency": "$", "notes": "A bench session.",
                                                            "focus": ""}))
        step("sell package", lambda: run.act("packages/sell", {"name": "Bench package", "sessions": "3",
                                                               "purchased": "2026-12-20", "price": "300",
                                                               "currency": "$"}))
        edit = iter(with_alerts * 4 + ids)

        def save_client():
            run.act("client-form/edit", {"id": next(edit)})
            return timed(lambda: run.act("client-form/save", {"form": "edit", "phone": "+90 555 000 0000"}))

        results["save client"] = [save_client() for _ in range(rounds)]
        times = results["save client"]
        print(f"  {'save client':14s} n={len(times):3d}: p50 {pct(times, 50):8.1f} ms, p95 {pct(times, 95):8.1f} ms")
        status_ids = iter(with_alerts * 4 + ids)
        step("status", lambda: run.act("client/status", {"id": next(status_ids)}))
        run.act("calendar/day", {"date": "2027-01-20"})

        def book():
            run.act("calendar/choose", {"id": ids[1]})
            return timed(lambda: run.act("calendar/book", {"time": "10:00", "topic": "Bench booking", "fee": "100",
                                                           "currency": "$"}))

        results["booking"] = [book() for _ in range(rounds)]
        times = results["booking"]
        print(f"  {'booking':14s} n={len(times):3d}: p50 {pct(times, 50):8.1f} ms, p95 {pct(times, 95):8.1f} ms")
        run.act("shell/close-dialog", {"dialog": "calendar-day"})
        victims = iter(list(reversed(with_alerts)) + list(reversed(ids)))
        step("delete client", lambda: run.act("client/delete", {"id": next(victims)}))

        def explorer():
            run.act("explorer/open", {"tab": "sessions"})

        def explorer_round():
            ms = timed(explorer)
            run.act("shell/close-dialog", {"dialog": "explorer"})
            return ms

        results["explorer"] = [explorer_round() for _ in range(rounds)]
        times = results["explorer"]
        print(f"  {'explorer':14s} n={len(times):3d}: p50 {pct(times, 50):8.1f} ms, p95 {pct(times, 95):8.1f} ms")
        print(f"after the steps: {run.rss()}")
    finally:
        if run.proc.poll() is None:
            run.stop()
        if keep:
            print("data folder kept:", root)
        else:
            subprocess.run(["rm", "-rf", root])


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    exe = os.path.abspath(sys.argv[1])
    arg = lambda name, default: sys.argv[sys.argv.index(name) + 1] if name in sys.argv else default  # noqa: E731
    rounds = int(arg("--rounds", "20"))
    for size in arg("--sizes", "2000x20000,20000x200000").split(","):
        clients, sessions = (int(v) for v in size.split("x"))
        bench_size(exe, clients, sessions, rounds, "--keep" in sys.argv)


if __name__ == "__main__":
    main()
