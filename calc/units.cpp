// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "calc/units.h"

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include <cmath>

namespace quindle {

double NatsToBits(double nats) { return nats / std::log(2.0); }

double ToRoundedMillibits(double bits) {
  return RoundToHundredths(bits * 1000);
}

double RoundToHundredths(double millibits) {
  if (!std::isfinite(millibits)) return millibits;
  // Printing with two fixed decimals rounds the exact binary value correctly,
  // and reading the text back gives the double nearest to that decimal;
  // scaling by 100 and rounding would round twice. A finite double has at
  // most 309 integer digits.
  char text[400];
  const auto printed =
      fmt::format_to_n(text, sizeof text, "{:.2f}", millibits).out;
  double rounded = 0;
  fast_float::from_chars(text, printed, rounded,
                         fast_float::chars_format::fixed);
  return rounded == 0 ? 0.0 : rounded;
}

}  // namespace quindle
