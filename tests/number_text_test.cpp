// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "calc/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

namespace quindle {
namespace {

// Each row pins the exact text for one double. The shorter of fixed and exponent notation wins,
// and fixed wins a tie: 100000 gives "1e+05" at five characters against six, while 10000 stays
// fixed at five against five. NaN is checked after the loop.
TEST(ShortestText, PinsTheTextOfEveryKindOfNumber) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    double value;
    const char* text;
  } rows[] = {
      {-67.85, "-67.85"},
      {0.35999999999999943, "0.35999999999999943"},
      {9.716605620310736e-07, "9.716605620310736e-07"},
      {1e-4, "1e-04"},   // shorter than 0.0001
      {0.001, "0.001"},  // as long as 1e-03: fixed on a tie
      {100, "100"},
      {10000, "10000"},  // as long as 1e+04
      {100000, "1e+05"},
      {123456, "123456"},
      {1e16, "1e+16"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      // A whole number beyond 2^53 in fixed notation shows its exact
      // digits, not its shortest ones padded with zeros.
      {1152921504606846976.0, "1152921504606846976"},
      {0, "0"},
      {-0.0, "-0"},
      {inf, "inf"},
      {-inf, "-inf"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ShortestText(row.value), row.text) << row.text;
  }
  EXPECT_EQ(ShortestText(std::numeric_limits<double>::quiet_NaN()), "nan");
}

// A float gets the fewest digits that read back as that float, not those of the double it widens
// to, which for 0.1f would be 0.10000000149011612.
TEST(ShortestText, GivesAFloatItsOwnShortestDigits) {
  struct Row {
    float value;
    const char* text;
  } rows[] = {
      {0.1f, "0.1"},
      {0.001f, "0.001"},
      {3.4028235e38f, "3.4028235e+38"},
      {1e-45f, "1e-45"},
      {954527488.0f, "954527488"},
      {-16777216.0f, "-16777216"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ShortestText(row.value), row.text) << row.text;
  }
}

// ResultText rounds to 15 significant digits and drops trailing zeros, so -56.97000000000001
// becomes -56.9700000000000 and shows as -56.97. At an exponent of 15, as in 1e15, it switches to
// exponent form, while 1e-4 stays fixed.
TEST(ResultText, RoundsToFifteenDigitsWithoutATail) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    double value;
    const char* text;
  } rows[] = {
      {-150.83 + 93.86, "-56.97"},  // -56.97000000000001
      {-87.51999999999998, "-87.52"},
      {0.07000000000000739, "0.0700000000000074"},  // R small beside T and I
      {93.86, "93.86"},
      {107, "107"},
      {9.764594272568435e-07, "9.76459427256843e-07"},
      {1e-4, "0.0001"},
      {123456789012345.6, "123456789012346"},
      {1e15, "1e+15"},
      {0, "0"},
      {-0.0, "-0"},
      {inf, "inf"},
      {-inf, "-inf"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ResultText(row.value), row.text) << row.text;
  }
  EXPECT_EQ(ResultText(std::numeric_limits<double>::quiet_NaN()), "nan");
}

TEST(ResultText, WritesWhatCsPercentFifteenGWrites) {
  // Every magnitude, and sums of two-decimal figures, which is what R is.
  std::mt19937_64 random(20261213);
  std::uniform_int_distribution<std::uint64_t> bits;
  std::uniform_int_distribution<int> hundredths(-400000, 400000);
  for (int i = 0; i < 200000; ++i) {
    double value;
    // Even steps turn 64 random bits into a double, which reaches every exponent including
    // subnormals. Infinities and NaNs are skipped because the rows of the test above pin them.
    if (i % 2 == 0) {
      const std::uint64_t b = bits(random);
      std::memcpy(&value, &b, sizeof value);
      if (!std::isfinite(value)) continue;
    } else {
      // Odd steps add two figures of up to 4000 in either sign with two decimals, which gives
      // tails such as -56.97000000000001.
      value = hundredths(random) / 100.0 + hundredths(random) / 100.0;
    }
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.15g", value);
    // ASSERT ends the test at the first mismatch rather than reporting thousands of them.
    ASSERT_EQ(ResultText(value), expected);
  }
}

}  // namespace
}  // namespace quindle
