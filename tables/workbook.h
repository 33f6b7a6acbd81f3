// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The rows of a file of tables as an Excel workbook: figures and iteration
// counts as numbers, labels as text, so that a spreadsheet in any locale
// reads them as they are (a CSV file is split at the locale's separator).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/run.h"
#include "tables/table_file.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace quindle::tables {

class Workbook {
 public:
  // Rows are written as they come, in constant memory, through temporary
  // files in `folder`; the file at `path` is written when the workbook is
  // closed. Counts are read with `decimalPoint`. Throws std::runtime_error,
  // saying why, when the workbook cannot be made.
  Workbook(const std::string& path, const Layout& layout, char decimalPoint,
           const std::string& folder);
  ~Workbook();
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  // Returns false when a label is more than a cell can hold (over 32,767
  // characters, or a NUL): the row's figures are then left out, and its
  // error cell says why.
  bool AddRow(const Record& row, const RunOutcome& outcome);
  // Writes the file. Throws std::runtime_error, saying why, when it
  // cannot, a temporary file cut short by a full disk included.
  void Close();

 private:
  void StartSheet();

  std::string folder_;
  const Layout& layout_;
  char decimalPoint_;
  std::vector<lxw_worksheet*> allSheets_;
  lxw_workbook* book_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  lxw_format* bold_ = nullptr;
  int sheets_ = 0;
  std::uint32_t row_ = 0;
};

}  // namespace quindle::tables
