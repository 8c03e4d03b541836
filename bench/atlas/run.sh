#!/usr/bin/env bash
# Prints the atlas figures (goal: each keystroke's search ≤ 10 ms).
#   bench/atlas/run.sh [build dir] [repetitions]
set -euo pipefail
build="${1:-build}"
reps="${2:-50}"
cmake --build "$build" --target atlas_bench >/dev/null
"$build/bench/atlas/atlas_bench" "$reps"
