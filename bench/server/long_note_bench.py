#!/usr/bin/env python3
"""The card of a client with the largest note the journal form accepts.

    python3 bench/server/long_note_bench.py BUILD/src/app/starledger

Starts `starledger --serve` on a fresh data folder, saves one session whose
note is just under the 4 MB field limit (the largest the form accepts; one
byte more is refused with 413), then prints the time to open the client's
card and to draw the page, with the size of each answer (the timeline shows
a preview of the note with "Show all"). Figures only.
"""
import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from robustness_bench import Run, save_note  # noqa: E402


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    root = tempfile.mkdtemp(prefix="sl-note-")
    os.chmod(root, 0o711)
    run = Run(os.path.abspath(sys.argv[1]), os.path.join(root, "data"))
    run.wait_ready()
    run.act("client-form/new", {})
    run.act("client-form/save", {"form": "create", "name": "Bench", "birth_date": "1980-05-05",
                                 "birth_time": "10:00", "place": "Oslo"})
    _, page = run.request("GET", "/")
    cid = re.findall(rb'id="client-([0-9a-f-]+)"', page)[0].decode()
    run.act("client/open", {"id": cid})
    status, ms, _, stored = save_note(run, "n" * ((4 << 20) - 64))
    print(f"save a 4 MB note: {status} in {ms:.0f} ms ({'stored' if stored else 'not stored'})")
    for _ in range(3):
        t = time.perf_counter()
        st, body = run.act("client/open", {"id": cid})
        open_ms = (time.perf_counter() - t) * 1000
        t = time.perf_counter()
        st2, page = run.request("GET", "/")
        page_ms = (time.perf_counter() - t) * 1000
        print(f"open the card: {st} in {open_ms:5.1f} ms ({len(body)} bytes); "
              f"GET /: {st2} in {page_ms:5.1f} ms ({len(page)} bytes)")
    run.stop()


if __name__ == "__main__":
    main()
