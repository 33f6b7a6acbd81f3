// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Writes the file of tables on standard input as a workbook on standard
// output, read whole as the page reads a sheet, with at most ROWS rows a
// sheet (0: as many as the tool's), so that the tests can split sheets
// without a million rows.
//
//   workbook_writer ROWS <tables.csv >tables.xlsx
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

#include "sheets/table_file.h"
#include "workbook/workbook.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: workbook_writer ROWS <tables.csv >tables.xlsx\n";
    return 2;
  }
  namespace tables = quindle::tables;
  const std::string text((std::istreambuf_iterator<char>(std::cin)),
                         std::istreambuf_iterator<char>());
  const tables::ReadingRules rules;
  const long rows = std::atol(argv[1]);
  std::string out;
  try {
    tables::WriteWorkbook(
        tables::ReadSheet(text, rules), rules, out,
        rows > 0 ? static_cast<std::uint32_t>(rows) : tables::kRowsPerSheet);
  } catch (const tables::FileError& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
