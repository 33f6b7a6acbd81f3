// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The tool in the Python package's library, where the workbook writer needs
// a library the package does not carry: a workbook is refused, with the
// formats that can be written instead.
#include <stdexcept>

#include "tables/workbook.h"

namespace quindle::tables {

Workbook::Workbook(const std::string&, const Layout& layout, char decimalPoint,
                   const std::string& folder)
    : folder_(folder), layout_(layout), decimalPoint_(decimalPoint) {
  throw std::runtime_error(
      "this copy of the tool writes no .xlsx workbooks; write CSV, TSV or "
      "JSON Lines (plain or .gz), or use quindle-tables for a workbook");
}

Workbook::~Workbook() = default;

bool Workbook::AddRow(const Record&, const RunOutcome&) { return false; }

void Workbook::Close() {}

void Workbook::StartSheet() {}

}  // namespace quindle::tables
