#!/usr/bin/env bash
# Installs what is missing, builds and starts Starledger. Extra arguments go
# to the program (for example --serve or --data-dir DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec "${BUILD_DIR:-build}/src/app/starledger" "$@"
