#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
# How many cores a long run uses when its tables are few: quindle-tables on
# one table and on 30 with --bootstrap B (a million by default), then, where
# the Python package can be imported, quindle.tables() on the same 30; each
# as processor seconds a wall second (2 is every core of two). The machine's
# load is printed first: on a busy machine fewer seconds are to be had.
#
#   bench/long_run_bench.sh [BUILD_FOLDER] [B] [PYTHON]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
replicates=${2:-1000000}
python=${3:-python3}
cmake --build "$build" --target quindle-tables >/dev/null
one=$(mktemp --suffix=.csv)
thirty=$(mktemp --suffix=.csv)
timing=$(mktemp)
trap 'rm -f "$one" "$thirty" "$timing"' EXIT
header="unit,UI,UG,IG,UIG,U,I,G,other"
echo "$header" >"$one"
echo "1,1000,1200,1400,200,400,600,800,1600" >>"$one"
echo "$header" >"$thirty"
for unit in $(seq 1 30); do
  echo "$unit,$((900 + unit)),1200,1400,200,400,600,800,1600" >>"$thirty"
done
echo "$(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"

report() {  # NAME
  read -r wall user system <"$timing"
  awk -v name="$1" -v wall="$wall" -v cpu="$user + $system" 'BEGIN {
    split(cpu, part, " + "); cpu = part[1] + part[2]
    printf "%-40s wall %7.2f s, processor %7.2f s: %.2f a second\n",
           name, wall, cpu, cpu / wall }'
}

for input in "$one" "$thirty"; do
  tables=$(($(wc -l <"$input") - 1))
  /usr/bin/time -f '%e %U %S' -o "$timing" "$build/tool/quindle-tables" \
    --quiet --bootstrap "$replicates" "$input" >/dev/null
  report "quindle-tables, $tables table(s), B $replicates"
done

if "$python" -c 'import quindle' 2>/dev/null; then
  /usr/bin/time -f '%e %U %S' -o "$timing" "$python" -c '
import sys
import pandas as pd
import quindle
quindle.tables(pd.read_csv(sys.argv[1]), bootstrap=int(sys.argv[2]))
' "$thirty" "$replicates"
  report "quindle.tables(), 30 tables, B $replicates"
fi
