// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Conversions shared by the stages that produce information figures.
#pragma once

namespace quindle {

// A product in nats (x ln x, or p ln q) as bits: the product divided by ln 2.
// Dividing, rather than multiplying by 1/ln 2 or taking a base-2 logarithm,
// fixes the last bit of every term.
double NatsToBits(double nats);

// Bits as millibits, rounded to two decimal places: the double nearest to the
// decimal with two places nearest to bits x 1000. A value that rounds to zero
// is +0, so no "-0" is ever shown. Values that are not finite pass unchanged.
double ToRoundedMillibits(double bits);

// The same rounding of a value already in millibits: the double nearest to
// the decimal with two places nearest to it, +0 for a value that rounds to
// zero.
double RoundToHundredths(double millibits);

}  // namespace quindle
