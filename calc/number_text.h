// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Numbers as the researcher sees them, always with '.' as the decimal point,
// whatever the locale.
#pragma once

#include <string>

namespace quindle {

// The shortest text that reads back as the same value: for counts, whose
// every digit was typed or given.
std::string ShortestText(double value);
std::string ShortestText(float value);

// A result as it is shown and written: rounded to 15 significant digits, the
// digits a double always keeps through text and back, without trailing zeros
// ("-56.97" for the sum -56.97000000000001, "9.76459427256843e-07"), in the
// notation and exponent form of C's "%.15g".
std::string ResultText(double value);

}  // namespace quindle
