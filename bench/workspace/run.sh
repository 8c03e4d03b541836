#!/usr/bin/env bash
# Prints the full workspace reload figures (goal ≤ 20 ms after a client delete at 2,000 clients /
# 20,000 sessions) and its queries alone.
#   bench/workspace/run.sh [build dir] [repetitions]
# (in a shared tree, build workspace_reload_bench with slbuild first)
set -euo pipefail
build="${1:-build}"
reps="${2:-40}"
"$build/bench/workspace/workspace_reload_bench" "$reps"
