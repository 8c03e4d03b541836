#!/usr/bin/env python3
"""Slow neighbours, a burst of connections and a full disk, on the real program.

    python3 bench/server/neighbour_bench.py BUILD/src/app/starledger [--hold 30] [--no-disk]

Starts `starledger --serve` on a fresh data folder (loopback only) and prints:
  * the answer time of GET / (p50/p95, each on a fresh connection, as a page's
    parallel requests open them) alone, then while 300 sockets dribble one
    byte of a request head every 2 s for `--hold` seconds (a closed one is
    opened again at once, so 300 stay held);
  * threads and RSS of the program before a burst of 200 simultaneous
    connections, right after it, and 60 s after it (then once more after one
    request, which joins the workers that ended);
  * as root, on a 64 MB tmpfs of its own: 1 MB notes saved through the journal
    form until the disk is full, and the time from that save's request to the
    answer that says so ("The disk holding Starledger's data is full …"),
    and that the program still serves (the save after freeing space is
    tested in tests/db/store/disk_full_test.cpp).
Figures only; nothing here is a pass/fail check.
"""
import os
import random
import re
import select
import socket
import string
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from program import status_kib  # noqa: E402
from robustness_bench import Run, pct, save_note  # noqa: E402


def threads_of(pid):
    return status_kib(pid, "Threads")


def fresh_get(run, path="/"):
    import http.client
    c = http.client.HTTPConnection("127.0.0.1", run.port, timeout=60)
    t = time.perf_counter()
    c.request("GET", path, headers={"Cookie": run.cookie, "Host": f"127.0.0.1:{run.port}"})
    r = c.getresponse()
    r.read()
    c.close()
    return r.status, (time.perf_counter() - t) * 1000


def answer_times(run, rounds=100):
    times, bad = [], 0
    for _ in range(rounds):
        status, ms = fresh_get(run)
        times.append(ms)
        bad += status != 200
        time.sleep(0.02)
    return times, bad


def dribblers(port, count, stop):
    """`count` sockets sending one byte of an endless request head every 2 s."""
    head = f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nX-Slow: " + "a" * 10000
    socks = {}

    def opened():
        s = socket.create_connection(("127.0.0.1", port))
        s.setblocking(False)
        return s

    reopened = 0
    while len(socks) < count:
        socks[opened()] = 0
    while not stop.is_set():
        for s in list(socks):
            try:
                s.send(head[socks[s]].encode())
                socks[s] += 1
            except OSError:
                s.close()
                del socks[s]
                socks[opened()] = 0
                reopened += 1
        # A socket the server closed reads as end of file.
        readable, _, _ = select.select(list(socks), [], [], 0)
        for s in readable:
            try:
                if s.recv(4096) == b"":
                    raise OSError
            except OSError:
                s.close()
                del socks[s]
                socks[opened()] = 0
                reopened += 1
        stop.wait(2.0)
    for s in socks:
        s.close()
    dribblers.reopened = reopened


def slow_neighbours(run, hold):
    base, _ = answer_times(run)
    print(f"GET / alone:                       p50 {pct(base, 50):7.1f} ms  p95 {pct(base, 95):7.1f} ms")
    stop = threading.Event()
    t = threading.Thread(target=dribblers, args=(run.port, 300, stop))
    t.start()
    time.sleep(3)  # all 300 open and dribbling
    times, bad = [], 0
    end = time.time() + hold
    while time.time() < end:
        status, ms = fresh_get(run)
        times.append(ms)
        bad += status != 200
        time.sleep(0.05)
    stop.set()
    t.join()
    print(f"GET / beside 300 dribbling sockets: p50 {pct(times, 50):7.1f} ms  p95 {pct(times, 95):7.1f} ms  "
          f"max {max(times):7.1f} ms  ({len(times)} requests in {hold} s, {bad} not 200, "
          f"{dribblers.reopened} dribbling sockets closed by the server and reopened)")


def burst(run):
    pid = run.proc.pid
    print(f"before the burst:  {threads_of(pid):4d} threads  RSS {status_kib(pid, 'VmRSS') / 1024:6.1f} MB")
    barrier = threading.Barrier(200)

    def one():
        barrier.wait()
        fresh_get(run, "/app.css")

    ts = [threading.Thread(target=one) for _ in range(200)]
    for x in ts:
        x.start()
    for x in ts:
        x.join()
    print(f"right after:       {threads_of(pid):4d} threads  RSS {status_kib(pid, 'VmRSS') / 1024:6.1f} MB")
    time.sleep(60)
    print(f"60 s after:        {threads_of(pid):4d} threads  RSS {status_kib(pid, 'VmRSS') / 1024:6.1f} MB")
    fresh_get(run, "/app.css")
    time.sleep(0.5)
    print(f"after one request: {threads_of(pid):4d} threads  RSS {status_kib(pid, 'VmRSS') / 1024:6.1f} MB")


def add_client(run):
    run.act("client-form/new", {})
    run.act("client-form/save", {"form": "create", "name": "Bench Client", "birth_date": "1980-05-05",
                                 "birth_time": "10:00", "place": "Oslo"})
    _, page = run.request("GET", "/")
    ids = re.findall(rb'id="client-([0-9a-f-]+)"', page)
    run.act("client/open", {"id": ids[0].decode()})


def full_disk(exe):
    if os.geteuid() != 0:
        print("full disk: skipped (mounting a tmpfs needs root)")
        return
    mnt = tempfile.mkdtemp(prefix="sl-full-")
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64m,mode=0711", "tmpfs", mnt]).returncode != 0:
        print("full disk: skipped (tmpfs could not be mounted)")
        return
    try:
        run = Run(exe, os.path.join(mnt, "data"))
        run.wait_ready()
        add_client(run)
        rng = random.Random(1)
        letters = string.ascii_letters + string.digits
        for i in range(80):
            note = "".join(rng.choice(letters) for _ in range(1 << 20))
            t = time.perf_counter()
            status, body = run.act("journal/add", {"date": "2026-12-01", "topic": f"Note {i}", "fee": "100",
                                                   "notes": note, "focus": ""})
            ms = (time.perf_counter() - t) * 1000
            if status != 200:
                said = body.decode(errors="replace")
                print(f"full disk: save {i + 1} of 1 MB answered {status} after {ms:.0f} ms: {said[:90]}…")
                break
        else:
            print("full disk: 80 notes fitted")
        status, _ = run.request("GET", "/")
        print(f"full disk: the program still serves (GET / {status})")
        run.stop()
    finally:
        subprocess.run(["umount", "-l", mnt])


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    exe = os.path.abspath(sys.argv[1])
    hold = int(sys.argv[sys.argv.index("--hold") + 1]) if "--hold" in sys.argv else 30
    root = tempfile.mkdtemp(prefix="sl-neigh-")
    os.chmod(root, 0o711)
    run = Run(exe, os.path.join(root, "data"))
    run.wait_ready()
    add_client(run)
    slow_neighbours(run, hold)
    burst(run)
    run.stop()
    if "--no-disk" not in sys.argv:
        full_disk(exe)


if __name__ == "__main__":
    main()
