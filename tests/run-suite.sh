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
# With a label or test chosen (-L, -R …) ctest runs just that, two at a time.
# The whole suite runs in two passes: the fast tests two at a time, then the
# browser, desktop and install walks one at a time, since two Chromiums or
# WebKits starving each other on two cores turn time-outs into failures.
if [ "$#" -gt 0 ]; then
  exec ctest --output-on-failure -j 2 "$@"
fi
status=0
ctest --output-on-failure -j 2 -LE 'browser|desktop|install' || status=$?
ctest --output-on-failure -j 1 -L 'browser|desktop|install' || status=$?
exit $status
