#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
# quindle-tables on 200,000 realistic four-actor tables against 200,000
# three-actor ones (counts from 0 to a few thousand, about one cell in twenty
# empty), on every core: the wall time of each and their ratio. A four-actor
# table is four window runs, one a triad, and two fits of 16 cells.
#
#   bench/actors_bench.sh [BUILD_FOLDER] [ROWS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
rows=${2:-200000}
cmake --build "$build" --target quindle-tables >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/realistic_tables.sh
realistic_tables "$rows" "UI,UG,IG,UIG,U,I,G,other" 8 >"$work/three.csv"
realistic_tables "$rows" "U,I,G,P,UI,UG,UP,IG,IP,GP,UIG,UIP,UGP,IGP,UIGP,other" 16 >"$work/four.csv"
# The same tables collapsed onto U, I and G, as a three-actor study of the
# same papers would count them.
awk -F, 'NR == 1 { print "year,country,UI,UG,IG,UIG,U,I,G,other"; next }
  { for (c = 3; c <= 18; c++) v[c] = $c + 0
    print $1 "," $2 "," v[7] + v[14] "," v[8] + v[15] "," v[10] + v[16] \
      "," v[13] + v[17] "," v[3] + v[9] "," v[4] + v[11] "," v[5] + v[12] \
      "," v[18] + v[6] }' "$work/four.csv" >"$work/collapsed.csv"
seconds() {  # ARGS...
  /usr/bin/time -f '%e' -o "$work/time" "$build/tool/quindle-tables" \
    --quiet "$@" >/dev/null || true
  cat "$work/time"
}
three=$(seconds "$work/three.csv")
collapsed=$(seconds "$work/collapsed.csv")
four=$(seconds --actors UIGP "$work/four.csv")
echo "$rows three-actor tables, $(nproc) cores: $three s"
echo "the four-actor tables collapsed onto UIG: $collapsed s"
echo "$rows four-actor tables, $(nproc) cores: $four s"
awk -v a="$four" -v b="$three" -v c="$collapsed" 'BEGIN {
  printf "ratio (goal at most 6): %.2f; to the collapsed tables: %.2f\n",
    a / b, a / c }'
