// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "calc/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quindle {
namespace {

TEST(ToRoundedMillibits, RoundsToTheNearestHundredth) {
  struct Row {
    double bits, millibits;
  } rows[] = {
      {0.0682109863, 68.21},
      {0.03927507, 39.28},
      {0.03927495, 39.27},
      {-0.41503749927884376, -415.04},
      {1, 1000},
      {123.456789, 123456.79},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ToRoundedMillibits(row.bits), row.millibits) << row.bits;
  }
}

TEST(ToRoundedMillibits, NeverGivesNegativeZero) {
  // Each input rounds to zero from below or just above: -4.9e-6 bits is -0.0049 millibits. The
  // result must still come back as positive zero.
  for (const double bits : {-1e-9, -0.0, -4.9e-6, 4.9e-6}) {
    const double rounded = ToRoundedMillibits(bits);
    EXPECT_EQ(rounded, 0) << bits;
    EXPECT_FALSE(std::signbit(rounded)) << bits;
  }
}

TEST(ToRoundedMillibits, KeepsValuesOutsideTheFiniteRange) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(ToRoundedMillibits(inf), inf);
  // 1e306 bits times 1000 overflows a double, so infinity is expected. 1e300 still fits, and the
  // next check expects the plain product back.
  EXPECT_EQ(ToRoundedMillibits(1e306), inf);
  const double large = 1e300;  // 310 digits before the point
  EXPECT_EQ(ToRoundedMillibits(large), large * 1000);
  EXPECT_TRUE(std::isnan(ToRoundedMillibits(std::nan(""))));
}

}  // namespace
}  // namespace quindle
