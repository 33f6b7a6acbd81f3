// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "calc/units.h"

#include <charconv>
#include <cmath>

namespace quindle {

double NatsToBits(double nats) { return nats / std::log(2.0); }

double ToRoundedMillibits(double bits) {
  const double millibits = bits * 1000;
  if (!std::isfinite(millibits)) return millibits;
  // Printing with two fixed decimals rounds the exact binary value correctly,
  // and reading the text back gives the double nearest to that decimal;
  // scaling by 100 and rounding would round twice. A finite double has at
  // most 309 integer digits.
  char text[400];
  const auto printed = std::to_chars(text, text + sizeof text, millibits,
                                     std::chars_format::fixed, 2);
  double rounded = 0;
  std::from_chars(text, printed.ptr, rounded, std::chars_format::fixed);
  return rounded == 0 ? 0.0 : rounded;
}

}  // namespace quindle
