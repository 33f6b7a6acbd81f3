// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "web/page_run.h"

#include <gtest/gtest.h>

#include <string>

namespace quindle::page {
namespace {

FieldTexts Table(const char* U, const char* I, const char* G, const char* UI,
                 const char* UG, const char* IG, const char* UIG,
                 const char* other) {
  FieldTexts t;
  t[kU] = U, t[kI] = I, t[kG] = G, t[kUI] = UI, t[kUG] = UG, t[kIG] = IG;
  t[kUIG] = UIG, t[kOther] = other;
  return t;
}

std::string Shown(const RunRecord& r) {
  std::string shown;
  for (const ShownText& s : r.shown) {
    shown += std::string(s.field) + "=" + s.text + " ";
  }
  return shown;
}

// The fields are written as the desktop writes them: T at once, the last
// convergence value when the fitting is over, then I and R.
TEST(PageRun, ACompletedRunWritesTheFourResultsInTheWindowsOrder) {
  const RunRecord r =
      RunFromFields(Table("50", "60", "70", "10", "20", "30", "40", "80"));
  EXPECT_EQ(Shown(r),
            "Text9=-67.85 Text12=9.716605620310736e-07 Text10=68.21 "
            "Text11=0.35999999999999943 ");
  EXPECT_EQ(r.iterations, 3);
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(r.refusedField, "");
}

TEST(PageRun, ARefusalWritesNothingAndNamesTheFieldOfItsCount) {
  const RunRecord text =
      RunFromFields(Table("50", "60", "70", "10", "20", "1,5", "40", "80"));
  EXPECT_EQ(Shown(text), "");
  EXPECT_EQ(text.refusedField, "Text3");
  EXPECT_NE(text.message.find("(IG)"), std::string::npos) << text.message;

  const RunRecord total = RunFromFields(Table("", "", " ", "", "", "", "", ""));
  EXPECT_EQ(Shown(total), "");
  EXPECT_EQ(total.refusedField, "");
  EXPECT_FALSE(total.message.empty());
}

// The I and R of an earlier run must not stand beside the new T.
TEST(PageRun, AFittingThatCannotSettleShowsTAndConvergenceAndEmptiesIAndR) {
  const RunRecord r = RunFromFields(Table("-1", "-1", "", "", "", "1", "", ""));
  ASSERT_EQ(r.shown.size(), 4u) << Shown(r);
  EXPECT_EQ(r.shown[0].field, "Text9");
  EXPECT_FALSE(r.shown[0].text.empty());
  EXPECT_EQ(r.shown[1].field, "Text12");
  EXPECT_GT(std::stod(r.shown[1].text), 1e-6);
  EXPECT_EQ(Shown(r).substr(Shown(r).find("Text10")), "Text10= Text11= ");
  EXPECT_GT(r.iterations, 0);
  EXPECT_EQ(r.refusedField, "");
  EXPECT_FALSE(r.message.empty());
}

TEST(PageRun, ARecordLineEscapesWhatWouldBreakTheLine) {
  RunRecord r;
  r.shown.push_back({"Text9", "1"});
  r.iterations = 2;
  r.message = "a\tb\\c\n";
  r.refusedField = "Text1";
  EXPECT_EQ(RecordLine(r),
            "Text9=1\titerations=2\tfield=Text1\tmessage=a\\x09b\\x5Cc\\x0A");
}

}  // namespace
}  // namespace quindle::page
