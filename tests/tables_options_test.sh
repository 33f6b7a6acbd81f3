#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
# Every option of quindle-tables' table (quindle-tables-texts --list) is in
# its --help, in its manual page and in each shell's completion, with its
# value and the values it takes or suggests; and none is there that the
# table lacks. The completions are run as each shell runs them (zsh's
# _arguments is given the words the file hands it), not read as text. And
# every bad command line is refused in the tool's own words, with the
# nearest option or value where one was probably meant.
#
#   tables_options_test.sh QUINDLE_TABLES QUINDLE_TABLES_TEXTS MAN_PAGE \
#     COMPLETIONS_FOLDER
set -uo pipefail
# shellcheck source=tests/check.sh
source "$(dirname "$(realpath "$0")")/check.sh"
tool=$(realpath "$1")
texts=$(realpath "$2")
page=$(realpath "$3")
completions=$(realpath "$4")
enter_work_folder
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data

"$texts" --list >table || exit 1
check "the table holds the options" test "$(wc -l <table)" -gt 20
touch some-file.csv

"$tool" --help >help
# Its option lines: "  -o,--output OUT   Write ...".
grep -E '^  -' help >help-options

man_page=no
if command -v man >/dev/null; then
  man_page=yes
  # Wide, so that no value is broken across lines.
  LC_ALL=C.UTF-8 MANWIDTH=1000 man -E UTF-8 -l "$page" 2>man.err |
    sed -n '/^OPTIONS$/,/^EXIT STATUS$/p' >man-options
  check "the manual page renders without a word" test ! -s man.err
  # An entry: its tag at 7 spaces, its text below.
  entry() {  # NAME
    awk -v name="$1" '
      /^       [^ ]/ { inside = index(substr($0, 8) ",", name " ") == 1 ||
                                index(substr($0, 8) ",", name ",") == 1 }
      inside' man-options
  }
fi

bash_completes() {  # WORD... : what bash offers for the last word
  bash -c 'source "$0" || exit 1
    COMP_WORDS=(quindle-tables "$@"); COMP_CWORD=$#
    _quindle_tables
    printf "%s\n" "${COMPREPLY[@]}"' \
    "$completions/quindle-tables.bash" "$@" | sed '/^$/d' | sort
}
bash_completes - >bash-options

zsh=no
if command -v zsh >/dev/null; then
  zsh=yes
  check "zsh completion parses" zsh -n "$completions/_quindle-tables"
  # One word a line, as _arguments receives them.
  zsh -fc '_arguments() { print -rl -- "$@" }; source "$1"' zsh \
    "$completions/_quindle-tables" >zsh-arguments
fi
fish=no
if command -v fish >/dev/null; then
  fish=yes
  check "fish completion parses" fish -n "$completions/quindle-tables.fish"
fi
# fish starts slowly: every command line of the test completed in one run,
# each answer after a line "== COMMAND_LINE".
if [[ $fish == yes ]]; then
  lines=("quindle-tables -")
  while IFS=$'\x1f' read -r names _; do
    lines+=("quindle-tables ${names##*,} ")
  done <table
  # shellcheck disable=SC2016 # fish's own $argv
  fish --no-config -c 'source $argv[1]
    for line in $argv[2..-1]; echo "== $line"; complete -C $line; end' \
    "$completions/quindle-tables.fish" "${lines[@]}" >fish-answers
fi
fish_completes() {  # COMMAND_LINE : what fish offers, without descriptions
  awk -v line="== $1" '/^== / { inside = $0 == line; next } inside' \
    fish-answers | cut -f1 | sort
}
[[ $fish == no ]] || fish_completes "quindle-tables -" >fish-options

count=0
names_total=0
while IFS=$'\x1f' read -r names value kind values man_value; do
  count=$((count + 1))
  IFS=, read -ra each <<<"$names"
  names_total=$((names_total + ${#each[@]}))
  long=${each[-1]}
  read -ra choices <<<"$values"
  printf '%s\n' "${choices[@]}" | sed '/^$/d' | sort >expected-values

  # --help: its names, its value, the values it takes.
  line=$(awk -v names="$names" '$1 == names' help-options)
  check "--help: $long" test -n "$line"
  if [[ -n $value ]]; then
    check "--help: $long $value" test "$(awk '{ print $2 }' <<<"$line")" = "$value"
  fi
  if [[ $kind == choice ]]; then
    for choice in "${choices[@]}"; do
      check "--help: $long takes $choice" grep -qF -- "$choice" <<<"$line"
    done
  fi

  if [[ $man_page == yes ]]; then
    entry "${each[0]}" >entry.txt
    check "manual page: $long" test -s entry.txt
    for name in "${each[@]}"; do
      check "manual page: $long named $name" grep -qF -- "$name" <(head -1 entry.txt)
    done
    if [[ -n $value ]]; then
      shown=${man_value:-$value}
      check "manual page: $long $shown" grep -qF -- " $shown" <(head -1 entry.txt)
    fi
    if [[ $kind == choice ]]; then
      for choice in "${choices[@]}"; do
        check "manual page: $long takes $choice" grep -qF -- "$choice" entry.txt
      done
    fi
  fi

  # bash: offered among the options; after it, its values, files or nothing.
  for name in "${each[@]}"; do
    check "bash: offers $name" grep -qxF -- "$name" bash-options
  done
  offered=$(bash_completes "$long" "")
  case $kind in
    none) ;;
    file) check "bash: files after $long" grep -qxF some-file.csv <<<"$offered" ;;
    *) check "bash: the values after $long" \
      test "$offered" = "$(cat expected-values)" ;;
  esac

  # zsh: the argument words _arguments is given for it, each with its
  # description and what completes its value.
  if [[ $zsh == yes ]]; then
    for name in "${each[@]}"; do
      argument=$(grep -E "^(\([^)]*\))?\*?$name\[" zsh-arguments)
      check "zsh: $name" test "$(wc -l <<<"$argument")" -eq 1 -a -n "$argument"
      action=${argument#*]}
      case $kind in
        none) check "zsh: $name takes no value" test -z "$action" ;;
        file) check "zsh: files after $name" test "${action##*:}" = _files ;;
        *)
          listed=${action#:*:}
          listed=${listed#(}
          check "zsh: the values after $name" test \
            "$(tr ' ' '\n' <<<"${listed%)}" | sed '/^$/d' | sort)" = \
            "$(cat expected-values)"
          ;;
      esac
    done
  fi

  # fish: offered among the options; after it, its values, files or nothing.
  if [[ $fish == yes ]]; then
    for name in "${each[@]}"; do
      check "fish: offers $name" grep -qxF -- "$name" fish-options
    done
    offered=$(fish_completes "quindle-tables $long ")
    case $kind in
      none) ;;
      file) check "fish: files after $long" grep -qxF some-file.csv <<<"$offered" ;;
      *) check "fish: the values after $long" \
        test "$offered" = "$(cat expected-values)" ;;
    esac
  fi
done <table

# Nothing the table lacks: as many options in each as in the table.
check "--help: only the table's options" test "$(wc -l <help-options)" -eq "$count"
check "bash: only the table's options" \
  test "$(wc -l <bash-options)" -eq "$names_total"
if [[ $man_page == yes ]]; then
  check "manual page: only the table's options" \
    test "$(grep -c '^       [^ ]' man-options)" -eq "$count"
fi
if [[ $zsh == yes ]]; then
  check "zsh: only the table's options" \
    test "$(grep -cE '^(\([^)]*\))?\*?-[^[]*\[' zsh-arguments)" -eq "$names_total"
  check "zsh: files anywhere" grep -qxF '*:file:_files' zsh-arguments
fi
if [[ $fish == yes ]]; then
  check "fish: only the table's options" \
    test "$(wc -l <fish-options)" -eq "$names_total"
fi

# Bad command lines: the sentence on standard error, where to read more,
# status 2, and nothing on standard output. The command line (split at
# spaces) comes before " => ", the sentence after it.
printf 'year,UI,UG,IG,UIG,U,I,G,other\n2001,1,2,3,4,5,6,7,8\n' >t.csv
while IFS= read -r line; do
  args=${line%% => *}
  sentence=${line#* => }
  read -ra words <<<"$args"
  "$tool" -q "${words[@]}" >out 2>err </dev/null
  status=$?
  check "$args: status 2" test "$status" -eq 2
  check "$args: says '$sentence'" test "$(head -1 err)" = "quindle-tables: $sentence"
  check "$args: then --help" test "$(sed -n 2p err)" = \
    "quindle-tables: see quindle-tables --help."
  check "$args: nothing else" test "$(wc -l <err)" -eq 2 -a ! -s out
done <<'CASES'
--ouput x.csv t.csv => --ouput is not an option; did you mean --output?
--ouput=x.csv t.csv => --ouput is not an option; did you mean --output?
--OUTPUT x.csv t.csv => --OUTPUT is not an option; did you mean --output?
--uncertanity t.csv => --uncertanity is not an option; did you mean --uncertainty?
--decimal-coma t.csv => --decimal-coma is not an option; did you mean --decimal-comma?
--out x.csv t.csv => --out is not an option; did you mean --output or --output-delimiter?
-v t.csv => -v is not an option; did you mean -V?
-x t.csv => -x is not an option.
--frobnicate t.csv => --frobnicate is not an option.
-o => --output needs a value: OUT.
t.csv --output= => --output needs a value: OUT.
t.csv -j => --jobs needs a value: N.
--encoding => --encoding needs a value: NAME.
--map => --map needs a value: TYPE=ACTOR.
--format jsnol t.csv => --format: jsnol is not one of csv, tsv, jsonl, xlsx, csv.gz, tsv.gz or jsonl.gz; did you mean jsonl?
--format xls t.csv => --format: xls is not one of csv, tsv, jsonl, xlsx, csv.gz, tsv.gz or jsonl.gz; did you mean xlsx?
--format pdf t.csv => --format: pdf is not one of csv, tsv, jsonl, xlsx, csv.gz, tsv.gz or jsonl.gz.
--encoding utf9 t.csv => --encoding: utf9 is not an encoding this program reads: utf-8, windows-1252 or latin-1; did you mean utf-8?
--encoding latn1 t.csv => --encoding: latn1 is not an encoding this program reads: utf-8, windows-1252 or latin-1; did you mean latin-1?
--encoding utf-16 t.csv => --encoding: utf-16 is not an encoding this program reads: utf-8, windows-1252 or latin-1.
--output-delimiter | t.csv => --output-delimiter: CSV output is separated by ',' or ';', not '|'
--output-delimiter tab t.csv => --output-delimiter: CSV output is separated by ',' or ';', not tab
--delimiter ab t.csv => --delimiter: the separator is one character other than a quote or a line break, or tab, not ab
--jobs 0 t.csv => --jobs: N is the number of threads, a whole number from 1 to 1024, not 0
--jobs 1025 t.csv => --jobs: N is the number of threads, a whole number from 1 to 1024, not 1025
--jobs -1 t.csv => --jobs: N is the number of threads, a whole number from 1 to 1024, not -1
--jobs two t.csv => --jobs: N is the number of threads, a whole number from 1 to 1024, not two
--jobs 1.5 t.csv => --jobs: N is the number of threads, a whole number from 1 to 1024, not 1.5
--bootstrap 5 t.csv => --bootstrap: B is the number of resamples of each table, from 100 to 10000000 (2000 is usual), not 5
--bootstrap 200 --level 2 t.csv => --level: the level is a share between 0 and 1, such as 0.95, not 2
--bootstrap 200 --seed -1 t.csv => --seed: the seed is a whole number from 0 to 2^53 - 1, not -1
--records --openalex t.csv => --openalex and --records cannot be given together: give one or the other.
--level 0.9 t.csv => --level goes with --bootstrap: give --bootstrap too, or leave --level out.
--seed 3 t.csv => --seed goes with --bootstrap: give --bootstrap too, or leave --seed out.
--types kind t.csv => --types goes with --records: give --records too, or leave --types out.
--institutions i.jsonl t.csv => --institutions goes with --openalex: give --openalex too, or leave --institutions out.
--keep-duplicates t.csv => --keep-duplicates goes with --openalex: give --openalex too, or leave --keep-duplicates out.
--no-xpac t.csv => --no-xpac goes with --openalex: give --openalex too, or leave --no-xpac out.
-o a.csv -o b.csv t.csv => --output is given more than once: give it once.
--format csv --format tsv t.csv => --format is given more than once: give it once.
--quiet=sometimes t.csv => --quiet takes no value.
--version=x => --version takes no value.
CASES

# The spellings of an encoding Python and iconv take, read as that encoding.
"$tool" -q --encoding latin-1 t.csv >latin.csv
"$tool" -q --encoding utf-8 t.csv >utf.csv
for name in utf8 UTF8 utf_8 U8 latin1 LATIN-1 iso-8859-1 ISO_8859-1:1987 \
  l1 cp1252 CP-1252 windows-1252 Windows1252; do
  "$tool" -q --encoding "$name" t.csv >out 2>err
  check "--encoding $name: read" test $? -eq 0 -a ! -s err
  check "--encoding $name: as the encoding it names" cmp -s out utf.csv
done
# A choice in any letter case is the choice.
"$tool" -q --format TSV t.csv >out
check "--format TSV is tsv" cmp -s out <(tr ',' '\t' <utf.csv)

for shell in man_page zsh fish; do
  [[ ${!shell} == yes ]] || echo "not checked: ${shell/_/ } (not installed)"
done
finish "quindle-tables options"
