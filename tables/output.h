// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Where the tool's rows go: standard output, a file, or a workbook in a
// file, in the format the options ask for.
#pragma once

#include <memory>
#include <string>

#include "tables/output_file.h"
#include "tables/table_file.h"
#include "tables/workbook.h"

namespace quindle::tables {

class Output {
 public:
  // `path` is -o's file, empty for standard output; `formatName` is
  // --format's value, empty when not given.
  Output(std::string path, const std::string& formatName);

  // Makes the file, once the columns are known; ends the program when it
  // cannot.
  void Open(const Layout& layout);

  Format format() const { return format_; }
  // Whether rows go to a workbook (through AddRow) rather than as text.
  bool workbook() const { return book_ != nullptr; }

  void Write(const std::string& text);
  void AddRow(const Record& row, const RunOutcome& outcome);
  // Puts the complete output in place; ends the program when it cannot.
  void Finish();

 private:
  std::string path_;
  std::string name_ = "standard output";
  Format format_ = Format::kCsv;
  std::unique_ptr<OutputFile> file_;
  std::unique_ptr<Workbook> book_;
};

}  // namespace quindle::tables
