#!/usr/bin/env bash
# Prints the outreach figures (goals, p95 server time: dashboard ≤ 20 ms,
# mark contacted ≤ 50 ms, TimeMap over 5 years ≤ 30 ms).
#   bench/outreach/run.sh [build dir] [repetitions] [folder to keep each step's last answer in]
set -euo pipefail
build="${1:-build}"
reps="${2:-60}"
cmake --build "$build" --target outreach_bench >/dev/null
"$build/bench/outreach/outreach_bench" "$reps" ${3:+"$3"}
