// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "sheets/count_notes.h"

#include <algorithm>

#include "calc/read_count.h"

namespace quindle::tables {

bool LooksLikeThousands(std::string_view field) {
  const auto space = [](char c) { return c == ' ' || c == '\t'; };
  while (!field.empty() && space(field.front())) field.remove_prefix(1);
  while (!field.empty() && space(field.back())) field.remove_suffix(1);
  if (!field.empty() && (field.front() == '-' || field.front() == '+')) {
    field.remove_prefix(1);
  }
  // Worked: " -1.234 " is trimmed and loses its sign to "1.234"; the point is at 1 and the length
  // 5 is 1+4, so it may group thousands. "12.3456" (7, not 6) and "0.123" (leading zero) are
  // refused.
  const std::size_t point = field.find('.');
  if (point == std::string_view::npos || point == 0 || point > 3 ||
      field.size() != point + 4 || field.front() == '0') {
    return false;
  }
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return std::all_of(field.begin(), field.begin() + point, digit) &&
         std::all_of(field.begin() + point + 1, field.end(), digit);
}

CountNotes NoticeCounts(const Record& row, std::span<const std::size_t> counts,
                        std::size_t columns, char delimiter,
                        char decimalPoint) {
  CountNotes notes;
  // A row that RowProblem refuses yields no notes: both masks stay 0.
  if (!RowProblem(row, columns).empty()) return notes;
  // Thousands are suspected only where a '.' decimal point meets a ';' or tab delimiter.
  const bool european =
      decimalPoint == '.' && (delimiter == ';' || delimiter == '\t');
  // Bit k of a 64-bit mask, so count columns past the 64th are never noted.
  for (std::size_t k = 0; k < counts.size() && k < 64; ++k) {
    const std::string& field = FieldOrEmpty(row, counts[k]);
    if (IsBlankCount(field)) notes.blank |= std::uint64_t{1} << k;
    if (european && LooksLikeThousands(field)) {
      notes.thousands |= std::uint64_t{1} << k;
    }
  }
  return notes;
}

}  // namespace quindle::tables
