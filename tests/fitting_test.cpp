// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "calc/fitting.h"

#include <gtest/gtest.h>

#include "calc/calculation.h"
#include "recording_sink.h"

namespace quindle {
namespace {

struct Fit {
  CellTable table{};
  RecordingSink sink;
  double last = 0;

  explicit Fit(const CountTexts& texts) {
    last = FitTwoWayMargins(FormProbabilities(ReadCounts(texts)), table, sink);
  }
};

TEST(FitTwoWayMargins, EqualCountsSettleAtOnceWithExactlyZero) {
  const Fit fit({"3", "3", "3", "3", "3", "3", "3", "3"});
  ASSERT_EQ(fit.sink.convergence.size(), 1u);
  EXPECT_EQ(fit.last, 0);
  for (const auto& cell : fit.table) {
    EXPECT_EQ(cell.observed, 0.125);
    EXPECT_EQ(cell.fitted, 0.125);
  }
}

TEST(FitTwoWayMargins, ReportsEveryIterationAndReturnsTheLast) {
  struct Row {
    const char* name;
    CountTexts texts;
    std::size_t iterations;
    double secondToLast, last;
  } rows[] = {
      {"seven cells",
       {"50", "60", "70", "10", "20", "30", "40", "80"},
       3,
       4.2239e-4,
       9.716605620310736e-07},
      {"one empty cell",
       {"100", "80", "60", "30", "20", "10", "5", "0"},
       58,
       1.0848e-6,
       8.998e-7},
  };
  for (const auto& row : rows) {
    const Fit fit(row.texts);
    ASSERT_EQ(fit.sink.convergence.size(), row.iterations) << row.name;
    EXPECT_EQ(fit.sink.calls, "C") << row.name;
    EXPECT_EQ(fit.last, fit.sink.convergence.back()) << row.name;
    EXPECT_NEAR(fit.sink.convergence[row.iterations - 2], row.secondToLast,
                row.secondToLast * 1e-4)
        << row.name;
    EXPECT_NEAR(fit.last, row.last, row.last * 1e-4) << row.name;
  }
  const Fit fit({"50", "60", "70", "10", "20", "30", "40", "80"});
  EXPECT_NEAR(fit.sink.convergence[0], 3.0556e-2, 1e-6);
  EXPECT_EQ(fit.last, 9.716605620310736e-07);
}

TEST(FitTwoWayMargins, KeepsTheThreeTwoWayMargins) {
  const Fit fit({"100", "80", "60", "30", "20", "10", "5", "0"});
  const CellTable& t = fit.table;
  auto margin = [&](int a, int b, auto column) {
    return t[a].*column + t[b].*column;
  };
  // The pairs of cells that differ in one variable each make one cell of the
  // margin over the other two.
  const int pairs[][2] = {{kOther, kI}, {kU, kUI}, {kG, kIG}, {kUG, kUIG},
                          {kOther, kU}, {kI, kUI}, {kG, kUG}, {kIG, kUIG},
                          {kOther, kG}, {kI, kIG}, {kU, kUG}, {kUI, kUIG}};
  for (const auto& [a, b] : pairs) {
    EXPECT_NEAR(margin(a, b, &CellValues::fitted),
                margin(a, b, &CellValues::observed), 1e-6)
        << a << " " << b;
  }
  // The empty cell has a fitted value: the table of the two-way margins
  // does not reproduce it.
  EXPECT_EQ(t[kOther].observed, 0);
  EXPECT_NEAR(t[kOther].fitted, 0.0159, 1e-4);
}

TEST(FitTwoWayMargins, EmptyMarginCellsStayEmpty) {
  // Step 1 halves UG and UIG; steps 2 and 3 skip the pairs of empty cells,
  // and after one iteration the fit is the observed table.
  const Fit fit({"", "", "", "", "", "", "9", ""});
  EXPECT_EQ(fit.sink.convergence.size(), 1u);
  EXPECT_EQ(fit.last, 0);
  for (int k = 0; k < kCellCount; ++k) {
    EXPECT_EQ(fit.table[k].fitted, k == kUIG ? 1 : 0) << k;
  }
}

TEST(FitTwoWayMargins, SlowTablesRunUntilTheChangeIsAMillionth) {
  // The change falls roughly as 0.2222 / iterations.
  for (const CountTexts& texts : {
           CountTexts{"1", "1", "1", "", "", "", "", ""},
           CountTexts{"", "", "", "1", "1", "1", "", ""},
       }) {
    const Fit fit(texts);
    const auto n = fit.sink.convergence.size();
    EXPECT_GT(n, 200'000u);
    EXPECT_LT(n, 260'000u);
    EXPECT_LE(fit.last, kConvergenceThreshold);
    EXPECT_GT(fit.sink.convergence[n - 2], kConvergenceThreshold);
  }
}

}  // namespace
}  // namespace quindle
