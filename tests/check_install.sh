#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
# Checks what scripts/package made, as a desktop, a server and a
# distribution would see it. For both packages, quindle (the window) and
# quindle-tables (the command-line tool): the files and their places,
# installed from the build tree and in the .deb; the fields and one version
# everywhere; lintian, hardening, the manual page, copyright and changelog;
# the tool's options in its manual page and shell completions.
# For the window: the desktop entry and AppStream metadata, the icons and an
# AppStream compose of the unpacked package, and the unpacked binary, started
# on a virtual display, its window class matched to the desktop entry, ended
# with Quit; on a headless Wayland compositor, its app id; and without any
# display, a plain failure to start. For the tool: no Qt anywhere in its
# dependencies, and the unpacked binary run on a small file.
# Usage: check_install.sh BUILD_TREE QUINDLE_DEB QUINDLE_TABLES_DEB
set -euo pipefail
[[ $# -eq 3 ]] || {
  echo "usage: check_install.sh BUILD_TREE QUINDLE_DEB QUINDLE_TABLES_DEB" >&2
  exit 2
}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
deb=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
tables_deb=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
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
{
  echo bin/quindle-tables
  echo share/bash-completion/completions/quindle-tables
  echo share/doc/quindle-tables/changelog.gz
  echo share/doc/quindle-tables/copyright
  echo share/fish/vendor_completions.d/quindle-tables.fish
  echo share/man/man1/quindle-tables.1.gz
  echo share/zsh/vendor-completions/_quindle-tables
} | sort >expected-tables

# Everything installed is in one of the two packages, and each component
# installs its package's files and nothing else.
files_in() { (cd "$1" && find . -type f | sed 's|^\./||' | sort); }
cmake --install "$build" --prefix "$scratch/stage" >/dev/null
files_in stage >installed
sort -m expected expected-tables | diff -u - installed
cmake --install "$build" --component window --prefix "$scratch/stage-window" \
  >/dev/null
files_in stage-window | diff -u expected -
cmake --install "$build" --component tables --prefix "$scratch/stage-tables" \
  >/dev/null
files_in stage-tables | diff -u expected-tables -

desktop-file-validate "stage/share/applications/$id.desktop"
appstreamcli validate --no-net "stage/share/metainfo/$id.metainfo.xml"

# The packages: their files, their fields, and one version everywhere.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n "$version" ]] || fail "no project version in $build/CMakeCache.txt"
arch=$(dpkg --print-architecture)
# check_package PACKAGE DEB EXPECTED_FILES
check_package() {
  local package=$1 file=$2 expected=$3
  [[ $(basename "$file") == "${package}_${version}_${arch}.deb" ]] ||
    fail "package file is $(basename "$file"), not ${package}_${version}_${arch}.deb"
  dpkg-deb -c "$file" |
    awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' |
    sort >"packaged-$package"
  diff -u "$expected" "packaged-$package"
  [[ $(dpkg-deb -f "$file" Package) == "$package" ]] || fail "$package: name"
  [[ $(dpkg-deb -f "$file" Version) == "$version" ]] ||
    fail "$package: package version"
  dpkg-deb -f "$file" Section | grep -qx science || fail "$package: section"
  apt-get install --simulate "$file" >/dev/null

  # lintian: no error and no warning; the remaining tags are shown.
  lintian --pedantic --display-info --display-experimental \
    --tag-display-limit 0 "$file" >"lintian-$package.txt" 2>&1 || true
  sed '/^running with root privileges/d' "lintian-$package.txt"
  if grep -E '^[EW]: ' "lintian-$package.txt"; then
    fail "lintian reports errors or warnings for $package"
  fi
}

check_package quindle "$deb" expected
dpkg-deb -f "$deb" Recommends | grep -qw qt6-wayland ||
  fail "qt6-wayland is not recommended"
dpkg-deb -f "$deb" Depends | grep -qw fonts-liberation2 ||
  fail "quindle does not depend on fonts-liberation2"
dpkg-deb -f "$deb" Depends | grep -qw libqt6widgets6 ||
  fail "quindle's libraries are not in its Depends"

# The tool installs on a server: no Qt, no fonts, no desktop packages; its
# libraries are the ones dpkg-shlibdeps found in its binary.
check_package quindle-tables "$tables_deb" expected-tables
[[ $(dpkg-deb -f "$tables_deb" Source) == quindle ]] ||
  fail "quindle-tables does not name its source, quindle"
tables_depends=$(dpkg-deb -f "$tables_deb" Depends)
echo "quindle-tables Depends: $tables_depends"
for library in libc6 libstdc++6 zlib1g; do
  [[ ", $tables_depends" == *", $library"* ]] ||
    fail "quindle-tables does not depend on $library"
done
if grep -Eiq 'qt|fonts-|wayland|libx11|libxcb|libgl1|libegl|libopengl' <<<"$tables_depends"; then
  fail "quindle-tables depends on a desktop package"
fi
# Its workbooks are its own: no library for them, nor for zip archives.
if grep -Eiq 'xlsx|minizip|libssl|libcrypto' <<<"$tables_depends"; then
  fail "quindle-tables depends on a library for workbooks"
fi
for field in Recommends Suggests Pre-Depends; do
  [[ -z $(dpkg-deb -f "$tables_deb" "$field") ]] ||
    fail "quindle-tables has $field"
done
# Nor anything those bring in, down to the last package.
mapfile -t direct < <(sed 's/ *([^)]*)//g; s/ *| */\n/g; s/, */\n/g' \
  <<<"$tables_depends")
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
  --no-breaks --no-replaces --no-enhances "${direct[@]}" |
  grep -v '^ ' | sort -u >tables-closure.txt
echo "quindle-tables brings in: $(tr '\n' ' ' <tables-closure.txt)"
if grep -Ei 'qt|fonts-|wayland|libx11|libxcb|libgl1|libegl|libopengl' tables-closure.txt; then
  fail "quindle-tables brings in a desktop package"
fi

dpkg-deb -x "$deb" root
dpkg-deb -x "$tables_deb" root-tables

# Hardening. The fortify and stack clash lines look for code patterns that
# only appear where the program calls a checkable libc function with a
# known bound or has a stack frame larger than a page: where the tool finds
# none, the flags must at least have been applied.
#
# Control-flow integrity (x86-64): the linker marks a program IBT and SHSTK
# only when every object it links is marked. Ours are all compiled with
# -fcf-protection; where the C library's start files (Scrt1.o, crti.o,
# crtn.o) are marked as well, hardening-check must say yes. Where they are
# not (Debian 12's are not, and crti.o's _init, which the loader calls
# through a pointer, has no landing pad), the program cannot honestly carry
# the marks: then every object of ours must carry them, and the program's
# property note must have survived the stripping.
cet_start_files=yes
for start in Scrt1.o crti.o crtn.o; do
  readelf -n "$(c++ -print-file-name="$start")" |
    grep -q 'x86 feature: IBT, SHSTK' || cet_start_files=no
done
# check_hardening BINARY FLAGS_MAKE
check_hardening() {
  local binary=$1 flags
  hardening-check "$binary" >hardening.txt || true
  cat hardening.txt
  for line in "Position Independent Executable" "Stack protected" \
    "Read-only relocations" "Immediate binding"; do
    grep -qx " $line: yes" hardening.txt || fail "hardening: $binary: $line"
  done
  flags=$(sed -n 's/^CXX_FLAGS = //p' "$2")
  [[ -n "$flags" ]] || fail "no CXX_FLAGS in $2"
  grep -qE '^ Fortify Source functions: (yes|no, only unprotected functions found!)' \
    hardening.txt || fail "hardening: $binary: fortify"
  [[ " $flags " == *" -D_FORTIFY_SOURCE="[23]" "* ]] ||
    fail "$binary: no -D_FORTIFY_SOURCE"
  grep -qE '^ Stack clash protection: (yes|unknown, no -fstack-clash-protection)' \
    hardening.txt || fail "hardening: $binary: stack clash"
  [[ " $flags " == *" -fstack-clash-protection "* ]] ||
    fail "$binary: no -fstack-clash-protection"
  # Debian's flags first, ours after them, so that ours win.
  [[ " $flags " == *" -O2 "*" -ffp-contract=off "* ]] ||
    fail "$binary: -ffp-contract=off does not follow Debian's flags"
  # Stripped as Debian strips: no symbols, no .comment, the notes kept.
  readelf -S -W "$binary" >sections.txt
  for section in .symtab .comment; do
    if grep -qF " $section " sections.txt; then
      fail "$binary: $section was not stripped"
    fi
  done
  for section in .note.gnu.build-id .note.ABI-tag; do
    grep -qF " $section " sections.txt || fail "$binary: no $section"
  done
  [[ $arch == amd64 ]] || return 0
  [[ " $flags " == *" -fcf-protection "* ]] ||
    fail "$binary: no -fcf-protection"
  grep -qF " .note.gnu.property " sections.txt ||
    fail "$binary: the stripping dropped .note.gnu.property"
  if [[ $cet_start_files == yes ]]; then
    grep -qx ' Control flow integrity: yes' hardening.txt ||
      fail "hardening: $binary: control flow integrity"
  fi
}
check_hardening root/usr/bin/quindle \
  "$build/ui/CMakeFiles/quindle.dir/flags.make"
check_hardening root-tables/usr/bin/quindle-tables \
  "$build/tool/CMakeFiles/quindle-tables.dir/flags.make"
if [[ $arch == amd64 && $cet_start_files == no ]]; then
  echo "control flow integrity: the C library's start files are not marked;" \
    "every object of ours is"
  mapfile -t objects < <(find "$build" -path '*/CMakeFiles/*.dir/*' -name '*.o')
  [[ ${#objects[@]} -gt 0 ]] || fail "no objects in $build"
  for object in "${objects[@]}"; do
    readelf -n "$object" | grep -q 'x86 feature: IBT, SHSTK' ||
      fail "$object is not marked IBT and SHSTK"
  done
fi

# Manual pages, copyright files and changelogs, with the project's version.
# check_docs PACKAGE ROOT
check_docs() {
  local package=$1 root=$2 title
  local doc=$root/usr/share/doc/$package
  title=$(tr '[:lower:]' '[:upper:]' <<<"$package")
  zcat "$root/usr/share/man/man1/$package.1.gz" >"$package.1"
  grep -q "^\.TH $title 1 \"[0-9-]*\" \"$package $version\"" "$package.1" ||
    fail "$package: manual page header"
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$package.1" \
    >"man-$package.txt" 2>man.err
  [[ ! -s man.err ]] || { cat man.err >&2; fail "$package: manual page warnings"; }
  grep -q "EXIT STATUS" "man-$package.txt" ||
    fail "$package: manual page has no exit status"
  head -1 "$doc/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$package: copyright file is not machine-readable"
  grep -qx 'License: Expat' "$doc/copyright" ||
    fail "$package: copyright file names no licence"
  zcat "$doc/changelog.gz" >"changelog-$package"
  [[ $(dpkg-parsechangelog -l "changelog-$package" -S Version) == "$version" ]] ||
    fail "$package: the changelog's latest entry is not version $version"
}
check_docs quindle root
check_docs quindle-tables root-tables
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
tables_day=$(TZ=UTC dpkg-deb -c "$tables_deb" |
  awk '$6 == "./usr/bin/quindle-tables" { print $4 }')
[[ $tables_day == "$day" ]] ||
  fail "the packages' file dates differ: $day and $tables_day"
grep -q "^\.TH QUINDLE-TABLES 1 \"$day\"" quindle-tables.1 ||
  fail "quindle-tables' manual page's date is not $day"
grep -q '<project_license>MIT</project_license>' "$metainfo" ||
  fail "metainfo project_license"

# The unpacked tool, as a server would run it: no display, a small file of
# tables, the figures the window shows; a workbook written through the
# packaged library; a bad row reported with status 1.
tool="root-tables/usr/bin/quindle-tables"
readelf -d "$tool" | grep NEEDED >tool-needed.txt
if grep -i qt tool-needed.txt; then fail "quindle-tables links Qt"; fi
[[ $(env -u DISPLAY -u WAYLAND_DISPLAY "$tool" --version) == "quindle-tables $version" ]] ||
  fail "quindle-tables --version is not $version"
env -u DISPLAY -u WAYLAND_DISPLAY "$tool" --quiet \
  "$source_dir/tests/data/years.csv" >years.out.csv
cmp years.out.csv "$source_dir/tests/data/years.out.csv" ||
  fail "quindle-tables: wrong figures for tests/data/years.csv"
"$tool" --quiet -o years.xlsx "$source_dir/tests/data/years.csv"
file years.xlsx | grep -Eq 'Microsoft Excel 2007|Zip archive' ||
  fail "quindle-tables wrote no workbook"
printf 'U,I,G,UI,UG,IG,UIG,other\n1,2,3,4,5,6,7,8\n1,2,x,4,5,6,7,8\n' >bad.csv
status=0
"$tool" --quiet bad.csv >bad.out.csv || status=$?
[[ $status -eq 1 ]] || fail "quindle-tables ended a file with a bad row with $status"
grep -q '^1,2,x,4,5,6,7,8,,,,,,"G on line 3: ' bad.out.csv ||
  { cat bad.out.csv >&2; fail "quindle-tables: no sentence for a bad row"; }
echo "quindle-tables: installed files run"

# The installed manual page and completions, made at build time from the
# tool's table of options, name every option of the table with its values,
# and the shells complete them as installed.
mkdir completions
cp root-tables/usr/share/bash-completion/completions/quindle-tables \
  completions/quindle-tables.bash
cp root-tables/usr/share/zsh/vendor-completions/_quindle-tables \
  root-tables/usr/share/fish/vendor_completions.d/quindle-tables.fish \
  completions/
"$source_dir/tests/tables_options_test.sh" "$tool" \
  "$build/tool/quindle-tables-texts" quindle-tables.1 completions ||
  fail "quindle-tables: the installed page or completions miss an option"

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
echo "both packages installed, packaged and started: all checks passed"
