#!/usr/bin/env bash
# Prints the backup figures (goals: export and import of 2,000 clients +
# 20,000 sessions ≤ 1 s each; peak memory of a 50 MB import reported).
#   bench/backup/run.sh [build dir] [repetitions]
set -euo pipefail
build="${1:-build}"
reps="${2:-5}"
cmake --build "$build" --target backup_bench >/dev/null
"$build/bench/backup/backup_bench" "$reps"
