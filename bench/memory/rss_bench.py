#!/usr/bin/env python3
"""Resident memory of starledger in browser mode with a practice loaded.

    python3 bench/memory/rss_bench.py BUILD/src/app/starledger [--clients 2000] [--sessions 20000] [--page-out FILE]

Starts the program on a new data folder (its own PostgreSQL cluster), fills the
database with the clients and sessions (names, birth data with places and
zones, contact fields, tags; sessions with topics and a paragraph of notes),
starts the program again so its first reload reads them all, opens the first
page, waits for the transit-alert refresh of every client, requests the page
a few more times, then prints:
  * starledger: VmRSS, VmHWM (peak) and the anonymous part (RssAnon) — goal
    VmRSS <= 80 MiB;
  * its PostgreSQL processes: the sum of their RSS (shared memory counted once
    per process) and of their PSS (shared pages divided among the processes
    that map them: what they really take), with shared_buffers and
    max_connections as the server reports them.
  * the first page: its size (goal <= 100 kB at 2,000 clients) and that of
    its "Upcoming Birthdays" panel; --page-out keeps the page.
Figures only; nothing here is a pass/fail check.
"""
import http.client
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from program import children, pss_kib, start, status_kib  # noqa: E402


class Run:
    def __init__(self, exe, data_dir):
        self.proc, self.port, token = start(exe, data_dir)
        self.cookie = f"sl_session_{self.port}={token}"

    def get(self, path):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        conn.request("GET", path, headers={"Cookie": self.cookie, "Host": f"127.0.0.1:{self.port}"})
        r = conn.getresponse()
        body = r.read()
        conn.close()
        return r.status, body

    def wait_ready(self):
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            try:
                status, body = self.get("/")
                if status == 200 and b'hx-get="/view/app"' not in body:
                    return body
            except OSError:
                pass
            time.sleep(0.02)
        raise SystemExit("the page did not show the loaded workspace within 120 s")

    def postgres(self):
        """(socket directory, port, postmaster pid) of the program's server."""
        for pid in children(self.proc.pid):
            try:
                argv = open(f"/proc/{pid}/cmdline", "rb").read().split(b"\0")
            except OSError:
                continue
            if argv and argv[0].endswith(b"postgres") and b"-k" in argv:
                return (argv[argv.index(b"-k") + 1].decode(), argv[argv.index(b"-p") + 1].decode(), pid)
        raise SystemExit("no PostgreSQL child found")

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout=60)


SEED = """
INSERT INTO clients (name, birth_date, birth_time, birth_place, email, phone, referral_source, status,
                     latitude, longitude, timezone, country, tags)
SELECT 'Client ' || g || ' ' || (ARRAY['Yılmaz','Schmidt','García','Dupont','Rossi','Kowalski','Nakamura','Silva'])[1 + g % 8],
       DATE '1945-01-01' + (g * 7919 % 21900),
       make_time(g % 24, g * 7 % 60, 0),
       (ARRAY['Istanbul, Türkiye','Berlin, Germany','Madrid, Spain','Paris, France','Rome, Italy'])[1 + g % 5],
       'client' || g || '@example.org', '+90 555 ' || lpad((g * 37 % 10000000)::text, 7, '0'),
       (ARRAY['Instagram','Referral','Website',NULL])[1 + g % 4],
       CASE WHEN g % 9 = 0 THEN 'passive' ELSE 'active' END,
       41.0 + (g % 10) * 0.5, 28.9 + (g % 7) * 0.5,
       (ARRAY['Europe/Istanbul','Europe/Berlin','Europe/Madrid','Europe/Paris','Europe/Rome'])[1 + g % 5],
       (ARRAY['Türkiye','Germany','Spain','France','Italy'])[1 + g % 5],
       (ARRAY['vip','new','regular, vip',NULL])[1 + g % 4]
FROM generate_series(1, {clients}) g;
INSERT INTO sessions (client_id, session_date, session_time, topic, notes, next_session_focus, fee, currency)
SELECT c.id, DATE '2026-12-15' - ((k * 37 + c.n) % 1500)::int,
       lpad(((k * 5 + c.n) % 12 + 8)::text, 2, '0') || ':00',
       (ARRAY['Career','Relationships','Solar Return','Health','Relocation'])[1 + k % 5],
       'Discussed the transits of the coming months and how they meet the natal chart; the client asked about '
         || 'timing for a move and a new job. Saturn square natal Sun noted, follow up after the eclipse.',
       'Progressions and the next Solar Return', 100 + k % 5 * 10, '$'
FROM (SELECT id, row_number() OVER (ORDER BY name) AS n FROM clients) c,
     generate_series(1, {per_client}) k;
"""


def psql(sock, port):
    return ["psql", "-q", "-v", "ON_ERROR_STOP=1", "-h", sock, "-p", port, "-U", "starledger", "-d", "starledger"]


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    exe = os.path.abspath(sys.argv[1])
    clients = int(sys.argv[sys.argv.index("--clients") + 1]) if "--clients" in sys.argv else 2000
    sessions = int(sys.argv[sys.argv.index("--sessions") + 1]) if "--sessions" in sys.argv else 20000
    root = tempfile.mkdtemp(prefix="sl-rss-")
    os.chmod(root, 0o711)  # as root the database account must pass through
    data = os.path.join(root, "data")
    run = None
    try:
        run = Run(exe, data)
        run.wait_ready()
        sock, port, _ = run.postgres()
        sql = SEED.format(clients=clients, per_client=max(1, sessions // clients))
        subprocess.run(psql(sock, port) + ["-c", sql], check=True)
        run.stop()
        run = None

        run = Run(exe, data)
        page = run.wait_ready()
        time.sleep(3)  # the alert refresh of every client runs on its worker
        for _ in range(5):
            status, page = run.get("/")
        sock, port, pm = run.postgres()
        settings = subprocess.run(psql(sock, port) + ["-At", "-c", "SELECT current_setting('shared_buffers') || ' / ' ||"
                                                      " current_setting('max_connections')"],
                                  capture_output=True, text=True).stdout.strip()
        pid = run.proc.pid
        pg = [p for p in children(pid)]
        m = re.search(rb'<section[^>]*id="birthdays".*?</section>', page, re.S)
        print(f"data: {clients} clients, {sessions} sessions; first page {len(page)} bytes (goal <= 100,000), "
              f"of which the birthday panel {len(m.group(0)) if m else 0} bytes")
        if "--page-out" in sys.argv:
            with open(sys.argv[sys.argv.index("--page-out") + 1], "wb") as f:
                f.write(page)
        print(f"starledger: VmRSS {status_kib(pid, 'VmRSS') / 1024:.1f} MiB, peak VmHWM {status_kib(pid, 'VmHWM') / 1024:.1f} MiB, "
              f"RssAnon {status_kib(pid, 'RssAnon') / 1024:.1f} MiB, PSS {pss_kib(pid) / 1024:.1f} MiB  (goal VmRSS <= 80 MiB)")
        print(f"PostgreSQL: {len(pg)} processes, RSS sum {sum(status_kib(p, 'VmRSS') for p in pg) / 1024:.1f} MiB, "
              f"PSS sum {sum(pss_kib(p) for p in pg) / 1024:.1f} MiB; shared_buffers / max_connections {settings}")
    finally:
        if run and run.proc.poll() is None:
            run.stop()
        subprocess.run(["rm", "-rf", root])


if __name__ == "__main__":
    main()
