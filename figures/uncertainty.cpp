// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "figures/uncertainty.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "calc/calculation.h"
#include "calc/transmission.h"
#include "calc/units.h"
#include "figures/margins.h"
#include "figures/portable_math.h"

namespace quindle {
namespace {

// The cells with an even and an odd number of actors, in cell order: the
// fits to the two-way margins move the first up and the second down by the
// same amount.
constexpr std::array<Cell, 4> CellsOfParity(bool odd) {
  return HalfTheCells([odd](Cell cell) {
    return ((Holds(cell, kU) != Holds(cell, kI)) != Holds(cell, kG)) == odd;
  });
}
constexpr std::array<Cell, 4> kEven = CellsOfParity(false);
constexpr std::array<Cell, 4> kOdd = CellsOfParity(true);

// The product of the four factors and its derivative: the sum of the
// products of three.
struct Product {
  double value, slope;
};
Product ProductOf(double a, double b, double c, double d) {
  const double ab = a * b, cd = c * d;
  return {ab * cd, ab * (c + d) + cd * (a + b)};
}

}  // namespace

CellCounts CountsOf(const RelationCounts& c) {
  CellCounts n{};
  n[kOther] = c.other;
  n[kI] = c.I;
  n[kU] = c.U;
  n[kUI] = c.UI;
  n[kG] = c.G;
  n[kIG] = c.IG;
  n[kUG] = c.UG;
  n[kUIG] = c.UIG;
  return n;
}

CellCounts FitTwoWayMarginsExactly(const CellCounts& n, double start) {
  // d may run from the value that empties the smallest even cell to the one
  // that empties the smallest odd cell. On that range the even cells'
  // product minus the odd cells' rises strictly from <= 0 to >= 0.
  double lo = -std::min({n[kEven[0]], n[kEven[1]], n[kEven[2]], n[kEven[3]]});
  double hi = std::min({n[kOdd[0]], n[kOdd[1]], n[kOdd[2]], n[kOdd[3]]});
  double d = 0;
  if (lo < hi) {
    d = std::clamp(start, lo, hi);
    for (int step = 0; step < 200; ++step) {
      const Product even = ProductOf(n[kEven[0]] + d, n[kEven[1]] + d,
                                     n[kEven[2]] + d, n[kEven[3]] + d);
      const Product odd = ProductOf(n[kOdd[0]] - d, n[kOdd[1]] - d,
                                    n[kOdd[2]] - d, n[kOdd[3]] - d);
      const double f = even.value - odd.value;
      if (f == 0) break;
      (f < 0 ? lo : hi) = d;
      double next = d - f / (even.slope + odd.slope);
      if (!(next > lo && next < hi)) {
        next = lo + (hi - lo) / 2;
        if (!(next > lo && next < hi)) break;  // lo and hi are neighbours
      }
      // Newton's method doubles the digits right with every step: after a
      // step of a billionth, the next would be below the last bit.
      const bool settled = std::fabs(next - d) <= 1e-9 * std::fabs(d);
      d = next;
      if (settled) break;
    }
  } else {
    d = lo;  // no room: both ends are 0
  }
  CellCounts m = n;
  for (const Cell k : kEven) m[k] = std::max(0.0, n[k] + d);
  for (const Cell k : kOdd) m[k] = std::max(0.0, n[k] - d);
  return m;
}

double TransmissionBits(const CellCounts& n) {
  return TransmissionBitsWith(n, XLogX);
}

double DivergenceBits(const CellCounts& n, const CellCounts& fitted) {
  const double total = Total(n);
  double nats = 0;
  for (int k = 0; k < kCellCount; ++k) {
    if (!(n[k] > 0 && fitted[k] > 0)) continue;
    nats = nats + n[k] * PortableLog(n[k] / fitted[k]);
  }
  return NatsToBits(nats / total);
}

Uncertainty ComputeUncertainty(const RelationCounts& counts,
                               const CellNames& names) {
  const CellCounts n = CountsOf(counts);
  for (int k = 0; k < kCellCount; ++k) {
    if (n[k] < 0) {
      throw RunFailure(
          std::string(names[k]) +
              " is negative: the standard errors, the test and the bootstrap "
              "read the counts as units of a sample, none of which can be "
              "negative.",
          static_cast<Cell>(k));
    }
  }
  // The window's T, from the same 32-bit shares.
  const double T = ComputeTransmission(FormProbabilities(counts));
  const double total = Total(n);
  const CellCounts m = FitTwoWayMarginsExactly(n);

  // Delta method: for a figure that is the p-weighted sum of a log-ratio
  // t(x), Var = sum p (t - figure)^2 / n. For T, t(x) is
  // log2 [n(ui) n(ug) n(ig) N / (n(u) n(i) n(g) n(uig))] of x's margins; for
  // I, log2 [n(x) / m(x)] with m the fit.
  const auto margin2 = [&](int row, Cell x) {
    for (int r = row * 4; r < row * 4 + 4; ++r) {
      const CellPair& c = kTwoWay[r];
      if (c.without == x || c.with == x) return n[c.without] + n[c.with];
    }
    return 0.0;
  };
  const auto margin1 = [&](int row, Cell x) {
    for (int r = row * 2; r < row * 2 + 2; ++r) {
      const auto& c = kOneWay[r];
      if (c[0] == x || c[1] == x || c[2] == x || c[3] == x)
        return ((n[c[0]] + n[c[1]]) + n[c[2]]) + n[c[3]];
    }
    return 0.0;
  };
  std::array<double, kCellCount> t{}, g{};
  double Tbits = 0, Ibits = 0;
  for (int k = 0; k < kCellCount; ++k) {
    if (!(n[k] > 0)) continue;
    const auto x = static_cast<Cell>(k);
    const double up = ((total * margin2(0, x)) * margin2(1, x)) * margin2(2, x);
    const double down =
        ((n[k] * margin1(0, x)) * margin1(1, x)) * margin1(2, x);
    t[k] = NatsToBits(PortableLog(up / down));
    g[k] = NatsToBits(PortableLog(n[k] / m[k]));
    Tbits = Tbits + n[k] / total * t[k];
    Ibits = Ibits + n[k] / total * g[k];
  }
  double varT = 0, varI = 0;
  for (int k = 0; k < kCellCount; ++k) {
    if (!(n[k] > 0)) continue;
    const double p = n[k] / total;
    varT = varT + p * ((t[k] - Tbits) * (t[k] - Tbits));
    varI = varI + p * ((g[k] - Ibits) * (g[k] - Ibits));
  }

  // Miller-Madow: each entropy with c non-empty cells gains (c - 1) / 2n
  // nats; T adds the one-way margins', takes away the two-way margins' and
  // adds the table's.
  int cells = 0;
  for (const auto& c : kOneWay)
    cells += ((n[c[0]] + n[c[1]]) + n[c[2]]) + n[c[3]] > 0;
  cells -= 3;
  for (const CellPair& c : kTwoWay) cells -= n[c.without] + n[c.with] > 0;
  cells += 3;
  for (const double c : n) cells += c > 0;
  cells -= 1;

  Uncertainty u;
  u.T_se = ToRoundedMillibits(std::sqrt(varT / total));
  u.I_se = ToRoundedMillibits(std::sqrt(varI / total));
  u.G2 = 2 * total * std::numbers::ln2 * DivergenceBits(n, m);
  u.p = ChiSquareOneUpperTail(u.G2);
  u.T_mm = ToRoundedMillibits(T / 1000 + NatsToBits(cells / (2 * total)));
  return u;
}

double NormalCdf(double x) {
  return PortableErfc(-x / std::numbers::sqrt2) / 2;
}

double NormalQuantile(double q) {
  // A rational approximation good to about 1e-9 (P. J. Acklam's), made
  // exact to a few units in the last place by one step of Halley's method
  // on NormalCdf.
  static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                 -2.759285104469687e+02, 1.383577518672690e+02,
                                 -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                 -1.556989798598866e+02, 6.680131188771972e+01,
                                 -1.328068155288572e+01};
  static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                 -2.400758277161838e+00, -2.549732539343734e+00,
                                 4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01,
                                 2.445134137142996e+00, 3.754408661907416e+00};
  if (!(q > 0)) return -INFINITY;
  if (!(q < 1)) return INFINITY;
  constexpr double kLow = 0.02425;
  double x;
  if (q < kLow || q > 1 - kLow) {
    const double r = std::sqrt(-2 * PortableLog(q < kLow ? q : 1 - q));
    x = (((((c[0] * r + c[1]) * r + c[2]) * r + c[3]) * r + c[4]) * r + c[5]) /
        ((((d[0] * r + d[1]) * r + d[2]) * r + d[3]) * r + 1);
    if (q > kLow) x = -x;
  } else {
    const double s = q - 0.5, r = s * s;
    x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) *
        s / (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
  }
  // The error against the tail on the side of q, where it is most precise.
  const double e = q < 0.5 ? NormalCdf(x) - q : (1 - q) - NormalCdf(-x);
  const double u = e * std::sqrt(2 * std::numbers::pi) * PortableExp(x * x / 2);
  return x - u / (1 + x * u / 2);
}

}  // namespace quindle
