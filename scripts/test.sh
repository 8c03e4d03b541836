#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cd "${BUILD_DIR:-build}"
# The keyring tests need a session bus and an unlocked secrets service; the
# desktop tests a display: tests/run-suite.sh provides both around ctest.
exec ../tests/run-suite.sh "$@"
