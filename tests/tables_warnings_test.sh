#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
# What quindle-tables says when its input was probably misread (blank
# counts, points that may group thousands, a home country no institution
# carries, tables too small to mean much), the one line that closes every
# run, and an interrupted run on standard output.
#
#   tables_warnings_test.sh QUINDLE_TABLES DATA_FOLDER
set -uo pipefail
# shellcheck source=tests/check.sh
source "$(dirname "$(realpath "$0")")/check.sh"
tool=$(realpath "$1")
data=$(realpath "$2")
enter_work_folder
works=$data/openalex/works.jsonl

# Runs the tool; its status in $status, its standard error in err.
run() {
  "$tool" "$@" >out 2>err
  status=$?
}
said() { grep -qF -- "$1" err; }

# Each case: the call, its status, and a sentence standard error must hold.
{
  echo "year,U,I,G,P,UI,UG,UP,IG,IP,GP,UIG,UIP,UGP,IGP,UIGP,other"
  echo "2019,1520,310,240,95,410,380,120,60,25,40,95,18,30,9,12,2210"
  echo "2020,1,0,0,1,0,0,0,0,0,0,1,0,0,0,0,0"
} >tiny-actors.csv
while IFS='|' read -r name args expected message; do
  # shellcheck disable=SC2086
  run $args
  check "$name: status $expected" test "$status" -eq "$expected"
  check "$name: says '$message'" said "$message"
done <<CASES
thousands in a German export|$data/german-export.csv|0|14 counts such as "1.234" (UI on line 2, UG on line 2, UIG on line 2, U on line 2, G on line 2 and 9 more) were read with '.' as the decimal point
thousands: how to read them|$data/german-export.csv|0|If it does here, save the sheet with its counts unformatted (no thousands separator), or remove the points, and run again.
k.A. keeps the decimal comma|$data/german-missing.csv|1|german-missing.csv writes its counts with a comma as the decimal point
k.A. refused alone|$data/german-missing.csv|1|3 tables: 2 computed, 1 with an error (line 2)
blanks named|$data/blanks.csv|0|3 blank counts were read as 0: UG on line 3, other on line 3 and UI on line 5.
blanks summed up|$data/blanks.csv|0|4 tables computed; 3 blank counts read as 0.
blanks with --actors|--actors UIG --long $data/blanks.csv|0|3 blank counts were read as 0
tiny tables named once|--records --by year $data/papers.csv|0|2 tables have a total count under 40 (groups 2019 and 2020)
tiny tables of four actors|--actors UIGP tiny-actors.csv|0|1 table has a total count under 80 (line 3)
--foreign UK|--openalex --foreign UK $works|1|no institution in the works carries the country code UK (--foreign UK): every work with an institution's country_code is counted as foreign (F). OpenAlex writes ISO 3166 codes: did you mean GB?
--foreign XX|--openalex --foreign xx $works|1|carries the country code XX (--foreign XX)
works summed up on one line|--openalex $works|1|1 file, 9 works read: 0 duplicates passed over, 8 counted, 1 unplaced (1 XPAC work among them: --no-xpac leaves them out); institutions retyped: 2 typed funder or untyped, from their type elsewhere in the works; 3 tables computed; 3 tables under 40 units.
CASES
run --openalex --foreign US "$works"
check "--foreign with a code the works carry: nothing said of it" \
  test "$(grep -c 'carries the country code' err)" -eq 0

# With decimal commas a point before three digits groups thousands, and the
# row's error says so rather than to use ',' as the decimal point.
run --decimal-comma "$data/german-export.csv"
check "thousands with --decimal-comma: the advice" \
  grep -qF "Write the count without grouping its digits: the point groups thousands where ',' is the decimal point" out
check "thousands with --decimal-comma: not the decimal point's" \
  test "$(grep -c "Use ',' as the decimal point" out)" -eq 0

# Blank counts read as 0 are 0 in JSON Lines beside the figures computed
# with them; a row not computed keeps null.
"$tool" --format jsonl "$data/blanks.csv" 2>/dev/null >blanks.jsonl
check "JSON Lines: a blank count is 0" \
  grep -qF '{"year":2002,"UI":55,"UG":0,"IG":9,"UIG":15,"U":352,"I":70,"G":88,"other":0,"T_mbit":' blanks.jsonl
printf 'year,UI,UG,IG,UIG,U,I,G,other\n2001,x,,1,1,1,1,1,1\n' >refused.csv
"$tool" --format jsonl refused.csv 2>/dev/null >refused.jsonl
check "JSON Lines: a refused row's blank count stays null" \
  grep -qF '"UI":"x","UG":null' refused.jsonl

# Every run closes with one line, whatever the mode, and --quiet leaves it
# out. A refused row no longer ends with nothing said.
printf 'year,UI,UG,IG,UIG,U,I,G,other\n1,x,,,,,,,\n2,10,10,10,10,10,10,10,10\n' >bad.csv
while IFS='|' read -r name args last; do
  # shellcheck disable=SC2086
  run $args
  check "$name: the closing line" test "$(tail -n 1 err)" = "quindle-tables: $last"
  check "$name: one closing line" test "$(grep -c 'tables\? computed\|with an error' err)" -eq 1
  # shellcheck disable=SC2086
  run -q $args
  check "$name: none with --quiet" test "$(grep -c 'computed' err)" -eq 0
done <<CASES
tables|$data/years.csv|4 tables computed.
refused rows|bad.csv|2 tables: 1 computed, 1 with an error (line 2).
two files|$data/years.csv bad.csv|6 tables: 5 computed, 1 with an error (line 2 of bad.csv).
actors|--actors UIGP $data/actors.csv|3 tables computed.
records|--records --by year $data/papers.csv|5 records read; 2 tables computed; 2 tables under 40 units.
CASES
{ cat "$data/papers.csv"; echo "Bad flag,2020,2,0,0"; } >bad-papers.csv
run --records --by year bad-papers.csv
check "records left out: in the closing line" \
  test "$(tail -n 1 err)" = "quindle-tables: 6 records read: 1 left out, counted as unplaced; 2 tables computed; 2 tables under 40 units."

# A file of works that holds nothing is refused, as an empty file of tables.
: >empty.jsonl
run --openalex empty.jsonl
check "an empty file of works: status 2" test "$status" -eq 2
check "an empty file of works: said" \
  said "empty.jsonl holds no works: give OpenAlex works"
check "an empty file of works: no output" test ! -s out

# Stopped while writing to standard output (a pipe whose reader is slow):
# what was written cannot be taken back, so standard error says it stops
# mid-file.
awk 'BEGIN { print "year,UI,UG,IG,UIG,U,I,G,other";
             for (i = 0; i < 200000; i++) print i ",48,21,7,12,331,64,85,11" }' >big.csv
mkfifo pipe
"$tool" big.csv >pipe 2>err &
pid=$!
exec 3<pipe
head -c 1000 <&3 >/dev/null
kill -TERM "$pid"
wait "$pid"
status=$?
cat <&3 >/dev/null
exec 3<&-
check "stopped on standard output: ended by the signal" test "$status" -eq 143
check "stopped on standard output: said" \
  said "standard output stops mid-file"

finish "quindle-tables warnings"
