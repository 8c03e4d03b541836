#!/usr/bin/env bash
# Prints the start-up figures of the embedded database (goals: first start
# including cluster creation ≤ 3 s, start on an existing cluster ≤ 1.5 s).
#   bench/store/run.sh [build dir] [repetitions]
set -euo pipefail
build="${1:-build}"
reps="${2:-5}"
cmake --build "$build" --target store_start_bench >/dev/null
"$build/bench/store/store_start_bench" "$reps"
