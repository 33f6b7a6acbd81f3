// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "figures/compare.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "calc/units.h"
#include "figures/portable_math.h"
#include "figures/uncertainty.h"
#include "figures/uncertainty_columns.h"

namespace quindle {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// The figures are set in stages, each stage returning early: a side without a finite T leaves
// every figure NaN; a side without a finite se leaves only the difference; an se of 0 leaves z and
// p NaN but sets se, low and high.
Comparison Compare(const TransmissionWithError& x,
                   const TransmissionWithError& y, double level,
                   const CompareWords& words) {
  Comparison c{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, {}};
  // Each side is checked with its own name, x before y, so when both lack T the note names x.
  for (const auto& [side, name] : {std::pair{&x, words.x}, {&y, words.y}}) {
    if (!std::isfinite(side->T)) {
      c.note = fmt::format(
          "{} has no T_mbit: its table has no figures to compare.", name);
      return c;
    }
  }
  c.difference = RoundToHundredths(x.T - y.T);
  for (const auto& [side, name] : {std::pair{&x, words.x}, {&y, words.y}}) {
    if (!std::isfinite(side->se)) {
      c.note = fmt::format(
          "{} has no T_se: its table has no standard error, so the "
          "difference has none.",
          name);
      return c;
    }
  }
  // Independent samples: the variances add.
  const double se = std::sqrt(x.se * x.se + y.se * y.se);
  c.se = RoundToHundredths(se);
  // For level 0.95 the quantile is that of 0.975, about 1.96; with se = 3 the half-width is about
  // 5.88.
  const double half = NormalQuantile((1 + level) / 2) * se;
  // The bounds come from the rounded difference and the unrounded half-width, each then rounded
  // again.
  c.low = RoundToHundredths(c.difference - half);
  c.high = RoundToHundredths(c.difference + half);
  if (!(se > 0)) {
    c.note =
        "Both standard errors are 0: the difference has no z and no p, "
        "nothing to test it against.";
    return c;
  }
  // The rounded difference over the unrounded se.
  c.z = c.difference / se;
  // For |z| = 1.96 this gives p of about 0.05.
  c.p = PortableErfc(std::fabs(c.z) / std::numbers::sqrt2);
  return c;
}

std::vector<Comparison> CompareAll(const std::vector<TransmissionWithError>& x,
                                   const std::vector<TransmissionWithError>& y,
                                   double level, const CompareWords& words) {
  // The level is checked only here, since Compare takes it as given.
  const std::string problem =
      LevelProblem(GivenNumber::FromDouble(level), words.level);
  if (!problem.empty()) throw std::invalid_argument(problem);
  const std::size_t rows = std::max(x.size(), y.size());
  // A side of no rows is refused against one of some: a selection that
  // found no table is a mistake, not a comparison of nothing.
  if (x.size() != y.size() &&
      ((x.size() != 1 && y.size() != 1) || x.empty() || y.empty())) {
    // Reached for 2 rows against 5, or for 0 against 1. A pairing of 1 against 5 passes and gives
    // 5 comparisons, and 0 against 0 gives none.
    throw std::invalid_argument(fmt::format(
        "{} has {} rows and {} has {}: compare the same number of tables, "
        "or one table with many",
        words.x, x.size(), words.y, y.size()));
  }
  std::vector<Comparison> out;
  out.reserve(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    // A side of one row is read at index 0 for every row.
    out.push_back(Compare(x[x.size() == 1 ? 0 : r], y[y.size() == 1 ? 0 : r],
                          level, words));
  }
  return out;
}

}  // namespace quindle
