// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The rows of a file of tables as an Excel workbook: figures and iteration
// counts as numbers, labels as text, so that a spreadsheet in any locale
// reads them as they are (a CSV file is split at the locale's separator).
// The workbook is a zip archive of the few parts a spreadsheet needs, each
// part's text made here, so that the tool and the page make the same parts
// from the same rows: deflated where zlib is compiled in (the tool), stored
// as they are where it is not (the page).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "run/run.h"
#include "sheets/table_file.h"

namespace quindle::tables {

class ZipWriter;

// The rows a sheet holds at most, its header row included; longer files go
// on in further sheets.
inline constexpr std::uint32_t kRowsPerSheet = 1048576;

class Workbook {
 public:
  // Takes the workbook's bytes as they are made; throws to stop the writing.
  using Sink = std::function<void(std::string_view bytes)>;

  // Rows are written as they come to `sink`, in memory that does not grow
  // with them where they are deflated (stored, a sheet is held whole until
  // its end); AddRow and Close throw std::runtime_error, saying why, when
  // the workbook would pass 4 GiB, having written nothing beyond it. Counts
  // are read with `decimalPoint`. A sheet holds at most `rowsPerSheet` rows
  // (at least 2).
  Workbook(const Layout& layout, char decimalPoint, Sink sink,
           std::uint32_t rowsPerSheet = kRowsPerSheet);
  ~Workbook();
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  // Returns false when a label is more than a cell can hold (over 32,767
  // characters, or a NUL): the row's figures are then left out, and its
  // error cell says why.
  bool AddRow(const Record& row, const RunOutcome& outcome);
  // Ends the workbook.
  void Close();

 private:
  void StartSheet();
  void EndSheet();

  const Layout& layout_;
  char decimalPoint_;
  std::uint32_t rowsPerSheet_;
  std::unique_ptr<ZipWriter> zip_;
  std::vector<std::string> columnNames_;  // A, B, ..., as cells are named
  std::string xml_;                       // the sheet's text not yet written
  int sheets_ = 0;
  std::uint32_t row_ = 0;  // the sheet's rows so far
};

// The rows of a sheet read whole, computed and appended to `out` as the
// workbook the tool writes for them (the page's and the tests' way).
// Returns whether every row was computed.
bool WriteWorkbook(const Sheet& sheet, const ReadingRules& rules,
                   std::string& out,
                   std::uint32_t rowsPerSheet = kRowsPerSheet);

}  // namespace quindle::tables
