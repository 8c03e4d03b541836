#!/usr/bin/env bash
# Wall time of the two commands that must never wait for the desktop libraries:
# `starledger --version` and one `starledger chart ...`. Median of N runs each
# (default 20), in milliseconds. Figures only, no assertions.
#   bench/startup/cli_bench.sh [path to starledger] [runs]
set -euo pipefail
exe="${1:-build/src/app/starledger}"
runs="${2:-20}"
python3 - "$exe" "$runs" <<'PY'
import statistics, subprocess, sys, time
exe, runs = sys.argv[1], int(sys.argv[2])
cases = {
    "--version": [exe, "--version"],
    "chart": [exe, "chart", "--date", "1990-06-15", "--time", "14:30",
              "--tz", "Europe/Istanbul", "--lat", "41.0082", "--lon", "28.9784"],
}
for name, argv in cases.items():
    subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)  # warm the page cache
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
        times.append((time.perf_counter() - t0) * 1000.0)
    print(f"{name:10s} median {statistics.median(times):7.1f} ms  "
          f"min {min(times):7.1f}  max {max(times):7.1f}  ({runs} runs)")
PY
