// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "run/run.h"

#include <gtest/gtest.h>

#include <string>

#include "form/form.h"

namespace quindle {
namespace {

using Change = FigureText::Change;

// Each figure as "T=text" (shown), "T=" (emptied) or nothing (kept), in the
// order they are written.
std::string Shown(const RunOutcome& r) {
  static constexpr const char* kNames[] = {"T", "convergence", "I", "R"};
  std::string shown;
  for (int f = 0; f < kFigureCount; ++f) {
    if (r.figures[f].change == Change::kKeep) continue;
    shown += std::string(kNames[f]) + "=" + r.figures[f].text + " ";
  }
  return shown;
}

TEST(RunTable, ACompletedRunShowsTheFourFigures) {
  const RunOutcome r =
      RunTable({"50", "60", "70", "10", "20", "30", "40", "80"});
  EXPECT_EQ(Shown(r),
            "T=-67.85 convergence=9.716605620310736e-07 I=68.21 "
            "R=0.35999999999999943 ");
  EXPECT_EQ(r[Figure::kR].value, 0.35999999999999943);
  EXPECT_EQ(r.iterations, 3);
  EXPECT_EQ(r.sentence, "");
  EXPECT_FALSE(r.refused);
}

TEST(RunTable, ARefusalKeepsEveryFigureAndNamesTheCountByTheCallersName) {
  const RunOutcome text = RunTable(
      {"50", "60", "70", "10", "20", "1,5", "40", "80"}, form::kCellCaptions);
  EXPECT_EQ(Shown(text), "");
  EXPECT_EQ(text.refused, kIG);
  EXPECT_EQ(text.sentence,
            "# of industry-government relations (IG): \"1,5\" is not a "
            "number. Use '.' as the decimal point.");

  CellNames names = kCellNames;
  names[kIG] = "IG on line 7";
  EXPECT_EQ(RunTable({"", "", "", "", "", "x", "", ""}, names).sentence,
            "IG on line 7: \"x\" is not a number.");

  const RunOutcome total = RunTable({"", "", " ", "", "", "", "", ""});
  EXPECT_EQ(Shown(total), "");
  EXPECT_FALSE(total.refused);
  EXPECT_FALSE(total.sentence.empty());
}

// The I and R of an earlier run must not stand beside the new T.
TEST(RunTable, AFittingThatCannotSettleShowsTAndConvergenceAndEmptiesIAndR) {
  const RunOutcome r = RunTable({"-1", "-1", "", "", "", "1", "", ""});
  EXPECT_EQ(r[Figure::kT].change, Change::kShow);
  EXPECT_EQ(r[Figure::kConvergence].change, Change::kShow);
  EXPECT_GT(r[Figure::kConvergence].value, 1e-6);
  EXPECT_EQ(r[Figure::kI].change, Change::kEmpty);
  EXPECT_EQ(r[Figure::kR].change, Change::kEmpty);
  EXPECT_GT(r.iterations, 0);
  EXPECT_FALSE(r.refused);
  EXPECT_NE(r.sentence.find("repeats the same values"), std::string::npos);
}

}  // namespace
}  // namespace quindle
