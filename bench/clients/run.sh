#!/usr/bin/env bash
# Prints the client-screen figures (goal: each ≤ 50 ms p95 server time), each
# step timed over loopback HTTP against the real local server.
#   bench/clients/run.sh [build dir] [repetitions] [folder to keep each step's last answer in]
set -euo pipefail
build="${1:-build}"
reps="${2:-60}"
cmake --build "$build" --target clients_screen_bench >/dev/null
"$build/bench/clients/clients_screen_bench" "$reps" ${3:+"$3"}
