// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Bootstrap intervals for T(uig), I and R: the table's units (papers)
// resampled with replacement B times, which is one multinomial draw of the
// total from the observed shares each time, and the percentile and BCa
// intervals of the replicates' figures. Reproducible: a table's draws come
// from its own stream, fixed by the seed and the table's row, so the
// intervals are the same on every build, with any number of threads and in
// every front-end.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "figures/uncertainty.h"

namespace quindle {

// xoshiro256** (Blackman and Vigna), its state seeded from SplitMix64.
class RandomStream {
 public:
  // The stream of the table in row `row` (the first table is row 1) under
  // `seed`: SplitMix64 started at `seed` gives one number, the key;
  // SplitMix64 started at key + row gives the four words of the state.
  static RandomStream ForTable(std::uint64_t seed, std::uint64_t row);

  std::uint64_t Next();
  // Uniform on [0, 1): the top 53 bits of Next() times 2^-53.
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1p-53; }

 private:
  std::array<std::uint64_t, 4> s_{};
};

struct BootstrapSettings {
  int replicates = 2000;  // B
  double level = 0.95;    // of each interval, between 0 and 1
  std::uint64_t seed = 1;
};

// Millibits, rounded to two decimals; NaN where the interval cannot be
// formed.
struct Interval {
  double lo = NAN, hi = NAN;
};

struct FigureIntervals {
  // Bias-corrected and accelerated. Not formed when every replicate lies on
  // one side of the figure (no bias correction can be read from them).
  Interval bca;
  Interval percentile;
};

struct BootstrapIntervals {
  FigureIntervals T, I, R;
};

// What one thread keeps from table to table: c ln c of the whole numbers
// met so far (a replicate's margins are whole numbers, and most recur), and
// room for the replicates. Neither changes any figure.
class BootstrapWorkspace {
 public:
  // c ln c for a whole number c >= 0. Safe on the threads that help one
  // bootstrap.
  double XLogX(double c);
  // Makes the numbers up to `total` ready to be kept, as far as a bound
  // allows; larger ones are computed each time. Not while others compute.
  void Prepare(double total);

  std::vector<double> T, I, R;  // the replicates' figures, in bits

 private:
  friend void DrawReplicates(const CellCounts&, int, RandomStream&,
                             BootstrapWorkspace&);
  std::vector<double> xlogx_;  // NaN: not yet computed
  // Replicates' counts, drawn and waiting for their figures: one block
  // computed while the next is drawn.
  std::array<std::vector<CellCounts>, 2> drawn_;
};

// The intervals of the table of `counts` in row `row`. Throws RunFailure
// when a count is negative or not a whole number, or the total is 0 or
// beyond 2^50: the bootstrap resamples whole units. A refusal names the
// count by `names`. Throws std::invalid_argument for settings with no
// replicate or a level outside (0, 1), which callers check first.
BootstrapIntervals Bootstrap(const RelationCounts& counts, std::uint64_t row,
                             const BootstrapSettings& settings,
                             BootstrapWorkspace& workspace,
                             const CellNames& names = kCellNames);

// The parts of the bootstrap, for tests.

// Draws `settings.replicates` multinomial resamples of the whole counts `n`
// from `stream` into workspace.T, .I and .R, in bits. On a thread of a team
// (run/team.h), the replicates' figures are computed by as many of its
// threads as are free, the same bits as on one; a stopped team stops it
// with Stopped.
void DrawReplicates(const CellCounts& n, int replicates, RandomStream& stream,
                    BootstrapWorkspace& workspace);

// One binomial draw of n trials with chance p, exact: by inversion for a
// mean below 10, by transformed rejection (Hormann's BTRD) above.
std::int64_t Binomial(std::int64_t n, double p, RandomStream& stream);

// z0 = NormalQuantile of the share of replicates below the estimate, ties
// (replicates within 1e-12 of it, in bits) counting half.
double BiasCorrection(const std::vector<double>& replicates, double estimate);

// The acceleration from the jackknife over the units, grouped by cell:
// leftOut[k] is the figure with one unit of cell k left out, n[k] how many
// units give that value. Cells with no unit are passed over.
double Acceleration(const CellCounts& n,
                    const std::array<double, kCellCount>& leftOut);

// The interval between quantiles `lo` and `hi` of the replicates, each
// interpolated linearly between neighbouring order statistics (R's type
// 7); reorders the replicates. In the replicates' own unit.
Interval QuantileInterval(std::vector<double>& replicates, double lo,
                          double hi);

// The BCa interval's quantiles for `level`, given z0 and the acceleration;
// NaN when they cannot be formed.
Interval BcaQuantiles(double z0, double acceleration, double level);

}  // namespace quindle
