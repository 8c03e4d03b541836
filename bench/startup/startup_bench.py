#!/usr/bin/env python3
"""Start-up and request figures of starledger in browser mode.

    python3 bench/startup/startup_bench.py BUILD/src/app/starledger [--requests 400]

Prints:
  * first start: process start → first served page, and → database ready
    (includes creating the cluster with initdb), goal ≤ 3 s to ready;
  * cold start with the existing database: same two figures, goal ≤ 1.5 s;
  * page request latency p50/p95 for GET / (whole page) and for an action
    POST, over one keep-alive connection, goal p95 ≤ 10 ms;
  * resident memory of the starledger process (without the PostgreSQL
    server processes, shown separately).
Figures only; nothing here is a pass/fail check.
"""
import http.client
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from program import children, start, status_kib  # noqa: E402


class Run:
    def __init__(self, exe, data_dir):
        self.t0 = time.perf_counter()
        self.proc, self.port, self.token = start(exe, data_dir)
        self.cookie = f"sl_session_{self.port}={self.token}"
        self.conn = None

    def request(self, method, path, body=None, headers=None):
        if self.conn is None:
            self.conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        h = {"Cookie": self.cookie, "Host": f"127.0.0.1:{self.port}"}
        if method == "POST":
            h["Origin"] = f"http://127.0.0.1:{self.port}"
            h["Content-Type"] = "application/x-www-form-urlencoded"
        h.update(headers or {})
        try:
            self.conn.request(method, path, body=body, headers=h)
            r = self.conn.getresponse()
            data = r.read()
            return r.status, data
        except (ConnectionError, http.client.HTTPException, OSError):
            self.conn.close()
            self.conn = None
            raise

    def wait_page_and_ready(self):
        first_page = None
        while True:
            try:
                status, body = self.request("GET", "/")
            except OSError:
                time.sleep(0.005)
                continue
            now = time.perf_counter() - self.t0
            if status == 200 and first_page is None:
                first_page = now
            if status == 200 and b'hx-get="/view/app"' not in body:
                return first_page, now
            time.sleep(0.01)

    def stop(self):
        if self.conn:
            self.conn.close()
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout=30)


def pct(values, p):
    values = sorted(values)
    k = max(0, min(len(values) - 1, int(round(p / 100 * len(values) + 0.5)) - 1))
    return values[k]


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    exe = os.path.abspath(sys.argv[1])
    n = int(sys.argv[sys.argv.index("--requests") + 1]) if "--requests" in sys.argv else 400
    root = tempfile.mkdtemp(prefix="sl-bench-")
    os.chmod(root, 0o711)  # as root the database account must pass through
    data = os.path.join(root, "data")

    run = Run(exe, data)
    page, ready = run.wait_page_and_ready()
    print(f"first start (creates the cluster): first page {page * 1000:7.0f} ms, database ready {ready * 1000:7.0f} ms  (goal ready <= 3000 ms)")
    run.stop()

    cold = []
    for _ in range(3):
        run = Run(exe, data)
        cold.append(run.wait_page_and_ready())
        if _ < 2:
            run.stop()
    pages = [c[0] for c in cold]
    readies = [c[1] for c in cold]
    print(f"cold start, existing database (median of 3): first page {statistics.median(pages) * 1000:7.0f} ms, "
          f"database ready {statistics.median(readies) * 1000:7.0f} ms  (goal <= 1500 ms)")

    for _ in range(20):
        run.request("GET", "/")
    for label, method, path, body in (
        ("GET / (whole page)", "GET", "/", None),
        ("GET /app.css", "GET", "/app.css", None),
        ("POST /act/settings/toggle", "POST", "/act/settings/toggle", ""),
    ):
        times = []
        for _ in range(n):
            t = time.perf_counter()
            status, _body = run.request(method, path, body)
            times.append((time.perf_counter() - t) * 1000)
            assert status == 200, status
        print(f"latency {label:28s} n={n}: p50 {pct(times, 50):6.2f} ms, p95 {pct(times, 95):6.2f} ms  (goal p95 <= 10 ms)")

    own = status_kib(run.proc.pid, "VmRSS")
    pg = sum(status_kib(p, "VmRSS") for p in children(run.proc.pid))
    print(f"resident memory: starledger {own / 1024:.1f} MiB; its PostgreSQL server processes {pg / 1024:.1f} MiB (shared pages counted per process)")
    run.stop()
    subprocess.run(["rm", "-rf", root])


if __name__ == "__main__":
    main()
