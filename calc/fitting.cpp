// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "calc/fitting.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "calc/number_text.h"
#include "calc/text.h"

namespace quindle {
namespace {

using Pairs = std::array<CellPair, 4>;

// The pairs of each step, in update order. The cells of a pair differ only in
// the variable that step sums over, so updating the four pairs makes that
// step's margin equal the observed one.
constexpr Pairs kSumOverI = PairsOver(kI);
constexpr Pairs kSumOverU = PairsOver(kU);
constexpr Pairs kSumOverG = PairsOver(kG);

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

// The few operations of a step, as the processor does them.
struct Hardware {
  static double Add(double x, double y) { return x + y; }
  static double Mul(double x, double y) { return x * y; }
  static double Div(double x, double y) { return x / y; }
};

// The same operations, with the same results bit for bit, for operands of
// which one is subnormal. Most processors take a hundred cycles or more for
// an operation that reads or makes a subnormal value, against one or a few
// otherwise; a fitting that holds one for millions of iterations would
// spend nearly all its time there. A subnormal value is a whole number of
// units of 2^-1074, and that number is an ordinary double; where the result
// is subnormal too, it is the exact result's number of units rounded to the
// nearest whole number (ties to even), which ordinary arithmetic can find
// unless the result lies too near a tie, when the processor does it.
struct AvoidingSubnormals {
  static constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  static constexpr std::uint64_t kExponent = std::uint64_t{0x7ff} << 52;

  static bool Subnormal(std::uint64_t bits) {
    return (bits & kExponent) == 0 && (bits & ~kSign) != 0;
  }
  // Normal and neither so small nor so large that a subnormal's units
  // multiplied or divided by it could leave the normal range.
  static bool Moderate(double x) {
    const double m = std::fabs(x);
    return m >= 0x1p-900 && m <= 0x1p900;
  }
  static double Units(std::uint64_t bits) {
    const double units = static_cast<double>(bits & ~kSign);
    return (bits & kSign) ? -units : units;
  }
  static double FromBits(std::uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
  }
  // The result whose number of units `w` is, within 2^-13, when that
  // number is below 2^40; false when it is not, or lies too near a tie.
  static bool Rounded(double w, double& result) {
    const double m = std::fabs(w);
    if (!(m < 0x1p40)) return false;
    const double whole = (m + 0x1p52) - 0x1p52;  // ties to even
    if (std::fabs(m - whole) > 0.5 - 0x1p-12) return false;
    result = FromBits((std::signbit(w) ? kSign : 0) |
                      static_cast<std::uint64_t>(whole));
    return true;
  }

  // Two subnormal values, or zeros, add exactly as whole numbers of units;
  // a sum of 2^52 units or more is written the same way. A zero sum is left
  // to the processor for its sign, and costs nothing there.
  static double Add(double x, double y) {
    const std::uint64_t bx = Bits(x), by = Bits(y);
    if ((bx & kExponent) != 0 || (by & kExponent) != 0) return x + y;
    auto units = [](std::uint64_t b) {
      const auto u = static_cast<std::int64_t>(b & ~kSign);
      return (b & kSign) ? -u : u;
    };
    const std::int64_t sum = units(bx) + units(by);
    if (sum == 0) return x + y;
    return FromBits(sum < 0 ? kSign | static_cast<std::uint64_t>(-sum)
                            : static_cast<std::uint64_t>(sum));
  }
  static double Mul(double x, double y) {
    const std::uint64_t bx = Bits(x), by = Bits(y);
    if (Subnormal(bx) && Subnormal(by)) {
      return FromBits((bx ^ by) & kSign);  // below half a unit
    }
    double result;
    if (Subnormal(bx) && Moderate(y) && Rounded(Units(bx) * y, result))
      return result;
    if (Subnormal(by) && Moderate(x) && Rounded(x * Units(by), result))
      return result;
    return x * y;
  }
  static double Div(double x, double y) {
    const std::uint64_t bx = Bits(x), by = Bits(y);
    // Both in units: one rounding of the same quotient, in the normal range.
    if (Subnormal(bx) && Subnormal(by)) return Units(bx) / Units(by);
    double result;
    if (Subnormal(bx) && Moderate(y) && Rounded(Units(bx) / y, result))
      return result;
    return x / y;
  }
};

// Scales the pair to its observed sum, keeping the ratio it had before the
// step. A pair whose values sum to zero or less is left alone: that is how
// an empty margin cell, or a negative one, is met without a division by
// zero.
template <typename Arithmetic>
void FitPair(CellValues& x, CellValues& y) {
  const double sum = Arithmetic::Add(x.before, y.before);
  if (!(sum > 0)) return;
  const double s = x.observed + y.observed;
  x.fitted = Arithmetic::Div(Arithmetic::Mul(s, x.before), sum);
  y.fitted = Arithmetic::Div(Arithmetic::Mul(s, y.before), sum);
}

// Clang leaves a step out of line in the WebAssembly build, and every
// step's values then go through memory on the iteration's critical chain, a
// third of the page's time for a table that takes many iterations. GCC
// inlines it natively by itself, and the native build is left as it is.
#ifdef __EMSCRIPTEN__
#define QUINDLE_STEP_INLINE [[gnu::always_inline]]
#else
#define QUINDLE_STEP_INLINE
#endif

// One iteration is three steps: u x g by summing over i, then i x g, then
// u x i. Each step fits each of its pairs (FitPair); updates read only
// `before`, so they cannot see one another.
//
// While a fitted value is subnormal, each pair of each step remembers the
// values it read and wrote at the latest iteration, and when it reads the
// same values bit for bit it writes what it wrote then, without computing. The
// values are the same either way; but tables that never settle often hold
// values that stay put for millions of iterations, some of them subnormal, and
// arithmetic on a subnormal value is many times slower than on any other.
class Fitting {
 public:
  // Returns the iteration's convergence value: the change made by its last
  // step, summed over the cells in order.
  double Iterate(CellTable& t) {
    // Remembering costs more than it saves until a value is subnormal.
    if (!remembering_) {
      PlainStep(t, kSumOverI);
      PlainStep(t, kSumOverU);
      PlainStep(t, kSumOverG);
      double sum = 0;
      for (const auto& cell : t)
        sum = sum + std::fabs(cell.fitted - cell.before);
      remembering_ = AnySubnormal(t);
      return sum;
    }
    remembering_ = AnySubnormal(t);
    Step(t, kSumOverI, memory_[0]);
    Step(t, kSumOverU, memory_[1]);
    Step(t, kSumOverG, memory_[2]);
    std::array<double, kCellCount> change;
    for (int i = 0; i < 4; ++i) {
      change[kSumOverG[i].without] = memory_[2][i].changeA;
      change[kSumOverG[i].with] = memory_[2][i].changeB;
    }
    double sum = 0;
    for (const double c : change) sum = AvoidingSubnormals::Add(sum, c);
    return sum;
  }

 private:
  struct Memory {
    bool known = false;
    std::uint64_t readA = 0, readB = 0;
    double wroteA = 0, wroteB = 0;
    double changeA = 0, changeB = 0;  // |wrote - read|
  };

  static bool AnySubnormal(const CellTable& t) {
    bool any = false;
    for (const auto& cell : t)
      any = any | AvoidingSubnormals::Subnormal(Bits(cell.fitted));
    return any;
  }

  QUINDLE_STEP_INLINE static void PlainStep(CellTable& t, const Pairs& pairs) {
    for (auto& cell : t) cell.before = cell.fitted;
    for (const auto [a, b] : pairs) FitPair<Hardware>(t[a], t[b]);
  }

  static void Step(CellTable& t, const Pairs& pairs,
                   std::array<Memory, 4>& memory) {
    for (auto& cell : t) cell.before = cell.fitted;
    for (int i = 0; i < 4; ++i) {
      const auto [a, b] = pairs[i];
      Memory& m = memory[i];
      const std::uint64_t readA = Bits(t[a].before), readB = Bits(t[b].before);
      if (m.known && readA == m.readA && readB == m.readB) {
        t[a].fitted = m.wroteA;
        t[b].fitted = m.wroteB;
        continue;
      }
      using Careful = AvoidingSubnormals;
      if (Careful::Subnormal(readA) || Careful::Subnormal(readB)) {
        FitPair<Careful>(t[a], t[b]);
      } else {
        FitPair<Hardware>(t[a], t[b]);
      }
      m = {true,
           readA,
           readB,
           t[a].fitted,
           t[b].fitted,
           std::fabs(Careful::Add(t[a].fitted, -t[a].before)),
           std::fabs(Careful::Add(t[b].fitted, -t[b].before))};
    }
  }

  std::array<std::array<Memory, 4>, 3> memory_;
  bool remembering_ = false;
};

// Iterates `t` from the fitted values it holds.
void Replay(CellTable& t, std::int64_t iterations) {
  Fitting fitting;
  for (; iterations > 0; --iterations) fitting.Iterate(t);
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
    for (std::size_t i = 1; i < kCheckpoints / 2; ++i)
      saved_[i] = saved_[2 * i];
    saved_.resize(kCheckpoints / 2);
    interval_ *= 2;
  }

  std::int64_t interval() const { return interval_; }

  // The table as it stood after `iteration`, no later than the latest kept.
  CellTable At(std::int64_t iteration) const {
    CellTable t = table_;
    SetFitted(t, saved_[static_cast<std::size_t>(iteration / interval_)]);
    Replay(t, iteration % interval_);
    return t;
  }

 private:
  static constexpr std::size_t kCheckpoints = 2048;
  std::int64_t Count() const {
    return static_cast<std::int64_t>(saved_.size());
  }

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
  Fitting behindFitting, aheadFitting;
  std::int64_t before = outside;
  while (!SameBits(behind, Fitted(ahead))) {
    behindFitting.Iterate(behind);
    aheadFitting.Iterate(ahead);
    ++before;
  }
  return before;
}

std::string Repeating(std::int64_t period, std::int64_t from,
                      double convergence) {
  return "The fitting repeats the same values every " +
         Plural(period, "iteration", "iterations") + " from iteration " +
         std::to_string(from) +
         " on, so its convergence value can never fall to one millionth; the "
         "last one was " +
         ResultText(convergence) + ". Negative counts can do this.";
}

std::string Unsettled(double convergence) {
  return "The fitting did not settle after 10,000,000 iterations; the last "
         "convergence value was " +
         ResultText(convergence) +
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
  Fitting fitting;
  for (std::int64_t iteration = 1;; ++iteration) {
    const double convergence = fitting.Iterate(table);
    if (!std::isfinite(convergence)) throw RunFailure(kNotFinite);
    sink.ReportConvergence(convergence);
    if (!(convergence > kConvergenceThreshold)) return convergence;
    kept.Keep(iteration, table);

    if (SameBits(table, saved)) {
      const std::int64_t period = iteration - savedAt;
      throw RunFailure(
          Repeating(period, IterationsBeforeCycle(kept, period, savedAt) + 1,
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
