#!/usr/bin/env bash
# Prints the transit-alert refresh figures at practice scale (goals at 10,000
# active clients: scan + store ≤ 350 ms, store ≤ 150 ms), one line per run,
# each run on a fresh private database (the store inserts every hit: the first
# refresh of a practice, the most rows a refresh ever writes).
#   bench/alerts/run.sh [build dir] [clients] [runs]
# The build dir must hold a configured build; slbuild alert_scan_bench first in
# a shared tree.
set -euo pipefail
build="${1:-build}"
clients="${2:-10000}"
runs="${3:-3}"
for _ in $(seq "$runs"); do
  "$build/bench/alerts/alert_scan_bench" --clients "$clients" --store 2>&1 | tr '\n' ' '
  echo
done
