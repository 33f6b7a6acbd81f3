// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "calc/fitting.h"

#include <cmath>
#include <string>

#include "calc/number_text.h"

namespace quindle {
namespace {

struct Pair {
  int a, b;
};

// The pairs of each step, in update order. The cells of a pair differ only in
// the variable that step sums over, so updating the four pairs makes that
// step's margin equal the observed one.
constexpr Pair kSumOverI[] = {{kOther, kI}, {kU, kUI}, {kG, kIG}, {kUG, kUIG}};
constexpr Pair kSumOverU[] = {{kOther, kU}, {kI, kUI}, {kG, kUG}, {kIG, kUIG}};
constexpr Pair kSumOverG[] = {{kOther, kG}, {kI, kIG}, {kU, kUG}, {kUI, kUIG}};

// Scales each pair to its observed sum, keeping the ratio the pair had before
// the step. Updates read only `before`, so they cannot see one another. A pair
// whose values sum to zero or less is left alone: that is how an empty margin
// cell, or a negative one, is met without a division by zero.
void FitStep(CellTable& t, const Pair (&pairs)[4]) {
  for (auto& cell : t) cell.before = cell.fitted;
  for (const auto [a, b] : pairs) {
    if (!(t[a].before + t[b].before > 0)) continue;
    const double s = t[a].observed + t[b].observed;
    t[a].fitted = (s * t[a].before) / (t[a].before + t[b].before);
    t[b].fitted = (s * t[b].before) / (t[a].before + t[b].before);
  }
}

// The change made by the latest step, summed over the cells in order.
double ChangeOfLastStep(const CellTable& t) {
  double sum = 0;
  for (const auto& cell : t) sum = sum + std::fabs(cell.fitted - cell.before);
  return sum;
}

std::string Unsettled(double convergence) {
  return "The fitting did not settle after 10,000,000 iterations; the last "
         "convergence value was " +
         ShortestText(convergence) +
         ". Negative counts can keep it from settling.";
}

}  // namespace

double FitTwoWayMargins(const CellProbabilities& p, CellTable& table,
                        ResultSink& sink) {
  for (int k = 0; k < kCellCount; ++k) {
    table[k].observed = p[k];
    table[k].fitted = 0.125;
  }
  double convergence = 0;
  for (std::int64_t iteration = 1;; ++iteration) {
    FitStep(table, kSumOverI);
    FitStep(table, kSumOverU);
    FitStep(table, kSumOverG);
    convergence = ChangeOfLastStep(table);
    sink.ReportConvergence(convergence);
    if (!(convergence > kConvergenceThreshold)) return convergence;
    if (iteration == kMaxFittingIterations)
      throw RunFailure(Unsettled(convergence));
  }
}

}  // namespace quindle
