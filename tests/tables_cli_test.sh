#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
# quindle-tables as scripts call it: its output, its exit status, its
# messages, and output files that appear whole or not at all.
#
#   tables_cli_test.sh QUINDLE_TABLES DATA_FOLDER
set -uo pipefail
# shellcheck source=tests/check.sh
source "$(dirname "$(realpath "$0")")/check.sh"
tool=$(realpath "$1")
data=$(realpath "$2")
enter_work_folder
cp "$data/years.csv" .

# The temporary files the tool writes before it renames them, if any.
partials() {
  local file
  for file in .* *; do
    [[ $file == *partial* ]] && echo "$file"
  done
}

# Runs the tool; its status in $status, its standard error in err.
run() {
  "$tool" "$@" >out 2>err
  status=$?
}

# The figures, byte for byte, and status 0 when every row was computed.
run "$data/years.csv"
check "years: status 0" test "$status" -eq 0
check "years: the expected figures" cmp -s out "$data/years.out.csv"
"$tool" - <"$data/years.csv" >stdin.out 2>/dev/null
check "standard input" cmp -s stdin.out "$data/years.out.csv"

# Refused rows: status 1, every row written, in order.
printf 'year,UI,UG,IG,UIG,U,I,G,other\n1,x,,,,,,,\n2,1,1,1,1,1,1,1,1\n3,1\n' >bad.csv
run bad.csv
check "refused rows: status 1" test "$status" -eq 1
check "refused rows: all written" test "$(cut -d, -f1 out | tr '\n' ' ')" = "year 1 2 3 "

# Calls that cannot be carried out: status 2, a message naming the fault,
# nothing on standard output.
printf 'year,UI,UG,IG,UIG,U,I,G\n' >missing.csv
printf 'UI,UG,IG,UIG,U,I,G,other,ui\n' >doubled.csv
: >empty.csv
printf '\x00\x01\xff\xfe\x80junk\n\x7f' >junk.bin
mkdir folder
while IFS='|' read -r name args message; do
  # shellcheck disable=SC2086
  run $args
  check "$name: status 2" test "$status" -eq 2
  check "$name: says '$message'" grep -qF -- "$message" err
  check "$name: writes nothing" test ! -s out
done <<'CASES'
missing column|missing.csv|no column is named other
doubled column|doubled.csv|more than one column is named UI (columns 1 and 9)
empty file|empty.csv|empty.csv is empty
binary junk|junk.bin|no column is named UI, UG, IG, UIG, U, I, G or other
missing file|nothing.csv|cannot read nothing.csv: No such file or directory
a folder|folder|it is a folder
unknown option|--frobnicate years.csv|--frobnicate
bad format|--format xls years.csv|--format
decimal comma in a comma file|--delimiter , --decimal-comma years.csv|--decimal-comma
unwritable folder|-o no/such/folder/out.csv years.csv|cannot write no/such/folder/out.csv
CASES

# Papers counted into a table per year: the figures are those of the same
# counts given as a table; a record that cannot be read is named, left out
# and counted as unplaced, and the status says so.
run --records --by year "$data/papers.csv"
check "records: status 0" test "$status" -eq 0
check "records: the expected counts and figures" cmp -s out "$data/papers.out.csv"
cut -d, -f1-9 out >counts.csv
"$tool" counts.csv | cut -d, -f10- >as-tables
cut -d, -f11- out >as-records
check "records: figures as for a table" cmp -s as-tables as-records
{ cat "$data/papers.csv"; echo "Bad flag,2020,2,0,0"; } >bad-papers.csv
run --records --by year bad-papers.csv
check "bad record: status 1" test "$status" -eq 1
check "bad record: named with its line" grep -qF \
  'bad-papers.csv:7: the flag U is "2"' err
check "bad record: counted as unplaced" grep -q '^2020,.*,1,[^,]*,' out
run --records --by year --map x=Q "$data/papers.csv"
check "bad map: status 2" test "$status" -eq 2
run --records --by month "$data/papers.csv"
check "missing group column: named" grep -qF "no column is named month" err

# Output files: the format follows the name; the file appears only when
# complete.
for name in out.csv out.tsv out.jsonl out.xlsx; do
  run years.csv -o "$name"
  check "-o $name: status 0" test "$status" -eq 0
  check "-o $name: nothing on standard output" test ! -s out
done
check "-o out.csv" cmp -s out.csv "$data/years.out.csv"
check "-o out.tsv" cmp -s out.tsv <(tr ',' '\t' <"$data/years.out.csv")
check "-o out.jsonl and out.xlsx" /usr/bin/python3 - <<'PY'
import json, zipfile
rows = [json.loads(line) for line in open("out.jsonl", encoding="utf-8")]
assert [r["T_mbit"] for r in rows] == [-150.83, -157.12, -145.28, -144.62]
assert rows[3]["I_mbit"] == 107 and rows[0]["error"] is None
assert rows[0]["year"] == 2001 and rows[0]["iterations"] == 20
with zipfile.ZipFile("out.xlsx") as book:
    sheet = book.read("xl/worksheets/sheet1.xml").decode("utf-8")
# Figures, counts and a column of numbers (the years) as numbers.
assert '<c r="J2"><v>-150.83</v>' in sheet and '<v>20</v>' in sheet
assert '<c r="B2"><v>48</v>' in sheet
assert '<t>T_mbit</t>' in sheet and '<c r="A2"><v>2001</v>' in sheet
PY
check "no file left behind" test -z "$(partials)"

# A failed call leaves an earlier file of the name untouched.
echo earlier >kept.csv
run missing.csv -o kept.csv
check "failed call: earlier file kept" test "$(cat kept.csv)" = earlier

# Interrupted: Ctrl-C or SIGTERM in the middle leaves the earlier file and
# no temporary file. The input is a pipe that stays open, so the tool is
# still at work whenever the signal comes. Job control, so that the
# background job hears Ctrl-C as a job in a terminal does.
set -m
for signal in INT TERM; do
  echo earlier >slow.out.csv
  "$tool" -o slow.out.csv < <({ head -n 3 years.csv; sleep 30; } 2>/dev/null) \
    2>/dev/null &
  pid=$!
  for _ in $(seq 100); do
    [[ -n $(partials) ]] && break
    sleep 0.1
  done
  check "SIG$signal: a temporary file while at work" \
    test -n "$(partials)"
  kill -s "$signal" "$pid"
  wait "$pid"
  status=$?
  check "SIG$signal: ended by it" test "$status" -gt 128
  check "SIG$signal: earlier file kept" test "$(cat slow.out.csv)" = earlier
  check "SIG$signal: no temporary file" test -z "$(partials)"
done
set +m

# Tables of four actors: every figure, byte for byte; the long form, one
# row a table and figure; the default actors give today's columns.
run --actors uigp "$data/actors.csv"
check "actors: status 0" test "$status" -eq 0
check "actors: the expected figures" cmp -s out "$data/actors.out.csv"
run --actors UIGP --long "$data/actors.csv"
check "actors --long: header" test "$(head -n 1 out)" = "year,measure,subset,value"
check "actors --long: a triad's T" grep -qx "2019,T_mbit,UGP,-1.76" out
check "actors --long: the ranking" grep -qx "2019,rank_by_T,UGP,1" out
check "actors --long: the fit" grep -qx "2019,df,UI:UG:UP:IG:IP:GP,5" out
"$tool" --actors UIG years.csv >uig.out 2>/dev/null
"$tool" years.csv >default.out 2>/dev/null
check "actors UIG: today's output" cmp -s uig.out default.out
# Papers counted into four-actor tables: the flags by letter, or types
# mapped to letters.
printf 'year,types\n2019,education;nonprofit\n2019,company;healthcare\n2020,nonprofit\n' >types.csv
run --records --by year --types types --actors UIGP --map nonprofit=P \
  --map healthcare=P types.csv
check "actors: papers by type" test "$(cut -d, -f1-18 out | tail -n 2 | tr '\n' ' ')" = \
  "2019,0,0,0,0,0,0,1,0,1,0,0,0,0,0,0,0,0 2020,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0 "
run --actors UIP "$data/actors.csv"
check "actors UIP: other actors' counts named" grep -qF \
  "the columns UG IG GP UIG UGP IGP UIGP are read as labels" err
while IFS='|' read -r name args message; do
  # shellcheck disable=SC2086
  run $args
  check "$name: status 2" test "$status" -eq 2
  check "$name: says '$message'" grep -qF -- "$message" err
done <<'CASES'
actors: a count missing|--actors UIGPE years.csv|no columns are named P, E, UP
actors: too few|--actors UI years.csv|--actors: Name 3 to 6 actors
actors: twice|--actors UIGU years.csv|The actor U is named twice
actors: workbook|--actors UIGP -o out.xlsx years.csv|CSV, TSV or JSON Lines
actors: foreign without works|--foreign NL --records years.csv|use it with --openalex
actors: papers without P|--actors UIGP --records years.csv|the flags U, I, G and P say
CASES

# Separated by ';' as a spreadsheet that writes decimal commas saves it:
# the figures with a comma when the counts were read with one, as given or
# recognised, and for more actors as for three; with a point otherwise.
printf 'Land;UI;UG;IG;UIG;U;I;G;other\nDE;110,92;21;7,5;12;331;64;85;11\n' >eu.csv
run --output-delimiter ';' eu.csv
check "; with decimal commas" test "$(tail -n 1 out)" = \
  "DE;110,92;21;7,5;12;331;64;85;11;-110,3;64,14;-46,16;5,88903724301057e-07;21;"
check "; with decimal commas: the header" test "$(head -n 1 out)" = \
  "Land;UI;UG;IG;UIG;U;I;G;other;T_mbit;I_mbit;R_mbit;convergence;iterations;error"
run --output-delimiter ';' years.csv
check "; with points" cmp -s out <(tr ',' ';' <"$data/years.out.csv")
tr ',' ';' <"$data/actors.csv" | sed '2s/;1520;/;1520,5;/' >actors-eu.csv
run --actors UIGP --output-delimiter ';' actors-eu.csv
check "actors ;: recognised" grep -qF "writes its counts with a comma" err
check "actors ;: decimal commas" grep -q '^2019;1520,5;.*;0,79;-0,79;' out
run --output-delimiter ';' --format tsv years.csv
check "; in TSV: status 2" test "$status" -eq 2
check "; in TSV: says why" grep -qF -- "--output-delimiter ; separates the fields of CSV" err

# A reader that goes away (| head): the tool ends as SIGPIPE ends it, with
# nothing said; where the signal is ignored (as a Python parent leaves it),
# it ends quietly with the same status, 141.
awk 'BEGIN { print "year,UI,UG,IG,UIG,U,I,G,other"
  for (i = 0; i < 30000; i++) print i ",4,2,1,1,30,6,8,1" }' >long.csv
for format in csv jsonl csv.gz; do
  for sigpipe in default ignored; do
    if [[ $sigpipe == default ]]; then
      "$tool" -q --format "$format" long.csv 2>pipe.err | head -c 10 >/dev/null
    else
      (trap '' PIPE
        "$tool" -q --format "$format" long.csv 2>pipe.err) | head -c 10 >/dev/null
    fi
    statuses=("${PIPESTATUS[@]}")
    check "| head ($format, SIGPIPE $sigpipe): status 141" \
      test "${statuses[0]}" -eq 141
    check "| head ($format, SIGPIPE $sigpipe): nothing said" test ! -s pipe.err
  done
done
mkfifo closed.fifo
(trap '' PIPE; "$tool" -q long.csv -o closed.fifo 2>pipe.err
  echo $? >pipe.status) &
head -c 10 closed.fifo >/dev/null
wait
check "a FIFO whose reader goes away: status 141" test "$(cat pipe.status)" -eq 141
check "a FIFO whose reader goes away: nothing said" test ! -s pipe.err

finish quindle-tables
