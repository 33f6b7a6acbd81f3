#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
# quindle-tables on a file of 200,000 realistic tables (counts from 0 to a
# few thousand, about one cell in twenty empty, so that a slow table comes
# now and then): its wall time and peak memory, against the calculation
# alone on one thread over the same tables (bench/tables_bench.cpp); and
# each output format's time, memory and size.
#
#   bench/tables_bench.sh [BUILD_FOLDER] [ROWS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
rows=${2:-200000}
cmake --build "$build" --target quindle-tables tables_bench >/dev/null
file=$(mktemp --suffix=.csv)
trap 'rm -f "$file"' EXIT
awk -v rows="$rows" 'BEGIN {
  srand(20261212)
  print "year,country,UI,UG,IG,UIG,U,I,G,other"
  for (r = 0; r < rows; r++) {
    line = (1980 + r % 40) "," "C" int(r / 40)
    for (c = 0; c < 8; c++) {
      line = line "," (rand() < 0.05 ? "" : int(rand() * rand() * 3000))
    }
    print line
  }
}' >"$file"
echo "file: $rows tables, $(du -h "$file" | cut -f1)"

runs=$("$build/bench/tables_bench" --benchmark_format=csv \
         --benchmark_repetitions=1 "$file" 2>/dev/null)
alone=$(awk -F, '/BM_CalculationAlone/ { print $3 / 1e3 }' <<<"$runs")
book=$(awk -F, '/BM_WorkbookAlone/ { print $3 / 1e3 }' <<<"$runs")
/usr/bin/time -f '%e %M' -o "$file.time" \
  "$build/tool/quindle-tables" --quiet "$file" >/dev/null || true
read -r wall kilobytes <"$file.time"
rm -f "$file.time"
echo "calculation alone, one thread: ${alone} s"
echo "the workbook's writing alone, its rows computed before: ${book} s"
echo "quindle-tables, $(nproc) cores: ${wall} s, peak memory $((kilobytes / 1024)) MB"
awk -v t="$wall" -v a="$alone" 'BEGIN {
  printf "ratio (goal at most 0.7): %.2f\n", t / a }'

# Each output format: JSON Lines and the workbook read the file twice (to
# find the label columns of numbers), and keep standard input in a
# temporary file first.
out=$(mktemp -d)
trap 'rm -f "$file"; rm -rf "$out"' EXIT
for how in csv.gz jsonl xlsx "jsonl from a pipe"; do
  case $how in
    "jsonl from a pipe")
      target=$out/piped.jsonl
      /usr/bin/time -f '%e %M' -o "$out/time" sh -c \
        '"$0" --quiet -o "$1" <"$2"' "$build/tool/quindle-tables" \
        "$target" "$file" || true ;;
    *)
      target=$out/tables.$how
      /usr/bin/time -f '%e %M' -o "$out/time" "$build/tool/quindle-tables" \
        --quiet -o "$target" "$file" || true ;;
  esac
  read -r wall kilobytes <"$out/time"
  echo "-o $how: ${wall} s, peak memory $((kilobytes / 1024)) MB," \
    "$(($(stat -c %s "$target") / 1024)) KiB"
done
