// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Prints what a Run reports for each table read from standard input, one
// table a line as eight counts in the order U I G UI UG IG UIG other, so that
// scripts can compare the figures with other tools. Output per line:
// T I R iterations convergence, each number as the window shows it.
#include <iostream>
#include <sstream>
#include <string>

#include "calc/calculation.h"
#include "calc/number_text.h"

namespace {

struct CountingSink final : quindle::ResultSink {
  long iterations = 0;
  void ReportTransmission(double) override {}
  void ReportConvergence(double) override { ++iterations; }
  void ReportDivergence(double) override {}
  void ReportR(double) override {}
};

}  // namespace

int main() {
  std::string line;
  int status = 0;
  while (std::getline(std::cin, line)) {
    std::istringstream fields(line);
    quindle::CountTexts t;
    if (!(fields >> t.U >> t.I >> t.G >> t.UI >> t.UG >> t.IG >> t.UIG >>
          t.other)) {
      continue;
    }
    CountingSink sink;
    try {
      const quindle::RunResults r = quindle::RunCalculation(t, sink);
      std::cout << quindle::ShortestText(r.T) << ' '
                << quindle::ShortestText(r.I) << ' '
                << quindle::ShortestText(r.R) << ' ' << sink.iterations << ' '
                << quindle::ShortestText(r.convergence) << '\n';
    } catch (const quindle::RunFailure& failure) {
      std::cout << "refused: " << failure.what() << '\n';
      status = 1;
    }
  }
  return status;
}
