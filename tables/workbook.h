// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The rows of a file of tables as an Excel workbook: figures and iteration
// counts as numbers, labels as text, so that a spreadsheet in any locale
// reads them as they are (a CSV file is split at the locale's separator).
#pragma once

#include <cstdint>
#include <string>

#include "run/run.h"
#include "tables/table_file.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace quindle::tables {

class Workbook {
 public:
  // Rows are written as they come, in constant memory; the file at `path`
  // is written when the workbook is closed. Throws std::runtime_error when
  // the workbook cannot be made.
  Workbook(const std::string& path, const Layout& layout);
  ~Workbook();
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  void AddRow(const Record& row, const RunOutcome& outcome);
  // Writes the file. Throws std::runtime_error when it cannot.
  void Close();

 private:
  void StartSheet();

  std::string path_;
  const Layout& layout_;
  lxw_workbook* book_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  lxw_format* bold_ = nullptr;
  int sheets_ = 0;
  std::uint32_t row_ = 0;
};

}  // namespace quindle::tables
