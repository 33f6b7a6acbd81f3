// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The margins of a table of counts and T(uig) formed from them, shared by
// the point figures and the bootstrap's replicates so that a replicate
// equal to the table gives the table's figure bit for bit.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "figures/portable_math.h"
#include "figures/uncertainty.h"

namespace quindle {

// The margins' cells, each the cells it sums: the two-way margins u x i,
// u x g and i x g (each summed over the third actor), then the one-way
// margins u, i and g (without the actor, then with it).
inline constexpr std::array<CellPair, 12> kTwoWay = [] {
  std::array<CellPair, 12> margins{};
  std::size_t n = 0;
  for (const Cell over : {kG, kI, kU}) {
    for (const CellPair& pair : PairsOver(over)) margins[n++] = pair;
  }
  return margins;
}();
inline constexpr std::array<std::array<Cell, 4>, 6> kOneWay = {
    CellsWith(kU, false), CellsWith(kU, true),   // u
    CellsWith(kI, false), CellsWith(kI, true),   // i
    CellsWith(kG, false), CellsWith(kG, true)};  // g

inline double XLogX(double x) { return x > 0 ? x * PortableLog(x) : 0.0; }

inline double Total(const CellCounts& n) {
  double total = 0;
  for (const double c : n) total = total + c;
  return total;
}

// T = ln N - (S1 - S2 + S3) / N in nats, with S1, S2 and S3 the sums of
// c ln c over the one-way margins' cells, the two-way margins' cells and the
// table's cells; `xlogx` gives c ln c.
template <typename XLogXOf>
double TransmissionBitsWith(const CellCounts& n, XLogXOf&& xlogx) {
  const double total = Total(n);
  double sum = 0;
  for (const auto& cells : kOneWay) {
    sum =
        sum + xlogx(((n[cells[0]] + n[cells[1]]) + n[cells[2]]) + n[cells[3]]);
  }
  for (const CellPair& cells : kTwoWay)
    sum = sum - xlogx(n[cells.without] + n[cells.with]);
  for (const double c : n) sum = sum + xlogx(c);
  return ((xlogx(total) - sum) / total) / std::numbers::ln2;
}

}  // namespace quindle
