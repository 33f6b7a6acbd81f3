// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Runs the page's code natively over tables read from standard input and
// prints what the window would show after each, one line a table, for the
// comparison with the WebAssembly build. The first input line names the
// columns (the count fields); each further line holds their texts, separated
// by tabs, with \xNN standing for a character below a space or a backslash.
#include <iostream>
#include <string>
#include <vector>

#include "ui/form.h"
#include "web/page_run.h"

namespace {

std::vector<std::string> SplitUnescaped(const std::string& line) {
  std::vector<std::string> columns(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\t') {
      columns.emplace_back();
    } else if (line[i] == '\\' && i + 3 < line.size() && line[i + 1] == 'x') {
      columns.back() +=
          static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      columns.back() += line[i];
    }
  }
  return columns;
}

}  // namespace

int main() {
  std::string line;
  if (!std::getline(std::cin, line)) return 1;
  const std::vector<std::string> names = SplitUnescaped(line);
  std::vector<int> cellOfColumn;
  for (const std::string& name : names) {
    int cell = -1;
    for (int k = 0; k < quindle::kCellCount; ++k) {
      if (quindle::form::CountField(static_cast<quindle::Cell>(k)).name ==
          name) {
        cell = k;
      }
    }
    if (cell < 0) {
      std::cerr << "no count field " << name << '\n';
      return 1;
    }
    cellOfColumn.push_back(cell);
  }
  while (std::getline(std::cin, line)) {
    const std::vector<std::string> columns = SplitUnescaped(line);
    if (columns.size() != cellOfColumn.size()) {
      std::cerr << "a table needs " << cellOfColumn.size() << " texts\n";
      return 1;
    }
    quindle::page::FieldTexts texts;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      texts[cellOfColumn[i]] = columns[i];
    }
    std::cout << quindle::page::RecordLine(quindle::page::RunFromFields(texts))
              << '\n';
  }
  return 0;
}
