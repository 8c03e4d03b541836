#!/usr/bin/env bash
# Installs what a build, a run or a test run needs on Debian 12; quick when
# everything is already there. Run as root, or as a user with sudo.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

APT_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libcpp-httplib-dev libpqxx-dev libpq-dev
  postgresql librsvg2-dev libcairo2-dev libpango1.0-dev libicu-dev
  libhowardhinnant-date-dev tzdata libsecret-1-dev libswe-dev swe-standard-data swe-basic-data
  libcurl4-openssl-dev libsodium-dev libfmt-dev nlohmann-json3-dev libbrotli-dev brotli woff2 zlib1g-dev
  fonts-inter fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji fontconfig
  xvfb xauth chromium gnome-keyring dbus dbus-x11 poppler-utils librsvg2-bin
  libgtest-dev libgmock-dev libbenchmark-dev nodejs npm clang-14 libclang-rt-14-dev libgmp-dev
  dpkg-dev desktop-file-utils appstream valgrind python3-icalendar lintian libxtst-dev
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    # npm/nodejs may come from outside Debian on some machines: a working
    # command is as good as the package.
    if { [ "$p" = npm ] || [ "$p" = nodejs ]; } && command -v "${p/nodejs/node}" >/dev/null; then continue; fi
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ -n "$SUDO" ] && ! command -v sudo >/dev/null; then
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Run this script as root once (su -c $0), or install sudo, to install them." >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Front-end packages (htmx, fonts, Playwright's driver) pinned by the lock file.
stamp=node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
