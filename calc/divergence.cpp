// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "calc/divergence.h"

#include <cmath>

#include "calc/units.h"

namespace quindle {

Divergence ComputeDivergence(const CellTable& table, double T) {
  double bits = 0;
  for (const auto& cell : table) {
    // An empty observed cell adds nothing, and a fitted value of zero or less
    // (possible only with negative counts) has no logarithm of its ratio.
    if (!(cell.observed > 0 && cell.fitted > 0)) continue;
    const double q = cell.observed / cell.fitted;
    const double L = std::log(q);
    const double P = L * cell.observed;
    bits = bits + NatsToBits(P);
  }
  const double I = ToRoundedMillibits(bits);
  return {I, T + I};
}

}  // namespace quindle
