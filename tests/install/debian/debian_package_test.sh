#!/usr/bin/env bash
# usage: debian_package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build="$1" src="$2" version="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cd "$build"
cpack -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb="$(ls "$work"/cpack/starledger_"$version"_*.deb)"
echo "package: $(basename "$deb") ($(du -h "$deb" | cut -f1))"

# Contents.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
arch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
for f in /usr/bin/starledger "/usr/lib/$arch/starledger/starledger_desktop.so" \
         /usr/share/applications/com.starledger.desktop.desktop \
         /usr/share/metainfo/com.starledger.desktop.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/com.starledger.desktop.svg \
         /usr/share/man/man1/starledger.1.gz \
         /usr/share/doc/starledger/copyright /usr/share/doc/starledger/changelog.gz; do
  grep -qx "$f" "$work/files" || fail "$f missing from the package"
done
for s in 16 22 24 32 48 64 128 256 512; do
  grep -qx "/usr/share/icons/hicolor/${s}x${s}/apps/com.starledger.desktop.png" "$work/files" \
    || fail "${s}px icon missing"
done
if grep -q "$src\|$build" <(dpkg-deb -c "$deb"); then fail "package lists a source or build path"; fi

# Control fields.
ctl="$(dpkg-deb -f "$deb")"
echo "$ctl" | grep -q '^Section: misc' || fail "Section"
echo "$ctl" | grep -q '^Priority: optional' || fail "Priority"
echo "$ctl" | grep -q '^Maintainer: .*@' || fail "Maintainer"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for d in postgresql swe-standard-data tzdata fonts-inter libpqxx libwebkit2gtk-4.1 libswe libicu; do
  echo "$depends" | grep -q "$d" || fail "Depends lacks $d"
done

# Lintian, Debian's own package checker: no error and no warning.
lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$work/lintian" 2>&1 \
  || { cat "$work/lintian"; fail "lintian"; }
echo "lintian: $(grep -c . "$work/lintian" || true) informational line(s)"

# Unpack into a throw-away root and run the program from there.
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/com.starledger.desktop.desktop"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/com.starledger.desktop.metainfo.xml" >/dev/null
# Every screenshot the metainfo lists is shipped, as a PNG of the size it states.
shots="$(grep -o '<image[^>]*>[^<]*' "$work/root/usr/share/metainfo/com.starledger.desktop.metainfo.xml")"
[ -n "$shots" ] || fail "the metainfo lists no screenshot"
while read -r line; do
  name="$(basename "${line##*>}")"
  file="$work/root/usr/share/starledger/screenshots/$name"
  [ -f "$file" ] || fail "screenshot $name is not in the package"
  w="$(sed -n 's/.*width="\([0-9]*\)".*/\1/p' <<<"$line")" h="$(sed -n 's/.*height="\([0-9]*\)".*/\1/p' <<<"$line")"
  python3 - "$file" "$w" "$h" <<'PY' || fail "screenshot $name is not a $w x $h PNG"
import struct, sys
data = open(sys.argv[1], "rb").read(24)
assert data[:8] == b"\x89PNG\r\n\x1a\n"
assert struct.unpack(">II", data[16:24]) == (int(sys.argv[2]), int(sys.argv[3]))
PY
done <<<"$shots"
( cd / && env -i PATH=/usr/bin:/bin HOME="$work" "$work/root/usr/bin/starledger" --version ) >"$work/version"
grep -q "$version" "$work/version" || fail "--version printed: $(cat "$work/version")"
( cd / && env -i PATH=/usr/bin:/bin HOME="$work" "$work/root/usr/bin/starledger" chart \
    --date 1990-06-15 --time 12:00 --tz Europe/London --lat 51.5 --lon -0.12 ) >"$work/chart.json" \
  || fail "chart from the unpacked root"
grep -q '"cusps"' "$work/chart.json" || fail "chart printed no cusps"
if strings "$work/root/usr/bin/starledger" | grep -q "$build/"; then fail "the program refers to the build folder"; fi

# The manual page renders and lists every option of --help.
man_text="$(zcat "$work/root/usr/share/man/man1/starledger.1.gz" | MANWIDTH=100 man -l - 2>/dev/null || \
            zcat "$work/root/usr/share/man/man1/starledger.1.gz")"
for opt in $("$work/root/usr/bin/starledger" --help | grep -o -- '--[a-z-]*' | sort -u); do
  grep -q -- "${opt//-/.}" <<<"$man_text" || fail "manual page lacks $opt"
done
for var in $("$work/root/usr/bin/starledger" --help | grep -o 'STARLEDGER_[A-Z_]*' | sort -u); do
  grep -q "$var" <<<"$man_text" || fail "manual page lacks $var"
done
echo "package OK"
