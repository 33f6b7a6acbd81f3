// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Sheets saved with a comma as the decimal point, as spreadsheets in many
// European locales save them ("110,92", with ';' or a tab between fields):
// recognised from their rows, so that they are read as they are meant; and
// the sentence that tells the researcher, in the caller's words, how to read
// a sheet whose counts were refused for a comma.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sheets/table_file.h"

namespace quindle::tables {

// How many rows from the start of a sheet decide whether it uses decimal
// commas: a file is held back no longer than that (and a pipe not at all:
// its first rows to arrive decide).
inline constexpr std::size_t kDecimalCommaSample = 1000;

// Whether a count field is a number with a comma as its decimal point: digits,
// one comma, digits, with an optional sign and white space around.
bool IsDecimalCommaNumber(std::string_view field);

// Whether a sheet delimited by `delimiter` writes its counts with a decimal
// comma: the delimiter is ';' or a tab, and among the fields of `rows` in
// the columns `counts` (the first kDecimalCommaSample rows are looked at)
// some are numbers with a decimal comma ("110,92") and none a number with a
// decimal point ("110.92"). A point that may group thousands ("1.234") and
// a text that is no number ("k.A.") count neither way: one such cell does
// not turn a whole sheet from how its other counts are written.
bool UsesDecimalComma(char delimiter, std::span<const std::size_t> counts,
                      const std::vector<Record>& rows);

// Whether a row holds a count (in one of the columns `counts`) written with
// a decimal comma, which a sheet read with '.' as its decimal point refuses.
bool HasDecimalCommaCount(const Record& row,
                          std::span<const std::size_t> counts);

// The sentence for `rows` rows refused for a comma in a count, read with '.'
// as the decimal point: `remedy` is how the caller reads commas instead, in
// its own words ("tick Decimal comma", "give --decimal-comma").
std::string DecimalCommaAdvice(std::size_t rows, std::string_view remedy);

// The sentence that says a sheet was recognised as using decimal commas.
std::string DecimalCommaNote(std::string_view name);

}  // namespace quindle::tables
