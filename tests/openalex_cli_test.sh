#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
# quindle-tables --openalex on small files of works made to show each case:
# the same works in every shape give the same counts; broken text, a cut
# gzip, duplicates, funder-typed institutions, XPAC works and grouping by a
# path that holds a list.
#
#   openalex_cli_test.sh QUINDLE_TABLES DATA_FOLDER
set -uo pipefail
# shellcheck source=tests/check.sh
source "$(dirname "$(realpath "$0")")/check.sh"
tool=$(realpath "$1")
data=$(realpath "$2")/openalex
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$data" || exit 1

# Runs the tool; its status in $status, output in $work/out, standard error
# in $work/err (not a terminal: no progress line, but the closing summary).
run() {
  "$tool" "$@" >"$work/out" 2>"$work/err"
  status=$?
}
said() { grep -qF -- "$1" "$work/err"; }
not_said() { ! said "$1"; }

# Every shape, one at a time, gives the counts of the JSON Lines file.
shapes=(works.jsonl works.jsonl.gz works-stream.json works-array.json works-array-pretty.json
        works-pages.json works-bom.jsonl works-gzip.json works-mixed.json)
for shape in "${shapes[@]}"; do
  run --openalex "$shape"
  check "$shape: the counts of every shape" cmp -s "$work/out" works.out.csv
  check "$shape: status 1 for the unplaced work" test "$status" -eq 1
  check "$shape: nothing named but the summary" \
    test "$(grep -c -v '^quindle-tables:  \|could not be typed\|type them with\|total count under' "$work/err")" -eq 1
done
run --openalex works-part1.jsonl works-part2.jsonl
check "two overlapping files: each work once" cmp -s "$work/out" works.out.csv
check "two overlapping files: the duplicates said" \
  said "12 works read: 3 duplicates passed over, 8 counted, 1 unplaced"
# All shapes at once: every work read again is passed over.
run --openalex "${shapes[@]}" --jobs 2
check "every shape at once: each work once" cmp -s "$work/out" works.out.csv
check "every shape at once: 72 duplicates" said "72 duplicates passed over"
run --openalex works-part1.jsonl works-part2.jsonl --keep-duplicates --jobs 1
cp "$work/out" "$work/one-job"
run --openalex works-part1.jsonl works-part2.jsonl --keep-duplicates --jobs 2
check "--keep-duplicates: the same counts whatever --jobs" \
  cmp -s "$work/out" "$work/one-job"
check "--keep-duplicates: the works counted twice" \
  test "$(grep '^2021,' "$work/out" | cut -d, -f1-10)" = "2021,0,0,2,0,0,0,2,1,0"

# Funder-typed and untyped institutions: Stanford typed funder and KNMI
# untyped are typed from elsewhere in the works; NOAA (funder) and a field
# station (untyped) are listed with how to type them.
run --openalex works.jsonl
check "resolved: Stanford as a university makes W2 UG" \
  test "$(grep '^2020,' "$work/out" | cut -d, -f1-10)" = "2020,1,1,0,0,1,0,0,0,0"
check "resolved: said" said "institutions retyped: 2 typed funder or untyped"
check "unresolved: listed by works" \
  said "I4210124285 National Oceanic and Atmospheric Administration (funder): 2 works"
check "unresolved: how to type them" said "type them with --institutions FILE"
run --openalex works.jsonl --institutions institutions.json
check "--institutions: the counts" cmp -s "$work/out" works-institutions.out.csv
check "--institutions: status 0, every work placed" test "$status" -eq 0
check "--institutions: said" said "2 from 3 records of --institutions"
check "--institutions: nothing unresolved" not_said "could not be typed"
run --openalex works.jsonl --map funder=G
check "--map funder=G types NOAA, not Stanford" \
  test "$(grep '^2020,' "$work/out" | cut -d, -f1-10)" = "2020,1,2,0,0,0,0,0,0,0"

# XPAC works: counted, or left out and said.
run --openalex works.jsonl
check "XPAC: counted by default, and said" said "(1 XPAC work among them"
run --openalex works.jsonl --no-xpac
check "--no-xpac: W7 (UIG, 2022) left out" \
  test "$(grep '^2022,' "$work/out" | cut -d, -f1-10)" = "2022,0,1,0,0,0,0,0,0,1"
check "--no-xpac: said" said "1 XPAC work left out, 7 counted"

# --by a dotted path, and one that passes through a list.
run --openalex works.jsonl --by primary_topic.field.display_name,authorships.countries
check "--by paths: the counts" cmp -s "$work/out" works-by-field-country.out.csv
run --openalex works.jsonl --by primary_topic
check "--by an object: named" said "primary_topic is an object, not a value"
run --openalex works.jsonl --by 'a..b'
check "--by a path with an empty step: status 2" test "$status" -eq 2

# Broken text never hides what follows it, and is named by line.
run --openalex works-broken.jsonl
check "broken: status 1" test "$status" -eq 1
for line in 1 2 3 5; do
  check "broken: line $line named" said "works-broken.jsonl:$line: "
done
check "broken: the two works of line 4 and every line after counted" \
  said "7 works read"
check "broken: the four texts said" said "4 texts not read as works"

# A gzip stream cut short: named, its complete works counted, status 1.
run --openalex works-cut.jsonl.gz
check "cut gzip: status 1" test "$status" -eq 1
check "cut gzip: named" said "works-cut.jsonl.gz: its gzip stream is cut short"
check "cut gzip: the works before the cut" said "2 works read"
check "cut gzip: the unfinished work named" said "works-cut.jsonl.gz:3: "

# A file that cannot be read: status 2.
run --openalex works.jsonl missing.jsonl
check "a missing file: status 2" test "$status" -eq 2
check "a missing file: named" said "cannot read missing.jsonl"

finish "quindle-tables --openalex"
