// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// How sure a table's T(uig) and I are: the likelihood-ratio test of I,
// standard errors by the delta method, T with the Miller-Madow correction,
// and the exact fit to the two-way margins they rest on. All of them read
// the counts as a sample of units (papers) drawn from a population, one
// multinomial draw of the total.
#pragma once

#include <array>

#include "calc/types.h"

namespace quindle {

// The eight counts as 64-bit values, indexed by Cell.
using CellCounts = std::array<double, kCellCount>;

CellCounts CountsOf(const RelationCounts& counts);

// The table with the same three two-way margins as `n` and no three-way
// interaction (its odds ratio between u and i is the same at both levels of
// g), as counts. Every table with those margins is n + d s, with s = +1 on
// the cells with an even number of actors (other, UI, UG, IG) and -1 on the
// others; the fit is the d that makes the product of the even cells equal
// that of the odd ones, the one root of a cubic (Bartlett's) among the d
// that keep every cell non-negative. Found by Newton's method kept inside
// that range, to the last bits. When an empty cell of a two-way margin (or
// two empty cells of opposite parity) leaves no room, the fit is the
// observed table itself: it lies on the boundary, and I is 0 there. This is
// the table the window's fitting approaches; it stops at its tolerance.
// The counts must not be negative.
// `start` is where the search for d begins, as close a guess as there is:
// the fit is the same from anywhere, but for rounding in the last bits.
CellCounts FitTwoWayMarginsExactly(const CellCounts& n, double start = 0);

// T(uig) of the counts, in bits, not rounded: 64-bit throughout.
double TransmissionBits(const CellCounts& n);

// I of the counts against `fitted` (counts with the same total), in bits,
// not rounded: sum over the non-empty cells of p log2(n / fitted).
double DivergenceBits(const CellCounts& n, const CellCounts& fitted);

// How sure T and I are, from the counts alone. The millibit figures are
// rounded to two decimals, as T and I are.
struct Uncertainty {
  double T_se = 0;  // standard error of T by the delta method, millibits
  double I_se = 0;  // standard error of I by the delta method, millibits
  double G2 = 0;    // likelihood-ratio statistic of I, 2 n ln 2 I
  double p = 0;     // its upper tail in the chi-square with 1 degree of freedom
  double T_mm = 0;  // T with the Miller-Madow correction, millibits
};

// Throws RunFailure when a count is negative or the counts add up to 0: the
// figures read the counts as a sample of units. Counts need not be whole:
// fractional counting gives weighted units, and n is their total. A refusal
// names the count by `names`.
Uncertainty ComputeUncertainty(const RelationCounts& counts,
                               const CellNames& names = kCellNames);

// The standard normal distribution function and its inverse (0 < q < 1).
double NormalCdf(double x);
double NormalQuantile(double q);

}  // namespace quindle
