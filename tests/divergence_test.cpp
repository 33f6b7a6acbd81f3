// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "calc/divergence.h"

#include <gtest/gtest.h>

#include <cmath>

#include "calc/calculation.h"

namespace quindle {
namespace {

// Builds an eight-cell table, with cell k taking observed[k] and fitted[k].
CellTable Table(const double (&observed)[8], const double (&fitted)[8]) {
  CellTable t{};
  for (int k = 0; k < kCellCount; ++k) {
    t[k].observed = observed[k];
    t[k].fitted = fitted[k];
  }
  return t;
}

TEST(ComputeDivergence, SumsOnlyCellsWhereBothValuesArePositive) {
  struct Row {
    const char* name;
    double observed[8], fitted[8];
    double I;
  } rows[] = {
      {"fit equals observed",
       {.125, .125, .125, .125, .125, .125, .125, .125},
       {.125, .125, .125, .125, .125, .125, .125, .125},
       0},
      // 0.5 log2(0.5 / 0.25) twice: one bit.
      {"twice as likely",
       {.5, 0, 0, .5, 0, 0, 0, 0},
       {.25, .25, .25, .25, 0, 0, 0, 0},
       1000},
      {"fitted zero or negative is skipped",
       {.5, .25, .25, 0, 0, 0, 0, 0},
       {.25, 0, -.25, .5, 0, 0, 0, 0},
       500},
      {"no cell passes",
       {0, -.5, 1.5, 0, 0, 0, 0, 0},
       {.5, .5, 0, 0, 0, 0, 0, 0},
       0},
      // 0.9 log2(0.9 / 0.9000001) is about -0.000144 millibits.
      {"rounds to zero without a sign",
       {.9, .1, 0, 0, 0, 0, 0, 0},
       {.9000001, .1, 0, 0, 0, 0, 0, 0},
       0},
  };
  for (const auto& row : rows) {
    const Divergence d =
        ComputeDivergence(Table(row.observed, row.fitted), -12.34);
    EXPECT_EQ(d.I, row.I) << row.name;
    // A sum that rounds to -0 must come out as +0.
    EXPECT_FALSE(std::signbit(d.I)) << row.name;
    EXPECT_EQ(d.R, -12.34 + row.I) << row.name;
  }
}

TEST(ComputeDivergence, AddsTheRoundedValues) {
  // I is 68.2109863... before rounding; R is the double sum of the two
  // rounded figures, with whatever digits that sum has.
  const double third = 1.0 / 3;
  const Divergence d =
      ComputeDivergence(Table({third, third, third, 0, 0, 0, 0, 0},
                              {0.3, 0.3, 0.4, 0, 0, 0, 0, 0}),
                        -67.85);
  const double unrounded = 1000 * (2 * third * std::log2(third / 0.3) +
                                   third * std::log2(third / 0.4));
  EXPECT_EQ(d.I, std::round(unrounded * 100) / 100);
  EXPECT_EQ(d.R, -67.85 + d.I);
}

}  // namespace
}  // namespace quindle
