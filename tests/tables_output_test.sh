#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
# quindle-tables as a careful user of Unix tools tries it: what -o does with
# each kind of path, every format by its name, numbers as numbers read back
# by a JSON parser and a spreadsheet library, nothing lost on the way in or
# out, options that never swallow a file, and its shell completions.
#
#   tables_output_test.sh QUINDLE_TABLES DATA_FOLDER COMPLETIONS_FOLDER
set -uo pipefail
# shellcheck source=tests/check.sh
source "$(dirname "$(realpath "$0")")/check.sh"
tool=$(realpath "$1")
data=$(realpath "$2")
completions=$(realpath "$3")
enter_work_folder
cp "$data/years.csv" .

# Runs the tool; its status in $status, its standard error in err.
run() {
  "$tool" -q "$@" >out 2>err
  status=$?
}

"$tool" -q years.csv >expected.csv

# -o by kind of path. A link is followed and the file it names replaced;
# the link stays.
echo earlier >target.csv
ln -s target.csv link.csv
mkdir sub
ln -s ../target.csv sub/link.csv
for link in link.csv sub/link.csv; do
  echo earlier >target.csv
  run years.csv -o "$link"
  check "-o $link: the file it names written" cmp -s target.csv expected.csv
  check "-o $link: still a link" test -L "$link"
done
# A file replaced keeps its permissions; a write-protected one is refused,
# as the shell refuses it, and left as it was unless --force is given. Its
# permissions decide, not who runs the test: root may write anything.
# Each case: its mode before, its options, the status, whether replaced.
while read -r mode force want replaced; do
  echo earlier >kept.csv
  chmod "$mode" kept.csv
  options=()
  [[ $force == - ]] || options=("$force")
  run years.csv -o kept.csv "${options[@]}"
  check "-o, mode $mode $force: status $want" test "$status" -eq "$want"
  check "-o, mode $mode $force: mode kept" \
    test "$(stat -c %a kept.csv)" = "$mode"
  if [[ $replaced == yes ]]; then
    check "-o, mode $mode $force: replaced" cmp -s kept.csv expected.csv
  else
    check "-o, mode $mode $force: left as it was" \
      test "$(cat kept.csv)" = earlier
    check "-o, mode $mode $force: says so, and how to replace it" grep -qx \
      'quindle-tables: cannot write kept.csv: it is write-protected; give --force to replace it.' err
  fi
done <<'CASES'
640 - 0 yes
600 - 0 yes
444 - 2 no
400 - 2 no
444 --force 0 yes
444 -f 0 yes
CASES
rm -f kept.csv
ln -s protected.csv protected-link.csv
echo earlier >protected.csv
chmod 444 protected.csv
run years.csv -o protected-link.csv
check "-o a link to a write-protected file: refused" test "$status" -eq 2
check "-o a link to a write-protected file: left as it was" \
  test "$(cat protected.csv)" = earlier
rm -f protected.csv protected-link.csv

# A named pipe is written to, not replaced.
mkfifo pipe
cat pipe >from-pipe &
run years.csv -o pipe
wait
check "-o FIFO: written to" cmp -s from-pipe expected.csv
check "-o FIFO: still a FIFO" test -p pipe
# A socket is written to as well.
/usr/bin/python3 - <<'PY' &
import socket
server = socket.socket(socket.AF_UNIX)
server.bind("sock")
server.listen(1)
open("sock-ready", "w").close()
connection, _ = server.accept()
with open("from-sock", "wb") as out:
    while data := connection.recv(65536):
        out.write(data)
PY
for _ in $(seq 100); do [[ -e sock-ready ]] && break; sleep 0.1; done
run years.csv -o sock
wait
check "-o socket: written to" cmp -s from-sock expected.csv
check "-o socket: still a socket" test -S sock
# A link to /dev/stdout, - and /dev/stdout itself: standard output.
ln -s /dev/stdout to-stdout
for name in to-stdout - /dev/stdout; do
  run years.csv -o "$name"
  check "-o $name: standard output" cmp -s out expected.csv
done
check "-o to-stdout: still a link" test -L to-stdout
check "-o -: no file named -" test ! -e -
run years.csv -o /dev/null
check "-o /dev/null: status 0" test "$status" -eq 0
check "-o /dev/null: still a device" test -c /dev/null
# With a /dev of its own (as root, in a mount namespace of its own): the
# system's /dev/stdout link and /dev/null device stay what they are.
# Mounts of its own, where the machine allows them (root, and a container
# that lets it make a mount namespace).
mkdir probe
mounts=no
if [[ $(id -u) -eq 0 ]] &&
  unshare -m mount -t tmpfs none probe 2>/dev/null; then
  mounts=yes
fi
if [[ $mounts == yes ]]; then
  unshare -m bash -c '
    mount -t tmpfs none /dev || exit 3
    ln -s /proc/self/fd/1 /dev/stdout
    mknod -m 666 /dev/null c 1 3
    "$0" -q years.csv -o /dev/stdout >dev-out.csv
    "$0" -q years.csv -o /dev/null
    test -L /dev/stdout && test -c /dev/null' "$tool"
  check "private /dev: the link and the device stay" test $? -eq 0
  check "private /dev: -o /dev/stdout writes standard output" \
    cmp -s dev-out.csv expected.csv
fi

# Formats by their names, in any letter case; compressed with gzip.
for name in a.CSV b.Tsv c.JSONL d.XLSX e.csv.gz f.TSV.GZ g.jsonl.gz; do
  run years.csv -o "$name"
  check "-o $name: status 0" test "$status" -eq 0
done
check "-o .CSV is CSV" cmp -s a.CSV expected.csv
check "-o .csv.gz is gzip" cmp -s <(zcat e.csv.gz) expected.csv
check "-o .TSV.GZ is gzip'd TSV" cmp -s <(zcat f.TSV.GZ) <(tr ',' '\t' <expected.csv)
check "-o .jsonl.gz is gzip'd JSON Lines" cmp -s <(zcat g.jsonl.gz) c.JSONL
check "-o .XLSX is a workbook" test "$(head -c 2 d.XLSX)" = PK
run years.csv --format csv.gz
check "--format csv.gz on standard output" cmp -s <(zcat out) expected.csv
run years.csv -o named.txt --format TSV
check "--format decides whatever the name" cmp -s named.txt <(tr ',' '\t' <expected.csv)
echo earlier >out.xls
while IFS='|' read -r name args message; do
  # shellcheck disable=SC2086
  run $args
  check "$name: status 2" test "$status" -eq 2
  check "$name: says '$message'" grep -qF -- "$message" err
done <<'CASES'
unknown extension|years.csv -o out.xls|quindle-tables: cannot tell the format of out.xls from its name: end it in .csv, .tsv
no extension|years.csv -o results|cannot tell the format of results
unknown --format|years.csv --format xls|quindle-tables: --format
unknown option|--frobnicate years.csv|quindle-tables: --frobnicate is not an option.
a folder as -o|years.csv -o sub|cannot write sub: it is a folder
a folder of works|--openalex sub|quindle-tables: cannot read sub: it is a folder.
CASES
check "unknown extension: the file stays" test "$(cat out.xls)" = earlier
check "no extension: no file" test ! -e results

# Numbers as numbers: JSON Lines read back by a JSON parser, a workbook by
# openpyxl. A label column is a number where every value reads as one.
printf 'year,code,note,UI,UG,IG,UIG,U,I,G,other,note\n2001,007,a,1,2,3,4,5,6,7,8,x\n2002,12,b,2,2,3,4,5,6,7,8,y\n' >labels.csv
sed 's/,/;/g; s/^2001;\(.*\);1;2;/2001;\1;1,5;2;/' labels.csv >comma.csv
run labels.csv -o labels.jsonl
run comma.csv --decimal-comma -o comma.xlsx
run labels.csv -o labels.xlsx
"$tool" -q labels.csv | "$tool" -q -o again.jsonl
check "JSON Lines and workbooks: numbers as numbers" /usr/bin/python3 - <<'PY'
import json, openpyxl
rows = [json.loads(line) for line in open("labels.jsonl", encoding="utf-8")]
first = rows[0]
assert list(first) == ["year", "code", "note", "UI", "UG", "IG", "UIG", "U",
                       "I", "G", "other", "note_2", "T_mbit", "I_mbit",
                       "R_mbit", "convergence", "iterations", "error"], list(first)
assert first["year"] == 2001 and isinstance(first["year"], int)
assert first["code"] == "007" and rows[1]["code"] == "12"  # not all numbers
assert first["UI"] == 1 and first["note_2"] == "x"
assert isinstance(first["T_mbit"], float) and first["iterations"] >= 1
again = [json.loads(line) for line in open("again.jsonl", encoding="utf-8")]
assert list(again[0]) == list(first), list(again[0])  # replaced, not doubled
assert again[0]["T_mbit"] == first["T_mbit"]
sheet = openpyxl.load_workbook("labels.xlsx").active
header = [c.value for c in sheet[1]]
assert header == list(first), header
values = [c.value for c in sheet[2]]
assert values[0] == 2001 and values[1] == "007" and values[3] == 1, values
assert isinstance(values[12], float) and values[17] is None, values
comma = openpyxl.load_workbook("comma.xlsx").active
assert [c.value for c in comma[2]][3] == 1.5, [c.value for c in comma[2]]
PY

# A label a workbook cannot hold: its row's figures are left out, with the
# reason, and the status says so.
{
  echo "label,UI,UG,IG,UIG,U,I,G,other"
  printf '%*s,1,2,3,4,5,6,7,8\n' 40000 long | tr ' ' x
  printf 'nul\x00here,1,2,3,4,5,6,7,8\n'
  echo "fine,1,2,3,4,5,6,7,8"
} >unfit.csv
run unfit.csv -o unfit.xlsx
check "unfit labels: status 1" test "$status" -eq 1
check "unfit labels: reasons in the workbook" /usr/bin/python3 - <<'PY'
import openpyxl
rows = list(openpyxl.load_workbook("unfit.xlsx").active.values)
assert "over a cell's 32,767" in rows[1][-1] and rows[1][9] is None, rows[1][-6:]
assert "a NUL character" in rows[2][-1] and rows[2][9] is None, rows[2][-6:]
assert rows[3][0] == "fine" and rows[3][-1] is None and rows[3][9] is not None
PY

# A workbook whose writing fails (a full disk) exits 2 and leaves the
# earlier file; as root, on a small file system of its own.
if [[ $mounts == yes ]]; then
  awk 'NR == 1 { print; next } { for (i = 0; i < 3000; i++) print }' \
    years.csv >long.csv
  mkdir small
  unshare -m bash -c '
    mount -t tmpfs -o size=256k none small || exit 3
    echo earlier >small/book.xlsx
    "$0" -q long.csv -o small/book.xlsx 2>small-err
    status=$?
    test "$(cat small/book.xlsx)" = earlier || exit 4
    test -z "$(ls -A small | grep -v "^book.xlsx$")" || exit 5
    exit $status' "$tool"
  check "full disk: status 2, the earlier workbook kept, nothing left" \
    test $? -eq 2
  check "full disk: said" grep -qF "quindle-tables: cannot write small/book.xlsx" small-err
fi

# Line ends: LF, CRLF and CR alike, with or without a last line break; the
# header alone without one; and the same for papers.
for ends in '\n' '\r\n' '\r'; do
  for last in "$ends" ''; do
    # shellcheck disable=SC2059 # the line ends are escapes for printf
    printf "year,UI,UG,IG,UIG,U,I,G,other${ends}1,1,2,3,4,5,6,7,8${ends}2,2,2,3,4,5,6,7,8${last}" >ends.csv
    run ends.csv
    check "line ends '$ends' last '$last': both rows" test "$(cut -d, -f1 out | tr '\n' ' ')" = "year 1 2 "
    # shellcheck disable=SC2059
    printf "id,year,U,I,G${ends}a,2001,1,0,0${ends}b,2001,1,1,0${last}" >papers.csv
    run --records --by year papers.csv
    check "papers, line ends '$ends' last '$last': both counted" grep -q '^2001,1,0,0,0,1,0,0,0,0,' out
  done
done
printf 'year,UI,UG,IG,UIG,U,I,G,other' >header-only.csv
run header-only.csv
check "a header without a line break: a header" \
  test "$status" -eq 0 -a "$(head -c 5 out)" = year,
# A byte-order mark however the reads of a pipe split it.
for split in 1 2; do
  { printf '\xef\xbb\xbfyear,UI,UG,IG,UIG,U,I,G,other\nZ\xc3\xbcrich,1,2,3,4,5,6,7,8\n' >bom.csv
    head -c "$split" bom.csv; sleep 0.3; tail -c +"$((split + 1))" bom.csv; } | "$tool" -q >out 2>err
  check "a mark split after $split bytes: read as UTF-8" \
    test "$(cut -d, -f1 out | tr '\n' ' ')" = "year Zürich " -a ! -s err
done

# R is T + I of two-decimal figures, written with its two decimals in every
# format, however the sum falls in binary. Each case: counts, T, I and R.
while read -r counts T I R; do
  printf 'UI,UG,IG,UIG,U,I,G,other\n%s\n' "$counts" >r.csv
  run r.csv
  check "R of $counts: $R" test "$(cut -d, -f9-11 out | tail -1)" = "$T,$I,$R"
  run r.csv --format jsonl
  check "R of $counts in JSON Lines: $R" grep -q "\"R_mbit\":$R," out
done <<'CASES'
10,20,30,40,50,60,70,80 -67.85 68.21 0.36
7,11,11,5,7,4,4,7 -56.47 57.16 0.69
9,8,10,6,4,9,8,12 -27.28 27.11 -0.17
0,8,12,6,5,6,9,0 -160.49 159.48 -1.01
0,4,9,8,7,5,10,6 -105.04 104.97 -0.07
CASES

# Excel's "CSV UTF-8" (a byte-order mark, CRLF, ',' or ';') comes back with
# its mark where a spreadsheet opens the output: CSV and TSV in a file -o
# names. Standard output, a stream for another program, has none.
# Each case: the input, where the output goes, whether it has the mark.
printf '\xef\xbb\xbfyear;UI;UG;IG;UIG;U;I;G;other\r\nZ\xc3\xbcrich;1;2;3;4;5;6;7;8\r\n' \
  >excel-semicolons.csv
printf '\xef\xbb\xbfyear,UI,UG,IG,UIG,U,I,G,other\r\nZ\xc3\xbcrich,1,2,3,4,5,6,7,8\r\n' \
  >excel-commas.csv
tr -d '\r' <excel-commas.csv | tail -c +4 >plain.csv
bom=$'\xef\xbb\xbf'
while read -r input target marked; do
  rm -f marked.*
  case $target in
    stdout-file) "$tool" -q "$input" >marked.csv ;;
    stdout-pipe) "$tool" -q "$input" | cat >marked.csv ;;
    *) "$tool" -q "$input" -o "$target" ;;
  esac
  written=$(ls marked.*)
  [[ $written == *.gz ]] && gunzip -c "$written" >marked.out && written=marked.out
  if [[ $marked == yes ]]; then
    check "$input to $target: the mark kept" \
      test "$(head -c 3 "$written")" = "$bom"
    check "$input to $target: the mark once" \
      test "$(tail -c +4 "$written" | head -c 4)" = year
  else
    check "$input to $target: no mark" test "$(head -c 4 "$written")" = year -o \
      "$(head -c 2 "$written")" = '{"'
  fi
done <<'CASES'
excel-commas.csv marked.csv yes
excel-semicolons.csv marked.csv yes
excel-commas.csv marked.tsv yes
excel-commas.csv marked.csv.gz yes
excel-commas.csv stdout-file no
excel-commas.csv stdout-pipe no
excel-commas.csv marked.jsonl no
plain.csv marked.csv no
CASES

# Options: files positional in every mode, several read as one stream with
# the same header, any one-character delimiter.
tail -n +2 years.csv | head -2 >body
{ head -1 years.csv; cat body; } >part1.csv
{ head -1 years.csv; tail -n +4 years.csv; } >part2.csv
run part1.csv part2.csv
check "two files: one stream" cmp -s out expected.csv
"$tool" -q part1.csv - <part2.csv >out
check "a file and standard input: one stream" cmp -s out expected.csv
{ cat part2.csv; echo "2005,1,x,1,1,1,1,1,1"; } >bad2.csv
run part1.csv bad2.csv
check "two files: a sentence names its file" \
  grep -qF '"bad2.csv: UG on line 4: ""x"" is not a number."' out
sed 's/year/Year/' part2.csv >other.csv
run part1.csv other.csv
check "different headers: status 2" test "$status" -eq 2
check "different headers: said" grep -qF "quindle-tables: other.csv: its header row is not that of part1.csv" err
for sep in '|' tab '\t'; do
  char=$sep
  [[ $sep == '|' ]] || char=$'\t'
  tr ',' "$char" <years.csv >sep.txt
  run --delimiter "$sep" sep.txt
  check "--delimiter $sep" cmp -s out expected.csv
done
printf '{"publication_year":2020,"type":"article","authorships":[{"institutions":[{"type":"education","country_code":"NL"}]}]}\n' >a.jsonl
printf '{"publication_year":2020,"type":"review","authorships":[{"institutions":[{"type":"company","country_code":"DE"}]}]}\n' >b.jsonl
run --openalex --by type a.jsonl b.jsonl
cp out before.csv
check "--openalex FILE... --by: status 0" test "$status" -eq 0
check "--openalex FILE... --by: grouped by type" test "$(cut -d, -f1 out | tr '\n' ' ')" = "type article review "
run --openalex a.jsonl b.jsonl --by type
check "--openalex with --by after the files" cmp -s out before.csv
run --openalex a.jsonl -q b.jsonl
check "--openalex: -q among the files" test "$status" -eq 0
run -V
check "-V: the version" grep -qE '^quindle-tables [0-9]+\.[0-9]+' out
run --help
check "--help: files once" grep -qF 'Usage: quindle-tables [OPTIONS] [FILE...]' out
check "--help: no doubled words" test -z "$(grep -E 'FILE FILE|\.\.\. \.\.\.' out)"

# Completions: bash loads its file and completes the options and formats.
check "bash completion" bash -c '
  source "$0/quindle-tables.bash" || exit 1
  complete -p quindle-tables >/dev/null || exit 2
  COMP_WORDS=(quindle-tables --form); COMP_CWORD=1; _quindle_tables
  [[ " ${COMPREPLY[*]} " == *" --format "* ]] || exit 3
  COMP_WORDS=(quindle-tables --format ""); COMP_CWORD=2; _quindle_tables
  [[ " ${COMPREPLY[*]} " == *" jsonl.gz "* ]] || exit 4' "$completions"
if command -v zsh >/dev/null; then
  check "zsh completion parses" zsh -n "$completions/_quindle-tables"
fi
if command -v fish >/dev/null; then
  check "fish completion parses" fish -n "$completions/quindle-tables.fish"
fi

finish "quindle-tables output"
