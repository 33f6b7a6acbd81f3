# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the benchmarks: realistic_tables ROWS HEADER COUNTS writes ROWS
# tables (a year, a country, then COUNTS counts of papers from 0 to a few
# thousand, about one cell in twenty empty) under the count columns HEADER,
# the same for the same arguments.
realistic_tables() {
  awk -v rows="$1" -v header="$2" -v counts="$3" 'BEGIN {
    srand(20261213)
    print "year,country," header
    for (r = 0; r < rows; r++) {
      line = (1980 + r % 40) "," "C" int(r / 40)
      for (c = 0; c < counts; c++) {
        line = line "," (rand() < 0.05 ? "" : int(rand() * rand() * 3000))
      }
      print line
    }
  }'
}
