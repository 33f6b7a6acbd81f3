#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
# How sure T is, at scale: quindle-tables on 10,000 realistic tables (counts
# from 0 to a few thousand, about one cell in twenty empty), plain, with
# --uncertainty and with --bootstrap 2000, on every core; wall time, time a
# table and peak memory. The goal: the bootstrap of a table in under a
# millisecond on average. Then as many tables of four actors (UIGP) with
# --actors UIGP, where each of the four triads gets the same figures.
#
#   bench/uncertainty_bench.sh [BUILD_FOLDER] [ROWS] [B]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
rows=${2:-10000}
replicates=${3:-2000}
cmake --build "$build" --target quindle-tables >/dev/null
file=$(mktemp --suffix=.csv)
four=$(mktemp --suffix=.csv)
trap 'rm -f "$file" "$four" "$file.time"' EXIT
. bench/realistic_tables.sh
realistic_tables "$rows" "UI,UG,IG,UIG,U,I,G,other" 8 >"$file"
realistic_tables "$rows" "U,I,G,P,UI,UG,UP,IG,IP,GP,UIG,UIP,UGP,IGP,UIGP,other" 16 >"$four"
echo "files: $rows tables of three actors, $rows of four; $(nproc) cores"

input=$file
measure() {  # NAME OPTIONS...
  local name=$1
  shift
  /usr/bin/time -f '%e %U %S %M' -o "$file.time" \
    "$build/tool/quindle-tables" --quiet "$@" "$input" >/dev/null || true
  read -r wall user system kilobytes <"$file.time"
  # On a busy machine the wall time says little: the processor time, over
  # the cores, is what the wall time would be with the cores to itself.
  awk -v name="$name" -v t="$wall" -v cpu="$user + $system" -v n="$rows" \
      -v cores="$(nproc)" -v kb="$kilobytes" 'BEGIN {
    split(cpu, part, " + "); cpu = part[1] + part[2]
    printf "%-32s wall %6.2f s (%.3f ms a table); processor %6.2f s " \
           "(%.3f ms a table on %d cores); peak %d MB\n", name, t,
           1000 * t / n, cpu, 1000 * cpu / n / cores, cores, kb / 1024 }'
}
measure plain
measure --uncertainty --uncertainty
measure "--bootstrap $replicates" --bootstrap "$replicates"
input=$four
measure "UIGP plain" --actors UIGP
measure "UIGP --uncertainty" --actors UIGP --uncertainty
measure "UIGP --bootstrap $replicates" --actors UIGP --bootstrap "$replicates"
