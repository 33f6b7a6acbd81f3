#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
# Installs a built tree into a staging folder and checks what a desktop would
# see: the files and their places, the desktop entry and AppStream metadata,
# the .deb with the same files and dependencies apt can meet, and the binary
# unpacked from it, started on a virtual display and ended with Quit.
# Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

id=org.quindle.Quindle
printf '%s\n' \
  bin/quindle \
  "share/applications/$id.desktop" \
  "share/icons/hicolor/16x16/apps/$id.png" \
  "share/icons/hicolor/32x32/apps/$id.png" \
  "share/icons/hicolor/48x48/apps/$id.png" \
  "share/metainfo/$id.metainfo.xml" | sort >expected

cmake --install "$build" --prefix "$scratch/stage" >/dev/null
(cd stage && find . -type f | sed 's|^\./||' | sort) >installed
diff -u expected installed

desktop-file-validate "stage/share/applications/$id.desktop"
appstreamcli validate --no-net "stage/share/metainfo/$id.metainfo.xml"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null
deb=$(echo "$scratch"/package/quindle_*.deb)
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' |
  sort >packaged
diff -u expected packaged
dpkg-deb -f "$deb" Section | grep -qx science
apt-get install --simulate "$deb" >/dev/null

dpkg-deb -x "$deb" root
# Quit's centre, in pixels at 96 dpi, in a window without a frame at 0,0.
cat >quit.sh <<'SCRIPT'
root/usr/bin/quindle &
app=$!
window=$(xdotool search --sync --onlyvisible --name "Quindle")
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
  xvfb-run -a -s "-screen 0 1024x768x24" bash quit.sh
echo "installed, packaged and started: all checks passed"
