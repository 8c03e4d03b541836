#!/usr/bin/env bash
# Prints the figures of logging a session (goal: ≤ 50 ms p95 server time,
# the workspace reload included).
#   bench/billing/run.sh [build dir] [repetitions]
set -euo pipefail
build="${1:-build}"
reps="${2:-100}"
cmake --build "$build" --target billing_log_session_bench >/dev/null
"$build/bench/billing/billing_log_session_bench" "$reps"
