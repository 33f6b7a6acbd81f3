#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
# quindle-tables --uncertainty and --bootstrap: the columns, the published
# likelihood ratio, intervals that do not depend on the threads, the seed,
# refusals, and tables counted from papers.
#
#   tables_uncertainty_test.sh QUINDLE_TABLES DATA_FOLDER
set -uo pipefail
# shellcheck source=tests/check.sh
source "$(dirname "$(realpath "$0")")/check.sh"
tool=$(realpath "$1")
data=$(realpath "$2")
enter_work_folder

# The value of column NAME in row ROW (1: the first after the header).
column() {  # FILE NAME ROW
  awk -F, -v name="$2" -v row="$3" '
    NR == 1 { for (i = 1; i <= NF; i++) if ($i == name) c = i }
    NR == row + 1 { print $c }' "$1"
}

printf '%s\n' year,UI,UG,IG,UIG,U,I,G,other 2001,20,7,10,14,29,28,114,48 \
  2002,10,20,30,40,50,60,70,80 2003,30,20,10,5,100,80,60,0 >t.csv
for row in $(seq 4 40); do
  printf '%s,%s,%s,%s,%s,%s,%s,%s,%s\n' "$((2000 + row))" "$((row % 7 * 3))" \
    "$((row * 2))" "$((row + 5))" "$((row % 5))" 40 "$((row * 3))" 25 \
    "$((90 - row))" >>t.csv
done

"$tool" --uncertainty t.csv >se.csv
check "--uncertainty: status 0" test $? -eq 0
check "--uncertainty: its columns before error" \
  grep -q '^year,.*,iterations,T_se,I_se,G2,p,T_mm,error$' se.csv
check "--uncertainty: the published G2 of 20.305" \
  test "$(column se.csv G2 1 | cut -c1-6)" = 20.304
check "--uncertainty: its p" \
  test "$(column se.csv p 1 | cut -c1-6)" = 6.6030

"$tool" --bootstrap 500 --seed 42 -j1 t.csv >one.csv
"$tool" --bootstrap 500 --seed 42 -j2 t.csv >two.csv
check "--bootstrap: its columns" grep -q \
  ',iterations,T_lo,T_hi,I_lo,I_hi,R_lo,R_hi,T_pct_lo,T_pct_hi,I_pct_lo,I_pct_hi,R_pct_lo,R_pct_hi,seed,error$' \
  one.csv
check "--bootstrap: the same intervals on 1 and 2 threads" cmp -s one.csv two.csv
check "--bootstrap: the seed in every row" \
  test "$(column one.csv seed 40)" = 42
check "--bootstrap: T inside its interval" awk -F, 'NR == 2 {
  exit !($10 > $15 && $10 < $16) }' one.csv
"$tool" --bootstrap 5e2 --seed 42.0 --level 9.5e-1 -j1 t.csv >written.csv
check "--bootstrap 5e2 --seed 42.0: read as the packages and the page read them" \
  cmp -s one.csv written.csv
"$tool" --bootstrap 500 --seed 43 t.csv >other.csv
check "--bootstrap: another seed, other intervals" \
  test "$(column one.csv T_lo 1)" != "$(column other.csv T_lo 1)"

# Refusals: a whole call, or one row.
"$tool" --seed 3 t.csv >out 2>err
check "--seed without --bootstrap: status 2" test $? -eq 2
check "--seed without --bootstrap: says so" grep -q -- '--bootstrap' err
"$tool" --bootstrap 5 t.csv >out 2>err
check "--bootstrap 5: status 2" test $? -eq 2
check "--bootstrap 5: why" grep -q -- \
  '--bootstrap: B is the number of resamples of each table, from 100 to 10000000 (2000 is usual), not 5$' err
# Fractional (weighted) counts cannot be resampled: the bootstrap's columns
# are empty, every other figure is computed, and the run says why once.
# A negative count is still the row's own refusal.
printf 'UI,UG,IG,UIG,U,I,G,other\n1,2,3,4,5,6,7,8.5\n20,7,10,14,29,28,114,48\n0.5,2,3,4,5,6,7,8\n' \
  >fraction.csv
"$tool" --uncertainty --bootstrap 200 fraction.csv >out 2>err
check "fractional counts: status 0" test $? -eq 0
for row in 1 3; do
  check "fractional counts, row $row: T_se, G2 and T_mm kept" \
    test -n "$(column out T_se "$row")" -a -n "$(column out G2 "$row")" \
    -a -n "$(column out T_mm "$row")"
  check "fractional counts, row $row: the bootstrap's columns empty" \
    test -z "$(column out T_lo "$row")$(column out R_pct_hi "$row")$(column out seed "$row")"
  check "fractional counts, row $row: no error of its own" \
    test -z "$(column out error "$row")"
done
check "fractional counts: a whole table still resampled" \
  test -n "$(column out T_lo 2)"
check "fractional counts: one sentence for the run" test "$(grep -c -x -F \
  'quindle-tables: --bootstrap: 2 tables have counts that are not whole numbers (weighted or fractional counts), and the bootstrap resamples whole units (papers): their bootstrap columns are empty, every other figure is computed.' \
  err)" -eq 1
printf 'UI,UG,IG,UIG,U,I,G,other\n1,2,3,4,5,6,7,-8.5\n' >negative.csv
"$tool" --bootstrap 200 negative.csv >out 2>err
check "a negative count: status 1" test $? -eq 1
check "a negative count: named" grep -q 'other on line 2 is not a whole number' out

# Zero within rounding is 0: no "-0" and no negative G2 in any column, here
# over tables that fit their two-way margins (G2 near 0) and others.
printf 'UI,UG,IG,UIG,U,I,G,other\n' >zeros.csv
for f in 1 2 3; do
  for g in 1 4 5; do
    # n(u,i,g) = a(u,i) b(u,g) c(i,g): no three-way term, I = 0.
    printf '%s,%s,%s,%s,%s,%s,%s,%s\n' "$((3 * f * 2))" "$((3 * g * 5))" \
      "$((2 * g * 7))" "$((3 * 5 * 7 * f))" "$((3 * g * 2))" "$((f * 2 * 5))" \
      "$((g * f * 7))" "$((f * g * 2))" >>zeros.csv
  done
done
# Weighted counts without a three-way term, whose G2 came out as -1.5e-15.
printf '%s\n' 10,0,0,0,0,0,0,10 5,5,5,5,5,5,5,5 18,1.5,12,6,0.225,12,2.0,0.1 \
  >>zeros.csv
"$tool" --uncertainty --bootstrap 200 zeros.csv >out 2>err
check "zero within rounding: G2 of a weighted table that fits, 0" \
  test "$(column out G2 12)" = 0
check "zero within rounding: never -0 or a negative G2" awk -F, '
  NR == 1 { for (i = 1; i <= NF; i++) if ($i == "G2") g = i; next }
  { for (i = 1; i <= NF; i++) if ($i ~ /^-0(\.0*)?$/) exit 1
    if ($g ~ /^-/) exit 1 }' out

# An input column named like an uncertainty column is replaced by it, as
# the run's own figures replace theirs; without the option it is a label.
printf 'UI,UG,IG,UIG,U,I,G,other,T_se\n20,7,10,14,29,28,114,48,old\n' >again.csv
"$tool" --uncertainty again.csv >out 2>/dev/null
check "an old T_se column: replaced" test "$(grep -o T_se out | wc -l)" -eq 1
check "an old T_se column: its value gone" test -z "$(grep old out)"
"$tool" again.csv >out 2>/dev/null
check "an old T_se column: a label without --uncertainty" grep -q ',old,' out

# Tables of four actors: each triad's figures are those of its collapsed
# counts as a table of its own. The triad UIP of tests/data/actors.csv,
# summed over G by hand, once named as U, I and G and once by its letters.
awk -F, -v OFS=, 'NR == 1 { print "year,UI,UG,IG,UIG,U,I,G,other"; next }
  { print $1, $6 + $12, $8 + $14, $10 + $15, $13 + $16, $2 + $7, $3 + $9,
    $5 + $11, $17 + $4 }' "$data/actors.csv" >uip-as-uig.csv
sed '1s/.*/year,UI,UP,IP,UIP,U,I,P,other/' uip-as-uig.csv >uip.csv
"$tool" --actors UIGP --uncertainty "$data/actors.csv" >four.csv
check "--actors UIGP --uncertainty: status 0" test $? -eq 0
check "--actors UIGP --uncertainty: each triad's columns after its own" grep -q \
  ',iterations_UIP,T_se_UIP,I_se_UIP,G2_UIP,p_UIP,T_mm_UIP,T_UGP_mbit,' four.csv
"$tool" --uncertainty uip-as-uig.csv >three.csv
for figure in T_se I_se G2 p T_mm; do
  for row in 1 2 3; do
    check "--actors UIGP: ${figure}_UIP of row $row as the triad's own table" \
      test "$(column four.csv "${figure}_UIP" "$row")" = \
      "$(column three.csv "$figure" "$row")"
  done
done
"$tool" --actors UIGP --uncertainty --long "$data/actors.csv" >long.csv
check "--actors UIGP --long: p of a triad" \
  grep -qx "2020,p,UIP,$(column three.csv p 2)" long.csv
bootstrap=(--uncertainty --bootstrap 300 --seed 11)
"$tool" --actors UIP "${bootstrap[@]}" uip.csv >triad.csv
"$tool" "${bootstrap[@]}" uip-as-uig.csv >table.csv
for figure in T_lo I_hi R_pct_lo; do
  check "--actors UIP --bootstrap: ${figure}_UIP as the table's own" \
    test "$(column triad.csv "${figure}_UIP" 3)" = \
    "$(column table.csv "$figure" 3)"
done
check "--actors UIP --bootstrap: the seed before the error" \
  grep -q ',triads_by_T,seed,error$' triad.csv
"$tool" --actors UIGP --bootstrap 300 --seed 11 "$data/actors.csv" >four.csv
check "--actors UIGP --bootstrap: each triad draws its own resamples" \
  test "$(column four.csv T_lo_UIP 1)" != "$(column four.csv T_lo_UGP 1)"

# Tables counted from papers.
"$tool" --records --by year --uncertainty --bootstrap 200 -q \
  "$data/papers.csv" >papers.csv 2>/dev/null
check "--records: the columns" grep -q ',T_se,.*,seed,error$' papers.csv
check "--records: a figure in every row" \
  test -z "$(awk -F, 'NR > 1 && $0 ~ /,,,,/' papers.csv)"

# And from OpenAlex works.
"$tool" -q --openalex "$data/openalex/works-bom.jsonl" --uncertainty \
  --bootstrap 200 >works.csv 2>/dev/null
check "--openalex: the columns" grep -q ',T_se,.*,seed,error$' works.csv
check "--openalex: the seed in every row" \
  test -z "$(awk -F, 'NR > 1 && $(NF - 1) != 1' works.csv)"

finish "quindle-tables --uncertainty"
