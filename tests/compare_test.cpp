// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "figures/compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace quindle {
namespace {

// Stands for a missing figure or standard error in the tables compared below.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Worked by hand: se = sqrt(12.34^2 + 9.87^2) = 15.8016613..., z = -20.83 /
// 15.8016613... = -1.3182158..., p = erfc(|z| / sqrt 2) = 0.1874314..., and
// the 95 % interval -20.83 -+ 1.959964 x 15.8016613... .
TEST(Compare, GivesTheDifferenceItsErrorAndTwoSidedTest) {
  // The difference is x minus y. The difference, se and interval ends are rounded to two decimals,
  // so 15.8016... becomes 15.8, while z and p are checked unrounded.
  const Comparison c = Compare({-170.93, 12.34}, {-150.10, 9.87}, 0.95);
  EXPECT_EQ(c.difference, -20.83);
  EXPECT_EQ(c.se, 15.8);
  EXPECT_NEAR(c.z, -1.318215825403292, 1e-14);
  EXPECT_NEAR(c.p, 0.18743140933706337, 1e-14);
  EXPECT_EQ(c.low, -51.8);
  EXPECT_EQ(c.high, 10.14);
  EXPECT_EQ(c.note, "");

  // The other way round: the sign of the difference turns, the test not.
  const Comparison back = Compare({-150.10, 9.87}, {-170.93, 12.34}, 0.95);
  EXPECT_EQ(back.difference, 20.83);
  EXPECT_EQ(back.z, -c.z);
  EXPECT_EQ(back.p, c.p);
  EXPECT_EQ(back.low, -c.high);
  EXPECT_EQ(back.high, -c.low);
}

TEST(Compare, ADifferenceReadsAsItsDecimal) {
  // 0.3 - 0.1 is 0.19999999999999998 in doubles; a figure shows 0.2.
  EXPECT_EQ(Compare({0.3, 1}, {0.1, 1}, 0.95).difference, 0.2);
  EXPECT_EQ(Compare({-56.97, 1}, {0, 1}, 0.95).difference, -56.97);
  // Equal figures differ by +0, never -0.
  EXPECT_FALSE(std::signbit(Compare({-3.5, 1}, {-3.5, 1}, 0.95).difference));
}

// A missing T, NaN or infinite, leaves no difference. A missing T_se keeps the difference but
// gives no se, z, p or interval. Either way the note names the side, x or y.
TEST(Compare, SaysWhatIsMissingAndKeepsWhatItCan) {
  struct Case {
    TransmissionWithError x, y;
    bool hasDifference;
    std::string note;
  };
  const std::vector<Case> cases = {
      {{kNaN, kNaN},
       {1, 1},
       false,
       "x has no T_mbit: its table has no figures to compare."},
      {{1, 1},
       {INFINITY, 1},
       false,
       "y has no T_mbit: its table has no figures to compare."},
      {{1, kNaN},
       {2, 1},
       true,
       "x has no T_se: its table has no standard error, so the difference "
       "has none."},
      {{1, 1},
       {2, kNaN},
       true,
       "y has no T_se: its table has no standard error, so the difference "
       "has none."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const Comparison out = Compare(c.x, c.y, 0.95);
    EXPECT_EQ(out.note, c.note);
    EXPECT_EQ(std::isnan(out.difference), !c.hasDifference);
    EXPECT_TRUE(std::isnan(out.se));
    EXPECT_TRUE(std::isnan(out.z));
    EXPECT_TRUE(std::isnan(out.p));
    EXPECT_TRUE(std::isnan(out.low) && std::isnan(out.high));
  }
}

TEST(Compare, NoTestWithoutSpread) {
  // With both errors 0 the interval shrinks to the difference itself. z and p stay NaN because a
  // zero se gives no test, and the note says so.
  const Comparison c = Compare({5, 0}, {2, 0}, 0.95);
  EXPECT_EQ(c.difference, 3);
  EXPECT_EQ(c.se, 0);
  EXPECT_EQ(c.low, 3);
  EXPECT_EQ(c.high, 3);
  EXPECT_TRUE(std::isnan(c.z) && std::isnan(c.p));
  EXPECT_NE(c.note.find("no z and no p"), std::string::npos);
}

TEST(CompareAll, PairsRowsOrOneWithMany) {
  const std::vector<TransmissionWithError> many = {
      {10, 3}, {20, 4}, {kNaN, kNaN}};
  const std::vector<TransmissionWithError> one = {{5, 0}};
  // Three rows against one compare the single row with each. So out[0] is 10 - 5 = 5 with se
  // sqrt(3^2 + 0^2) = 3, and the row without T gets only its note.
  const auto out = CompareAll(many, one, 0.9);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].difference, 5);
  EXPECT_EQ(out[0].se, 3);
  EXPECT_EQ(out[1].se, 4);
  EXPECT_EQ(out[2].note,
            "x has no T_mbit: its table has no figures to compare.");
  // The level sets the interval: 90 % is narrower than 95 %.
  EXPECT_GT(out[0].low, Compare(many[0], one[0], 0.95).low);
  // Reversed, each difference turns: 5 - 20 = -15.
  const auto reversed = CompareAll(one, many, 0.9);
  ASSERT_EQ(reversed.size(), 3u);
  EXPECT_EQ(reversed[1].difference, -15);
  EXPECT_TRUE(CompareAll({}, {}, 0.95).empty());
  // A selection that found no table is not compared with anything.
  EXPECT_THROW(CompareAll({}, one, 0.95), std::invalid_argument);
}

TEST(CompareAll, RefusesRowsThatDoNotPairAndALevelOutOfRange) {
  const std::vector<TransmissionWithError> two = {{1, 1}, {2, 1}};
  const std::vector<TransmissionWithError> three = {{1, 1}, {2, 1}, {3, 1}};
  // The words replace x, y and the level's name in the messages, as the expected texts show.
  CompareWords words;
  words.x = "first";
  words.y = "second";
  words.level = "level";
  try {
    CompareAll(two, three, 0.95, words);
    ADD_FAILURE() << "two rows against three were compared";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(),
                 "first has 2 rows and second has 3: compare the same number "
                 "of tables, or one table with many");
  }
  // The level must lie strictly between 0 and 1, and NaN is refused too.
  for (const double level : {0.0, 1.0, -0.5, kNaN}) {
    EXPECT_THROW(CompareAll(two, two, level, words), std::invalid_argument);
  }
  try {
    CompareAll(two, two, 1.5, words);
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(),
                 "level is a share between 0 and 1, such as 0.95, not 1.5");
  }
}

}  // namespace
}  // namespace quindle
