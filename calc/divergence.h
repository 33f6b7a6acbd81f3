// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// I (ABC->AB:AC:BC): how far the observed table lies from the table fitted to
// its three two-way margins, and R = T + I.
#pragma once

#include "calc/types.h"

namespace quindle {

struct Divergence {
  double I = 0;  // millibits, rounded to two decimals
  double R = 0;  // T + I, not rounded again
};

// I = 1000 x sum of observed x log2(observed / fitted) over the cells where
// both are positive, rounded to two decimals; R adds the rounded T(uig) to the
// rounded I, so that the three published figures add up.
Divergence ComputeDivergence(const CellTable& table, double T);

}  // namespace quindle
