// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "figures/uncertainty.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "calc/calculation.h"
#include "calc/number_text.h"
#include "calc/units.h"
#include "figures/bootstrap.h"
#include "run/run.h"

namespace quindle {
namespace {

// Counts in the order the calculation reads them: U, I, G, UI, UG, IG, UIG,
// other.
RelationCounts Counts(const CountTexts& texts) { return ReadCounts(texts); }

// The "cats and dogs" table of log-linear analysis (animal x reward x
// dancing), whose no-three-way-interaction model has G2 = 20.305 on 1
// degree of freedom.
const CountTexts kCatsAndDogs = {"29", "28", "114", "20", "7", "10", "14", "48"};

TEST(Uncertainty, ReproducesThePublishedLikelihoodRatio) {
  const RunOutcome run = RunTable(kCatsAndDogs);
  EXPECT_EQ(run[Figure::kT].value, -33.08);
  EXPECT_EQ(run[Figure::kI].value, 54.25);
  const Uncertainty u = ComputeUncertainty(Counts(kCatsAndDogs));
  EXPECT_NEAR(u.G2, 20.305, 0.0005);
  EXPECT_DOUBLE_EQ(u.p, std::erfc(std::sqrt(u.G2 / 2)));
  EXPECT_NEAR(u.p, 6.6e-6, 0.1e-6);
}

TEST(Uncertainty, ChiSquareAndNormalTails) {
  // The chi-square's 95th percentile with 1 degree of freedom is 1.96^2.
  EXPECT_NEAR(ChiSquareOneUpperTail(3.841458820694124), 0.05, 1e-15);
  EXPECT_EQ(ChiSquareOneUpperTail(0), 1);
  struct Row {
    double q, z;
  } rows[] = {{0.975, 1.959963984540054},
              {0.5, 0},
              {0.02425, -1.972961051311885},
              {0.001, -3.090232306167813},
              {1e-10, -6.361340902404056},
              {0.9999, 3.719016485455709}};
  for (const Row& row : rows) {
    EXPECT_NEAR(NormalQuantile(row.q), row.z, 4e-15 * (1 + std::fabs(row.z)))
        << row.q;
    EXPECT_NEAR(NormalCdf(row.z), row.q, 1e-15) << row.q;
  }
}

// Every table of non-negative counts that the calculation's tests run,
// and tables whose fit lies on the boundary.
const CountTexts kTables[] = {
    {"", "", "", "", "", "", "1", "1"},
    {"", "", "", "", "", "", "7", ""},
    {"", "", "", "", "4", "", "", ""},
    {"", "", "", "1", "1", "1", "", ""},
    {"1", "", "", "", "", "", "", ""},
    {"1", "", "1", "", "", "", "", "1"},
    {"1", "1", "1", "", "", "", "", ""},
    {"1", "1", "1", "1", "1", "1", "", ""},
    {"1", "1", "1", "1", "1", "1", "1", "1"},
    {"1", "2", "3", "4", "5", "", "7", "8"},
    {"1", "2", "3", "4", "5", "6", "7", "8"},
    {"10", "10", "10", "5", "5", "5", "20", "40"},
    {"10", "20", "30", "40", "50", "60", "70", ""},
    {"10", "20", "30", "40", "50", "60", "70", "80"},
    {"100", "80", "60", "30", "20", "10", "5", "0"},
    {"16777216", "", "", "", "", "", "", "1"},
    {"16777216", "1", "", "", "", "", "", "1"},
    {"200", "300", "150", "100", "50", "20", "10", "0"},
    {"28", "7", "26", "36", "6", "6", "3", "13"},
    {"3", "2", "4", "6", "12", "8", "24", "1"},
    {"5", "7", "3", "20", "4", "6", "2", "53"},
    {"50", "60", "70", "10", "20", "30", "40", "80"},
    {"10", "10", "10", "5", "5", "5", "20", "40"},
    {"29", "28", "114", "20", "7", "10", "14", "48"},
    // Two empty cells of the same parity, of opposite parities, and a
    // whole two-way margin cell (UI and UIG) empty.
    {"5", "9", "4", "", "", "7", "3", "8"},
    {"", "9", "4", "", "6", "7", "3", "8"},
    {"5", "9", "4", "", "6", "7", "", "8"},
    {"1000", "1", "", "2", "", "3", "4", "5"},
};

TEST(FitTwoWayMarginsExactly, GivesTheWindowsIOnEveryTable) {
  for (const CountTexts& texts : kTables) {
    const std::string name = texts.U + " " + texts.I + " " + texts.G + " " +
                             texts.UI + " " + texts.UG + " " + texts.IG +
                             " " + texts.UIG + " " + texts.other;
    const RunOutcome run = RunTable(texts);
    ASSERT_TRUE(run.sentence.empty()) << name;
    const CellCounts n = CountsOf(Counts(texts));
    const CellCounts m = FitTwoWayMarginsExactly(n);
    // The two-way margins are kept, and the odd and even cells' products
    // agree (no three-way interaction).
    const int pairs[][2] = {{kOther, kI}, {kU, kUI},  {kG, kIG},  {kUG, kUIG},
                            {kOther, kU}, {kI, kUI},  {kG, kUG},  {kIG, kUIG},
                            {kOther, kG}, {kI, kIG},  {kU, kUG},  {kUI, kUIG}};
    for (const auto& [a, b] : pairs) {
      EXPECT_NEAR(m[a] + m[b], n[a] + n[b], 1e-12 * (n[a] + n[b])) << name;
    }
    const double even = m[kOther] * m[kUI] * m[kIG] * m[kUG];
    const double odd = m[kI] * m[kU] * m[kG] * m[kUIG];
    EXPECT_NEAR(even, odd, 1e-12 * std::max(even, odd)) << name;
    for (const double c : m) EXPECT_GE(c, 0) << name;
    EXPECT_EQ(ResultText(ToRoundedMillibits(DivergenceBits(n, m))),
              run[Figure::kI].text)
        << name;
  }
}

}  // namespace
}  // namespace quindle
