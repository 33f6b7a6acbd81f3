#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
# A file of tables as Excel in a European locale saves "CSV": Windows-1252,
# semicolons, decimal commas, CRLF line ends, accented labels. Through every
# output format it must give valid UTF-8 with the labels as typed, and the
# same figures as the file saved in UTF-8; read as UTF-8 by force, its rows
# with accents are refused, naming their lines, and the rest are computed.
# Usage: tables_encoding_test.sh QUINDLE_TABLES
set -euo pipefail
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Z\xfcrich, S\xe3o Paulo, Gen\xe8ve, and the euro sign (0x80).
printf '%s\r\n' \
  'Stadt;Jahr;UI;UG;IG;UIG;U;I;G;other' \
  $'Z\xfcrich;2019;12,5;30;40;5;100;80;60;7' \
  $'S\xe3o Paulo;2020;1;2;3;4;5;6;7;8' \
  'Basel;2021;10;20;30;40;50;60;70;80' \
  $'Gen\xe8ve (\x80 1000);2022;3,25;1;4;1;5;9;2;6' >w1252.csv
# The same file saved as UTF-8 with a byte-order mark.
python3 -c '
import sys
text = open("w1252.csv", "rb").read().decode("cp1252")
open("utf8.csv", "wb").write(b"\xef\xbb\xbf" + text.encode("utf-8"))
'

note='quindle-tables: w1252.csv is not UTF-8; read as Windows-1252.'

# Runs the tool; its status must be $1, its standard error exactly $2.
run() {
  local status=$1 expected=$2
  shift 2
  local got=0
  "$tool" -q "$@" >out 2>err || got=$?
  [[ $got == "$status" ]] || fail "$* ended with $got: $(cat err)"
  [[ $(cat err) == "$expected" ]] || fail "$*: standard error: $(cat err)"
}

# Every output format, from the file and from a pipe.
run 0 "$note" w1252.csv --decimal-comma
mv out w1252.out.csv
run 0 '' utf8.csv --decimal-comma
cmp w1252.out.csv out || fail "the figures differ from the UTF-8 file's"
"$tool" -q --decimal-comma <w1252.csv >pipe.csv 2>err
[[ $(cat err) == 'quindle-tables: standard input is not UTF-8; read as Windows-1252.' ]] ||
  fail "from a pipe: $(cat err)"
cmp w1252.out.csv pipe.csv || fail "a pipe gives other output"
run 0 "$note" w1252.csv --decimal-comma -o out.tsv
run 0 "$note" w1252.csv --decimal-comma -o out.jsonl
run 0 "$note" w1252.csv --decimal-comma -o out.xlsx

python3 - <<'PY' || fail "the outputs"
import csv, io, json, sys, zipfile

labels = ["Zürich", "São Paulo", "Basel", "Genève (€ 1000)"]

def text(name):
    return open(name, "rb").read().decode("utf-8")  # strict

for name, delimiter in (("w1252.out.csv", ","), ("out.tsv", "\t")):
    rows = list(csv.DictReader(io.StringIO(text(name), newline=""),
                               delimiter=delimiter))
    assert [r["Stadt"] for r in rows] == labels, (name, rows)
    assert rows[0]["UI"] == "12,5", rows[0]
    for r in rows:
        assert r["T_mbit"] and r["I_mbit"] and r["R_mbit"], (name, r)
        assert r["error"] == "", (name, r)

rows = [json.loads(line) for line in text("out.jsonl").splitlines()]
assert [r["Stadt"] for r in rows] == labels, rows
assert all(isinstance(r["T_mbit"], float) and r["error"] is None
           for r in rows), rows

book = zipfile.ZipFile("out.xlsx")
for part in book.namelist():
    book.read(part).decode("utf-8")
sheet = book.read("xl/worksheets/sheet1.xml").decode("utf-8")
for label in labels:
    assert "<t>%s</t>" % label in sheet, label
PY

# Read as UTF-8 by force: the rows with accents are refused, naming their
# lines, with U+FFFD for the bytes; Basel is computed.
run 1 'quindle-tables: w1252.csv holds bytes that are not UTF-8: the rows that hold them are not computed, and their error names them.' \
  w1252.csv --decimal-comma --encoding utf-8 --format jsonl
python3 - <<'PY' || fail "--encoding utf-8"
import json
rows = [json.loads(line) for line in open("out", "rb").read().decode("utf-8").splitlines()]
assert [r["Stadt"] for r in rows] == ["Z\ufffdrich", "S\ufffdo Paulo", "Basel", "Gen\ufffdve (\ufffd 1000)"], rows
for line, r in zip((2, 3, 5), (rows[0], rows[1], rows[3])):
    assert r["error"] == ("Line %d cannot be read: field 1 holds bytes that "
                          "are not UTF-8 text (shown as \ufffd)." % line), r
    assert r["T_mbit"] is None and r["iterations"] is None, r
assert rows[2]["error"] is None and isinstance(rows[2]["T_mbit"], float), rows[2]
PY

# Latin-1 has a control character where Windows-1252 has the euro sign.
run 0 '' w1252.csv --decimal-comma --encoding latin-1 --format jsonl
python3 - <<'PY' || fail "--encoding latin-1"
import json
rows = [json.loads(line) for line in open("out", "rb").read().decode("utf-8").splitlines()]
assert rows[3]["Stadt"] == "Genève (\x80 1000)", rows[3]
PY

echo "tables_encoding_test: every output is valid UTF-8 with the labels as typed"
