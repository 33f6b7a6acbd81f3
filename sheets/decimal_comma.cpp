// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "sheets/decimal_comma.h"

#include <algorithm>

#include "calc/text.h"
#include "sheets/count_notes.h"

namespace quindle::tables {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// A column past the row's end reads as an empty view, which none of the number tests here accepts.
std::string_view FieldAt(const Record& row, std::size_t column) {
  return column < row.fields.size() ? std::string_view(row.fields[column])
                                    : std::string_view();
}

// Digits, one point, digits (one digit at least), an optional sign and
// white space around: a count written with a decimal point.
bool IsDecimalPointNumber(std::string_view field) {
  // Only the sign is stripped before the point is sought, and either side of the point may be
  // empty: ".5" and "5." pass, while "." alone fails the length test.
  std::string_view text = Trimmed(field);
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    text.remove_prefix(1);
  }
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos || text.size() < 2) return false;
  const auto digits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), IsDigit);
  };
  return digits(text.substr(0, point)) && digits(text.substr(point + 1));
}

}  // namespace

bool IsDecimalCommaNumber(std::string_view field) {
  std::string_view text = Trimmed(field);
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    text.remove_prefix(1);
  }
  // A comma that comes first or last is refused, and a second comma leaves a non-digit in the
  // tail: "1,5" passes, but ",5", "5," and "1,234,5" do not.
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos || comma == 0 ||
      comma + 1 == text.size()) {
    return false;
  }
  const auto digits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), IsDigit);
  };
  return digits(text.substr(0, comma)) && digits(text.substr(comma + 1));
}

bool UsesDecimalComma(char delimiter, std::span<const std::size_t> counts,
                      const std::vector<Record>& rows) {
  // A comma-delimited sheet is never taken for decimal commas, whatever its fields hold.
  if (delimiter != ';' && delimiter != '\t') return false;
  bool comma = false;
  const std::size_t sample = std::min(rows.size(), kDecimalCommaSample);
  for (std::size_t r = 0; r < sample; ++r) {
    for (const std::size_t column : counts) {
      const std::string_view field = FieldAt(rows[r], column);
      // One plain decimal-point count ends the search at once: "110.92" in any sampled row gives
      // false, even after many "110,92". "1.234" is skipped here, and text such as "k.A." fails
      // both tests.
      if (IsDecimalPointNumber(field) && !LooksLikeThousands(field)) {
        return false;
      }
      comma = comma || IsDecimalCommaNumber(field);
    }
  }
  // True only if some sampled count had a decimal comma; a sheet with no rows or no count columns
  // gives false.
  return comma;
}

bool HasDecimalCommaCount(const Record& row,
                          std::span<const std::size_t> counts) {
  // False for an empty list of columns; otherwise true at the first comma number found.
  return std::any_of(counts.begin(), counts.end(), [&](std::size_t column) {
    return IsDecimalCommaNumber(FieldAt(row, column));
  });
}

std::string DecimalCommaAdvice(std::size_t rows, std::string_view remedy) {
  return Plural(rows, "row was", "rows were") +
         " refused for a comma in a count: if the comma is the decimal "
         "point, " +
         std::string(remedy) + ".";
}

std::string DecimalCommaNote(std::string_view name) {
  return std::string(name) +
         " writes its counts with a comma as the decimal point (\"1,5\"), "
         "and was read so.";
}

}  // namespace quindle::tables
