#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
# Checks what scripts/package made, as a desktop and a distribution would see
# it: the files and their places, installed from the build tree and in the
# .deb; the desktop entry and AppStream metadata; lintian, hardening, the
# manual page, copyright and changelog; the icons and an AppStream compose
# of the unpacked package; and the unpacked binary, started on a virtual
# display, its window class matched to the desktop entry, ended with Quit;
# on a headless Wayland compositor, its app id; and without any display, a
# plain failure to start.
# Usage: check_install.sh BUILD_TREE DEB
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
deb=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
cd "$scratch"

fail() {
  echo "check_install: $*" >&2
  exit 1
}

id=org.quindle.Quindle
{
  echo bin/quindle
  echo "share/applications/$id.desktop"
  echo share/doc/quindle/changelog.gz
  echo share/doc/quindle/copyright
  for size in 16 32 48 64 128 256; do
    echo "share/icons/hicolor/${size}x${size}/apps/$id.png"
  done
  echo "share/icons/hicolor/scalable/apps/$id.svg"
  echo share/man/man1/quindle.1.gz
  echo "share/metainfo/$id.metainfo.xml"
} | sort >expected

cmake --install "$build" --prefix "$scratch/stage" >/dev/null
(cd stage && find . -type f | sed 's|^\./||' | sort) >installed
diff -u expected installed

desktop-file-validate "stage/share/applications/$id.desktop"
appstreamcli validate --no-net "stage/share/metainfo/$id.metainfo.xml"

# The package: its files, its fields, and one version everywhere.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n "$version" ]] || fail "no project version in $build/CMakeCache.txt"
arch=$(dpkg --print-architecture)
[[ $(basename "$deb") == "quindle_${version}_${arch}.deb" ]] ||
  fail "package file is $(basename "$deb"), not quindle_${version}_${arch}.deb"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' |
  sort >packaged
diff -u expected packaged
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "package version"
dpkg-deb -f "$deb" Section | grep -qx science || fail "section"
dpkg-deb -f "$deb" Recommends | grep -qw qt6-wayland ||
  fail "qt6-wayland is not recommended"
apt-get install --simulate "$deb" >/dev/null

dpkg-deb -x "$deb" root

# lintian: no error and no warning; the remaining tags are shown.
lintian --pedantic --display-info --display-experimental --tag-display-limit 0 \
  "$deb" >lintian.txt 2>&1 || true
sed '/^running with root privileges/d' lintian.txt
if grep -E '^[EW]: ' lintian.txt; then
  fail "lintian reports errors or warnings"
fi

# Hardening. The fortify and stack clash lines look for code patterns that
# only appear where the program calls a checkable libc function with a
# known bound or has a stack frame larger than a page: where the tool finds
# none, the flags must at least have been applied. Control-flow integrity
# needs every linked object marked, and this glibc's start files are not.
hardening-check "root/usr/bin/quindle" >hardening.txt || true
cat hardening.txt
for line in "Position Independent Executable" "Stack protected" \
  "Read-only relocations" "Immediate binding"; do
  grep -qx " $line: yes" hardening.txt || fail "hardening: $line"
done
flags=$(sed -n 's/^CXX_FLAGS = //p' "$build/ui/CMakeFiles/quindle.dir/flags.make")
grep -qE '^ Fortify Source functions: (yes|no, only unprotected functions found!)' \
  hardening.txt || fail "hardening: fortify"
[[ " $flags " == *" -D_FORTIFY_SOURCE="[23]" "* ]] || fail "no -D_FORTIFY_SOURCE"
grep -qE '^ Stack clash protection: (yes|unknown, no -fstack-clash-protection)' \
  hardening.txt || fail "hardening: stack clash"
[[ " $flags " == *" -fstack-clash-protection "* ]] ||
  fail "no -fstack-clash-protection"
# Debian's flags first, ours after them, so that ours win.
[[ " $flags " == *" -O2 "*" -ffp-contract=off "* ]] ||
  fail "-ffp-contract=off does not follow Debian's flags"

# Manual page, copyright and changelog, with the project's version.
doc=root/usr/share/doc/quindle
zcat root/usr/share/man/man1/quindle.1.gz >quindle.1
grep -q "^\.TH QUINDLE 1 \"[0-9-]*\" \"quindle $version\"" quindle.1 ||
  fail "manual page header"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l quindle.1 \
  >man.txt 2>man.err
[[ ! -s man.err ]] || { cat man.err >&2; fail "manual page warnings"; }
grep -q "EXIT STATUS" man.txt || fail "manual page has no exit status"
head -1 "$doc/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright file is not machine-readable"
zcat "$doc/changelog.gz" >changelog
[[ $(dpkg-parsechangelog -l changelog -S Version) == "$version" ]] ||
  fail "the changelog's latest entry is not version $version"
grep -qx "version: $version" "$source_dir/CITATION.cff" ||
  fail "CITATION.cff is not version $version"
metainfo=root/usr/share/metainfo/$id.metainfo.xml
grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" ||
  fail "metainfo release"
# One date everywhere: the release, the manual page and the files' times
# all follow SOURCE_DATE_EPOCH.
day=$(TZ=UTC dpkg-deb -c "$deb" | awk '$6 == "./usr/bin/quindle" { print $4 }')
grep -q "<release version=\"$version\" date=\"$day\"" "$metainfo" ||
  fail "the metainfo's release date is not $day"
grep -q "^\.TH QUINDLE 1 \"$day\"" quindle.1 ||
  fail "the manual page's date is not $day"
grep -q '<project_license>MIT</project_license>' "$metainfo" ||
  fail "metainfo project_license"

# Icons: each PNG is the size its folder names; software centres need 64 px
# or more, which compose turns into cached icons.
for size in 16 32 48 64 128 256; do
  file "root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png" |
    grep -q "PNG image data, $size x $size," || fail "icon ${size}x${size}"
done
appstreamcli compose --no-net --print-report=full --result-root="$scratch/catalog" \
  --origin=quindle root >compose.txt 2>&1 || { cat compose.txt >&2; fail "compose"; }
if grep -E '^\s*E:|error' compose.txt; then fail "compose reports errors"; fi
zcat catalog/usr/share/swcatalog/xml/quindle.xml.gz >catalog.xml
grep -q "<id>$id</id>" catalog.xml || fail "compose dropped the application"
grep -q '<icon type="cached" width="64" height="64">' catalog.xml ||
  fail "compose made no 64 px icon"

# The unpacked binary on a virtual display: its X11 class is the one the
# desktop entry names, and Quit (its centre, in pixels at 96 dpi, in a
# window without a frame at 0,0) ends it with status 0.
wm_class=$(sed -n 's/^StartupWMClass=//p' "root/usr/share/applications/$id.desktop")
[[ -n "$wm_class" ]] || fail "the desktop entry names no StartupWMClass"
cat >run.sh <<'SCRIPT'
root/usr/bin/quindle &
app=$!
window=$(xdotool search --sync --onlyvisible --name "Quindle")
xprop -id "$window" WM_CLASS >wm_class.txt
xdotool mousemove --window "$window" 624 400 click 1
for _ in $(seq 50); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app" 2>/dev/null; then
  kill "$app"
  echo "Quit did not end the program" >&2
  exit 1
fi
wait "$app"
SCRIPT
QT_QPA_PLATFORM=xcb QT_FONT_DPI=96 timeout 60 \
  xvfb-run -a -s "-screen 0 1024x768x24" bash run.sh
cat wm_class.txt
# WM_CLASS(STRING) = "instance", "class"
grep -q "^WM_CLASS(STRING) = \"[^\"]*\", \"$wm_class\"\$" wm_class.txt ||
  fail "the window's class is not $wm_class"

# On Wayland the window's app id is the desktop entry's id.
runtime=$scratch/runtime
mkdir -m 700 "$runtime"
# A compositor with no helper programs of its own, so that ending it ends
# everything it started.
printf '[core]\nshell=kiosk-shell.so\n[input-method]\npath=\n' >weston.ini
XDG_RUNTIME_DIR=$runtime weston --config="$scratch/weston.ini" \
  --backend=headless-backend.so --socket=quindle-check --idle-time=0 \
  >weston.log 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [[ -S $runtime/quindle-check ]] && break
  sleep 0.1
done
XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=quindle-check QT_QPA_PLATFORM=wayland \
  WAYLAND_DEBUG=1 root/usr/bin/quindle 2>wayland.log &
pids+=($!)
for _ in $(seq 100); do
  grep -q 'set_app_id' wayland.log && break
  sleep 0.1
done
grep -o 'set_app_id(.*)' wayland.log || true
grep -q "set_app_id(\"$id\")" wayland.log || {
  cat weston.log >&2
  fail "the Wayland app id is not $id"
}

# No display at all: a message and status 1, not an abort.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb root/usr/bin/quindle \
  2>no_display.txt || status=$?
[[ $status -eq 1 ]] || fail "without a display the program ended with $status"
grep -q 'the window cannot be opened' no_display.txt ||
  fail "without a display the program says nothing"
echo "installed, packaged and started: all checks passed"
