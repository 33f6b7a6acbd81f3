// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// What reading a row's counts noticed that may mean the sheet was read
// otherwise than it was meant: blank counts, which are read as 0 but may be
// cells never filled in, and counts such as "1.234" in a sheet that a
// European spreadsheet saved, where the point may group thousands. The
// figures are not changed by it; the caller says it once for the run.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "sheets/table_file.h"

namespace quindle::tables {

// Whether `field` is a number such as "1.234" or "-12.345": one to three
// digits, not starting with 0, a point and exactly three digits, white space
// around it aside. Read with '.' as the decimal point it is a fraction; in a
// sheet saved in many European locales it is a whole number in thousands.
bool LooksLikeThousands(std::string_view field);

// The counts of one row worth a word, as bits by place in the caller's list
// of count columns (bit k for the column counts[k]; at most 64 columns).
struct CountNotes {
  std::uint64_t blank = 0;      // read as 0
  std::uint64_t thousands = 0;  // LooksLikeThousands, read as a fraction
};

// What reading `row`'s counts in `counts` notices: nothing for a row that
// cannot be read at all (RowProblem with the header's `columns`). A count
// that looks like thousands is noticed only where the sheet is separated by
// ';' or a tab (as spreadsheets in those locales save it) and read with '.'
// as its decimal point.
CountNotes NoticeCounts(const Record& row, std::span<const std::size_t> counts,
                        std::size_t columns, char delimiter, char decimalPoint);

}  // namespace quindle::tables
