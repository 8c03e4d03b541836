#!/usr/bin/env bash
# Prints the practice figures (goals, server time p95: explorer open + sort +
# filter ≤ 30 ms; CSV of 20,000 rows ≤ 100 ms; revenue window ≤ 20 ms).
#   bench/practice/run.sh [build dir] [repetitions]
set -euo pipefail
build="${1:-build}"
reps="${2:-100}"
"$build/bench/practice/practice_bench" "$reps"
