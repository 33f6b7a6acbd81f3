# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# What the tool's shell tests share, sourced by each: `check NAME CONDITION...`
# counts a condition that holds and names one that does not, and `finish
# WHAT` says how many did and ends with the status the test runner reads.

failed=0
passed=0

check() {  # NAME CONDITION...
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "FAIL: $name" >&2
    failed=$((failed + 1))
  fi
}

finish() {  # WHAT
  echo "$1: $passed passed, $failed failed"
  test "$failed" -eq 0
}

enter_work_folder() {  # makes $work, removed when the test ends, and enters it
  work=$(mktemp -d) || exit 1
  trap 'rm -rf "$work"' EXIT
  cd "$work" || exit 1
}
