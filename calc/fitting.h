// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Iterative proportional fitting of the table that keeps the observed table's
// three two-way margins (u x g, i x g, u x i) and nothing more.
#pragma once

#include <cstdint>

#include "calc/types.h"

namespace quindle {

// A fitting stops once the change made by the last step of an iteration sums
// to no more than this: the double nearest to one millionth.
inline constexpr double kConvergenceThreshold = 1e-6;

// Tables of non-negative counts settle within a few hundred thousand
// iterations; some tables with negative counts cycle for ever, and a few
// settle only after some two million. The bound sits well above both.
inline constexpr std::int64_t kMaxFittingIterations = 10'000'000;

// Fills the observed column of `table` from `p`, starts every fitted value at
// 1/8 and fits step by step (u x g, then i x g, then u x i) until an
// iteration's convergence value is at most kConvergenceThreshold. Reports the
// convergence value of every iteration to `sink` and returns the last one.
// Throws RunFailure, after the convergence values so far have been reported,
// when the fitted values repeat an earlier iteration's exactly (the fitting
// can then never settle), when kMaxFittingIterations iterations have not
// settled, or, before reporting it, when a convergence value is not finite.
double FitTwoWayMargins(const CellProbabilities& p, CellTable& table,
                        ResultSink& sink);

}  // namespace quindle
