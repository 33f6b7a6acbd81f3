// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "calc/fitting.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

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

// The fitted values are all that one iteration passes to the next: when they
// repeat an earlier iteration's bit for bit, every iteration from there on
// repeats the ones in between, convergence values included.
using FittedValues = std::array<double, kCellCount>;

FittedValues Fitted(const CellTable& t) {
  FittedValues values;
  for (int k = 0; k < kCellCount; ++k) values[k] = t[k].fitted;
  return values;
}

void SetFitted(CellTable& t, const FittedValues& values) {
  for (int k = 0; k < kCellCount; ++k) t[k].fitted = values[k];
}

std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Bit for bit, so that -0 and +0 differ, as the next iteration may tell
// them apart. Compared as integers: a byte-wise comparison is slow in the
// browser's build.
bool SameBits(const CellTable& t, const FittedValues& values) {
  for (int k = 0; k < kCellCount; ++k) {
    if (Bits(t[k].fitted) != Bits(values[k])) return false;
  }
  return true;
}

void Iterate(CellTable& t) {
  FitStep(t, kSumOverI);
  FitStep(t, kSumOverU);
  FitStep(t, kSumOverG);
}

// The fitted values of iterations 0, c, 2c, 3c, ... up to the latest, at most
// kCheckpoints of them: when the store is full every other one is dropped and
// c doubles. Any earlier iteration is then at most c - 1 iterations away from
// a checkpoint, and c stays below 2 / kCheckpoints of the iterations done.
class Checkpoints {
 public:
  explicit Checkpoints(const CellTable& start) : table_(start) {
    saved_.push_back(Fitted(start));
  }

  // Called after every iteration with the iteration's number.
  void Keep(std::int64_t iteration, const CellTable& t) {
    if (iteration != Count() * interval_) return;
    saved_.push_back(Fitted(t));
    if (saved_.size() < kCheckpoints) return;
    for (std::size_t i = 1; i < kCheckpoints / 2; ++i) saved_[i] = saved_[2 * i];
    saved_.resize(kCheckpoints / 2);
    interval_ *= 2;
  }

  std::int64_t interval() const { return interval_; }

  // The table as it stood after `iteration`, no later than the latest kept.
  CellTable At(std::int64_t iteration) const {
    CellTable t = table_;
    SetFitted(t, saved_[static_cast<std::size_t>(iteration / interval_)]);
    for (std::int64_t i = iteration % interval_; i > 0; --i) Iterate(t);
    return t;
  }

 private:
  static constexpr std::size_t kCheckpoints = 2048;
  std::int64_t Count() const { return static_cast<std::int64_t>(saved_.size()); }

  CellTable table_;  // the observed values, the fitted ones set from a copy
  std::vector<FittedValues> saved_;
  std::int64_t interval_ = 1;
};

// How many iterations pass before the fitted values enter a cycle of
// `period` iterations, given that the values of iteration `inCycle` are in it
// and `inCycle` + `period` iterations have been kept. An iteration is in the
// cycle when the one `period` later repeats it; so the checkpoints are
// searched by halves for the last one outside, and the few iterations from
// there replayed, with a second table `period` ahead, until the two agree.
std::int64_t IterationsBeforeCycle(const Checkpoints& kept, std::int64_t period,
                                   std::int64_t inCycle) {
  const std::int64_t c = kept.interval();
  auto inTheCycle = [&](std::int64_t iteration) {
    return SameBits(kept.At(iteration), Fitted(kept.At(iteration + period)));
  };
  if (inTheCycle(0)) return 0;
  // Iteration `outside` is before the cycle, iteration `inside` in it.
  std::int64_t outside = 0, inside = inCycle;
  for (;;) {
    const std::int64_t between = (outside / c + (inside - outside) / c / 2) * c;
    if (between <= outside || between >= inside) {
      // No checkpoint between the two except perhaps the next after
      // `outside`.
      if (outside + c < inside && !inTheCycle(outside + c)) outside += c;
      break;
    }
    (inTheCycle(between) ? inside : outside) = between;
  }
  CellTable behind = kept.At(outside), ahead = kept.At(outside + period);
  std::int64_t before = outside;
  while (!SameBits(behind, Fitted(ahead))) {
    Iterate(behind);
    Iterate(ahead);
    ++before;
  }
  return before;
}

std::string Repeating(std::int64_t period, std::int64_t from,
                      double convergence) {
  return "The fitting repeats the same values every " + std::to_string(period) +
         (period == 1 ? " iteration" : " iterations") + " from iteration " +
         std::to_string(from) +
         " on, so its convergence value can never fall to one millionth; the "
         "last one was " +
         ShortestText(convergence) + ". Negative counts can do this.";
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
  // Brent's cycle detection: a copy of the fitted values is kept at
  // iterations 1, 2, 4, 8, ..., and each iteration is compared with the
  // latest copy. A cycle of any length and start is found within about
  // twice its start plus its length, at the cost of one comparison.
  Checkpoints kept(table);
  FittedValues saved = Fitted(table);
  std::int64_t savedAt = 0;
  std::int64_t nextSave = 1;
  for (std::int64_t iteration = 1;; ++iteration) {
    Iterate(table);
    const double convergence = ChangeOfLastStep(table);
    if (!std::isfinite(convergence)) throw RunFailure(kNotFinite);
    sink.ReportConvergence(convergence);
    if (!(convergence > kConvergenceThreshold)) return convergence;
    kept.Keep(iteration, table);

    if (SameBits(table, saved)) {
      const std::int64_t period = iteration - savedAt;
      throw RunFailure(Repeating(
          period, IterationsBeforeCycle(kept, period, savedAt) + 1,
          convergence));
    }
    if (iteration == nextSave) {
      saved = Fitted(table);
      savedAt = iteration;
      nextSave *= 2;
    }
    if (iteration == kMaxFittingIterations)
      throw RunFailure(Unsettled(convergence));
  }
}

}  // namespace quindle
