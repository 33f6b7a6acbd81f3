// Prints what a Run reports for each table read from standard input, one
// table a line as eight counts in the order U I G UI UG IG UIG other, so that
// scripts can compare the figures with other tools. Output per line:
// T I R iterations convergence, each number as the window shows it.
#include <charconv>
#include <iostream>
#include <sstream>
#include <string>

#include "calc/calculation.h"

namespace {

struct CountingSink final : quindle::ResultSink {
  long iterations = 0;
  void ReportTransmission(double) override {}
  void ReportConvergence(double) override { ++iterations; }
  void ReportDivergence(double) override {}
  void ReportR(double) override {}
};

std::string Text(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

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
      std::cout << Text(r.T) << ' ' << Text(r.I) << ' ' << Text(r.R) << ' '
                << sink.iterations << ' ' << Text(r.convergence) << '\n';
    } catch (const quindle::RunFailure& failure) {
      std::cout << "refused: " << failure.what() << '\n';
      status = 1;
    }
  }
  return status;
}
