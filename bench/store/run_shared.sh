#!/usr/bin/env bash
# Prints the time from a save in one program to the client in another's list
# (p50/p95; goal within 1 s) and what the change notifications cost a save.
#   bench/store/run_shared.sh [build dir] [saves]
set -euo pipefail
build="${1:-build}"
saves="${2:-200}"
cmake --build "$build" --target store_shared_server_bench >/dev/null
"$build/bench/store/store_shared_server_bench" "$saves"
