#!/usr/bin/env bash
# Builds the Debian package starledger_<version>_amd64.deb into dist/ (or $1).
# Installs what the build needs first; run as root or with sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT="$(realpath -m "${1:-dist}")"
scripts/install-deps.sh
scripts/build.sh
mkdir -p "$OUT"
cd "${BUILD_DIR:-build}"
cpack -G DEB -B "$OUT/cpack" >/dev/null
mv -f "$OUT"/cpack/starledger_*.deb "$OUT"/
rm -rf "$OUT/cpack"
ls -1 "$OUT"/starledger_*.deb
