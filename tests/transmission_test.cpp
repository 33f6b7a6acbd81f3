// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "calc/transmission.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "calc/calculation.h"

namespace quindle {
namespace {

// Texts in field order: U, I, G, UI, UG, IG, UIG, other.
double Transmission(const CountTexts& texts) {
  return ComputeTransmission(FormProbabilities(ReadCounts(texts)));
}

TEST(ComputeTransmission, MatchesKnownTables) {
  struct Row {
    const char* name;
    CountTexts texts;
    double T;
  } rows[] = {
      {"all equal", {"1", "1", "1", "1", "1", "1", "1", "1"}, 0},
      {"UIG and other", {"", "", "", "", "", "", "1", "1"}, 1000},
      {"the three pairs", {"", "", "", "1", "1", "1", "", ""}, -415.04},
      {"44.6478 rounds up",
       {"10", "10", "10", "5", "5", "5", "20", "40"},
       44.65},
      {"no other",
       {"200", "300", "150", "100", "50", "20", "10", "0"},
       -230.38},
      // 39.27507 with the margins summed in float; 39.27495 had they been
      // summed in double.
      {"float margins decide",
       {"28", "7", "26", "36", "6", "6", "3", "13"},
       39.28},
      {"one cell", {"", "", "", "", "4", "", "", ""}, 0},
      {"seven cells", {"50", "60", "70", "10", "20", "30", "40", "80"}, -67.85},
      {"one empty cell",
       {"100", "80", "60", "30", "20", "10", "5", "0"},
       -248.98},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Transmission(row.texts), row.T) << row.name;
  }
}

TEST(ComputeTransmission, IndependentTableRoundsToPositiveZero) {
  // Every cell is the product of its one-way margins, so T is 0 up to the
  // rounding of the terms; the tiny remainder is negative.
  const double T = Transmission({"3", "2", "4", "6", "12", "8", "24", "1"});
  EXPECT_EQ(T, 0);
  EXPECT_FALSE(std::signbit(T));
}

TEST(ComputeTransmission, NegativeShareEntersOnlyItsMargins) {
  // A negative share adds no term of its own but still enters the margins
  // that contain it; a margin that is zero or negative adds no term either.
  CellProbabilities p{};
  p[kU] = 0.5f;
  p[kG] = 0.4f;
  p[kUG] = 0.3f;
  p[kIG] = -0.2f;
  auto H = [](std::initializer_list<double> shares) {
    double sum = 0;
    for (const double x : shares) sum -= x * std::log2(x);
    return sum;
  };
  const double Huig = H({0.5, 0.4, 0.3});
  const double Hui = H({0.8, 0.4});       // I + IG and UI + UIG left out
  const double Hug = H({0.5, 0.2, 0.3});  // I + other is 0
  const double Hig = H({0.7, 0.5});       // IG + UIG is negative
  const double Hu = H({0.2, 0.8});
  const double Hi = H({1.2});  // I + UI + IG + UIG is negative
  const double Hg = H({0.5, 0.5});
  const double T = 1000 * (Hu + Hi + Hg - Hui - Hug - Hig + Huig);
  EXPECT_NEAR(ComputeTransmission(p), T, 0.006);
}

}  // namespace
}  // namespace quindle
