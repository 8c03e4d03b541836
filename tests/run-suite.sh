#!/usr/bin/env bash
# Runs ctest inside a private D-Bus session with an unlocked keyring, so the
# keyring tests talk to a real secrets service. Called from the build folder.
set -euo pipefail
if [ -z "${SL_IN_DBUS:-}" ]; then
  export SL_IN_DBUS=1
  exec dbus-run-session -- "$0" "$@"
fi
if command -v gnome-keyring-daemon >/dev/null; then
  export XDG_DATA_HOME="${XDG_DATA_HOME:-$(mktemp -d)}"
  echo -n "starledger-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
fi
ctest --output-on-failure -j 2 "$@"
