// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "figures/bootstrap.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include "calc/units.h"
#include "figures/margins.h"
#include "figures/portable_math.h"
#include "run/team.h"

namespace quindle {
namespace {

std::uint64_t SplitMix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
  return z ^ (z >> 31);
}

std::uint64_t RotateLeft(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

// log(k!) - [(k + 1/2) log(k + 1) - (k + 1) + log(2 pi) / 2]: the error of
// Stirling's formula, from a table below 10 and from its series above.
double StirlingCorrection(double k) {
  static constexpr double kSmall[] = {
      0.08106146679532726, 0.04134069595540929, 0.02767792568499834,
      0.02079067210376509, 0.01664469118982119, 0.01387612882307075,
      0.01189670994589177, 0.01041126526197209, 0.009255462182712733,
      0.008330563433362871};
  if (k < 10) return kSmall[static_cast<int>(k)];
  const double k1 = k + 1, k2 = k1 * k1;
  return (1.0 / 12 - (1.0 / 360 - 1.0 / 1260 / k2) / k2) / k1;
}

// Binomial draws of one chance and any number of trials. The constants of
// the rejection method depend on the trials too; they are kept for the
// trials met lately, as a replicate's nodes hold much the same numbers of
// units time after time: `kept` of them, a power of two, as many as the
// trials of a node spread over.
class BinomialSource {
 public:
  explicit BinomialSource(double p, std::size_t kept = 64)
      : certain_(!(p < 1)),
        flip_(p > 0.5),
        p_(flip_ ? 1 - p : p),
        q_(1 - p_),
        r_(p_ / q_),
        logq_(PortableLog1p(-p_)),
        kept_(kept) {}

  std::int64_t Draw(std::int64_t n, RandomStream& stream) {
    if (certain_) return n;
    std::int64_t k = 0;
    if (n > 0 && p_ > 0) {
      k = static_cast<double>(n) * p_ < 10 ? ByInversion(n, stream)
                                           : ByRejection(SetupFor(n), stream);
    }
    return flip_ ? n - k : k;
  }

 private:
  struct Rejection {
    std::int64_t trials = -1;
    double n, m, nr, npq, b, a, c, alpha, vr, urvr, twoA, perVr;
    double h;  // the last test's part that k leaves alone; NaN until needed
  };

  // Inversion from 0, for n p < 10: a few steps on average.
  std::int64_t ByInversion(std::int64_t n, RandomStream& stream) const {
    const double a = static_cast<double>(n + 1) * r_;
    const double first = PortableExp(static_cast<double>(n) * logq_);
    for (;;) {
      double u = stream.Uniform(), f = first;
      std::int64_t x = 0;
      while (u > f && x <= n) {
        u -= f;
        ++x;
        f *= a / static_cast<double>(x) - r_;
      }
      if (x <= n) return x;  // otherwise rounding ran past n: draw again
    }
  }

  Rejection& SetupFor(std::int64_t trials) {
    Rejection& s = kept_[static_cast<std::size_t>(trials) & (kept_.size() - 1)];
    if (s.trials == trials) return s;
    s.trials = trials;
    s.n = static_cast<double>(trials);
    s.m = std::floor((s.n + 1) * p_);
    s.nr = (s.n + 1) * r_;
    s.npq = s.n * p_ * q_;
    const double spq = std::sqrt(s.npq);
    s.b = 1.15 + 2.53 * spq;
    s.a = -0.0873 + 0.0248 * s.b + 0.01 * p_;
    s.c = s.n * p_ + 0.5;
    s.alpha = (2.83 + 5.1 / s.b) * spq;
    s.vr = 0.92 - 4.2 / s.b;
    s.urvr = 0.86 * s.vr;
    s.twoA = 2 * s.a;
    s.perVr = 1 / s.vr;
    s.h = NAN;
    return s;
  }

  // Hormann's transformed rejection with decomposition (BTRD), for
  // n p >= 10.
  std::int64_t ByRejection(Rejection& s, RandomStream& stream) const {
    const double n = s.n, m = s.m, r = r_, nr = s.nr, npq = s.npq, a = s.a,
                 b = s.b, c = s.c, vr = s.vr;
    for (;;) {
      double v = stream.Uniform(), u;
      if (v <= s.urvr) {
        u = v * s.perVr - 0.43;
        return static_cast<std::int64_t>(
            std::floor((s.twoA / (0.5 - std::fabs(u)) + b) * u + c));
      }
      if (v >= vr) {
        u = stream.Uniform() - 0.5;
      } else {
        u = v * s.perVr - 0.93;
        u = (u < 0 ? -0.5 : 0.5) - u;
        v = stream.Uniform() * vr;
      }
      const double us = 0.5 - std::fabs(u);
      const double k = std::floor((s.twoA / us + b) * u + c);
      if (k < 0 || k > n) continue;
      v = v * s.alpha / (a / (us * us) + b);
      const double km = std::fabs(k - m);
      if (km <= 15) {
        // The ratio of the probabilities of k and m, step by step.
        double f = 1;
        if (m < k) {
          for (double i = m + 1; i <= k; ++i) f *= nr / i - r;
        } else {
          for (double i = k + 1; i <= m; ++i) v *= nr / i - r;
        }
        if (v <= f) return static_cast<std::int64_t>(k);
        continue;
      }
      v = PortableLog(v);
      const double rho =
          (km / npq) * (((km / 3 + 0.625) * km + 1.0 / 6) / npq + 0.5);
      const double t = -km * km / (2 * npq);
      if (v < t - rho) return static_cast<std::int64_t>(k);
      if (v > t + rho) continue;
      const double nm = n - m + 1;
      if (std::isnan(s.h)) {
        s.h = (m + 0.5) * PortableLog((m + 1) / (r * nm)) +
              StirlingCorrection(m) + StirlingCorrection(n - m);
      }
      const double h = s.h;
      const double nk = n - k + 1;
      if (v <= h + (n + 1) * PortableLog(nm / nk) +
                   (k + 0.5) * PortableLog(nk * r / (k + 1)) -
                   StirlingCorrection(k) - StirlingCorrection(n - k)) {
        return static_cast<std::int64_t>(k);
      }
    }
  }

  bool certain_, flip_;
  double p_, q_, r_, logq_;  // p_ the smaller of the chance and its complement
  std::vector<Rejection> kept_;
};

// A multinomial draw as seven binomials down a tree of halves: g, then u
// within each g, then i within each u and g. Each split's chance is the
// observed share of its upper half within the node.
struct Split {
  int lo, mid, hi;  // cells [lo, mid) and [mid, hi)
};
constexpr Split kSplits[] = {{0, 4, 8}, {0, 2, 4}, {4, 6, 8}, {0, 1, 2},
                             {2, 3, 4}, {4, 5, 6}, {6, 7, 8}};

double Sum(const CellCounts& n, int lo, int hi) {
  double sum = 0;
  for (int k = lo; k < hi; ++k) sum = sum + n[k];
  return sum;
}

// The replicates' figures of the table `n` with one unit left out of each
// cell, in bits.
struct Figures {
  double T, I;
};
Figures FiguresOf(const CellCounts& n) {
  const double T = TransmissionBits(n);
  return {T, DivergenceBits(n, FitTwoWayMarginsExactly(n))};
}

// The figure's intervals from its replicates; `leftOut` its jackknife.
FigureIntervals IntervalsOf(std::vector<double>& replicates, double estimate,
                            const CellCounts& n,
                            const std::array<double, kCellCount>& leftOut,
                            double level) {
  FigureIntervals out;
  const double z0 = BiasCorrection(replicates, estimate);
  const Interval q = BcaQuantiles(z0, Acceleration(n, leftOut), level);
  const double tail = (1 - level) / 2;
  const Interval percentile = QuantileInterval(replicates, tail, 1 - tail);
  out.percentile = {ToRoundedMillibits(percentile.lo),
                    ToRoundedMillibits(percentile.hi)};
  if (!std::isnan(q.lo)) {
    const Interval bca = QuantileInterval(replicates, q.lo, q.hi);
    out.bca = {ToRoundedMillibits(bca.lo), ToRoundedMillibits(bca.hi)};
  }
  return out;
}

constexpr double kMaxBootstrapTotal = 0x1p50;

// The replicates whose counts are drawn before their figures are offered to
// the team, and how many of them a piece computes: a piece takes about a
// millisecond, so a stop is met soon and handing pieces out costs nothing
// measurable.
constexpr std::size_t kReplicatesPerBlock = 16384;
constexpr std::size_t kReplicatesPerPiece = 2048;

}  // namespace

RandomStream RandomStream::ForTable(std::uint64_t seed, std::uint64_t row) {
  std::uint64_t state = seed;
  state = SplitMix64(state) + row;
  RandomStream stream;
  for (auto& word : stream.s_) word = SplitMix64(state);
  return stream;
}

std::uint64_t RandomStream::Next() {
  const std::uint64_t result = RotateLeft(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = RotateLeft(s_[3], 45);
  return result;
}

double BootstrapWorkspace::XLogX(double c) {
  const auto index = static_cast<std::size_t>(c);
  if (index >= xlogx_.size()) return quindle::XLogX(c);
  // The threads of one bootstrap share the values: whichever computes one
  // first keeps it, and every thread computes the same bits.
  double* kept = &xlogx_[index];
  double value;
  __atomic_load(kept, &value, __ATOMIC_RELAXED);
  if (std::isnan(value)) {
    value = quindle::XLogX(c);
    __atomic_store(kept, &value, __ATOMIC_RELAXED);
  }
  return value;
}

void BootstrapWorkspace::Prepare(double total) {
  // 4 million values (32 MB) at most.
  constexpr double kKept = 1 << 22;
  const auto size = static_cast<std::size_t>(std::min(total, kKept)) + 1;
  if (size > xlogx_.size()) xlogx_.resize(size, NAN);
}

std::int64_t Binomial(std::int64_t n, double p, RandomStream& stream) {
  return BinomialSource(p).Draw(n, stream);
}

void DrawReplicates(const CellCounts& n, int replicates, RandomStream& stream,
                    BootstrapWorkspace& workspace) {
  const double total = Total(n);
  // A node's trials spread over a few times the square root of the total.
  const std::size_t kept = std::bit_ceil(
      static_cast<std::size_t>(std::clamp(4 * std::sqrt(total), 64.0, 4096.0)));
  std::vector<BinomialSource> split;
  for (const auto [lo, mid, hi] : kSplits) {
    const double all = Sum(n, lo, hi);
    split.emplace_back(all > 0 ? Sum(n, mid, hi) / all : 0, kept);
  }
  // Each replicate's fit starts from the table's own.
  const double start = FitTwoWayMarginsExactly(n)[kOther] - n[kOther];
  workspace.Prepare(total);
  workspace.T.resize(static_cast<std::size_t>(replicates));
  workspace.I.resize(static_cast<std::size_t>(replicates));
  workspace.R.resize(static_cast<std::size_t>(replicates));

  // One replicate's counts, the next draws of the table's one stream: a
  // draw takes as many numbers of the stream as it needs, so the counts are
  // drawn in order, on this thread.
  const auto draw = [&] {
    std::array<std::int64_t, kCellCount + 1> node{};  // units in [lo, hi)
    node[0] = static_cast<std::int64_t>(total);
    // Each split divides the units of [lo, hi), kept at node[lo], into its
    // two halves; the lower half stays at node[lo], the upper goes to
    // node[mid].
    for (std::size_t s = 0; s < std::size(kSplits); ++s) {
      const auto [lo, mid, hi] = kSplits[s];
      const std::int64_t upper = split[s].Draw(node[lo], stream);
      node[mid] = upper;
      node[lo] -= upper;
    }
    CellCounts c{};
    for (int k = 0; k < kCellCount; ++k) c[k] = static_cast<double>(node[k]);
    return c;
  };
  // Their figures, the fitting, most of the work, in pieces that any
  // thread of this thread's team computes while the next block is drawn.
  const auto xlogx = [&](double c) { return workspace.XLogX(c); };
  const auto figures = [&](const std::vector<CellCounts>& block,
                           std::size_t first, std::size_t piece) {
    const std::size_t end =
        std::min(block.size(), (piece + 1) * kReplicatesPerPiece);
    for (std::size_t b = piece * kReplicatesPerPiece; b < end; ++b) {
      const CellCounts& c = block[b];
      const double T = TransmissionBitsWith(c, xlogx);
      const double I = DivergenceBits(c, FitTwoWayMarginsExactly(c, start));
      workspace.T[first + b] = T;
      workspace.I[first + b] = I;
      workspace.R[first + b] = T + I;
    }
  };
  const auto count = static_cast<std::size_t>(std::max(replicates, 0));
  std::optional<Team::Pieces> pending;
  for (std::size_t first = 0, k = 0; first < count;
       first += kReplicatesPerBlock, k ^= 1) {
    StopIfAsked();
    std::vector<CellCounts>& block = workspace.drawn_[k];
    block.resize(std::min(kReplicatesPerBlock, count - first));
    for (CellCounts& c : block) c = draw();
    // The block drawn before this one is finished before its room is drawn
    // into again.
    if (pending) pending->Finish();
    pending.emplace(
        (block.size() + kReplicatesPerPiece - 1) / kReplicatesPerPiece,
        [&figures, &block, first](std::size_t piece) {
          figures(block, first, piece);
        });
  }
  if (pending) pending->Finish();
}

double BiasCorrection(const std::vector<double>& replicates, double estimate) {
  // Tables that differ can have the same figure, which rounding then puts
  // a few units in the last place apart: such replicates are ties.
  constexpr double kTie = 1e-12;
  double below = 0;
  for (const double r : replicates) {
    below += r < estimate - kTie ? 1.0 : r <= estimate + kTie ? 0.5 : 0.0;
  }
  return NormalQuantile(below / static_cast<double>(replicates.size()));
}

double Acceleration(const CellCounts& n,
                    const std::array<double, kCellCount>& leftOut) {
  double units = 0, mean = 0;
  for (int k = 0; k < kCellCount; ++k) {
    if (!(n[k] > 0)) continue;
    units = units + n[k];
    mean = mean + n[k] * leftOut[k];
  }
  if (!(units > 0)) return 0;
  mean = mean / units;
  double squares = 0, cubes = 0;
  for (int k = 0; k < kCellCount; ++k) {
    if (!(n[k] > 0)) continue;
    const double d = mean - leftOut[k];
    squares = squares + n[k] * (d * d);
    cubes = cubes + n[k] * (d * d * d);
  }
  if (!(squares > 0)) return 0;
  return cubes / (6 * (squares * std::sqrt(squares)));
}

Interval QuantileInterval(std::vector<double>& x, double lo, double hi) {
  const auto quantile = [&x](std::size_t from, double q, std::size_t& at) {
    const double h = q * static_cast<double>(x.size() - 1);
    const auto j = std::min(static_cast<std::size_t>(h), x.size() - 1);
    const auto first = x.begin() + static_cast<std::ptrdiff_t>(from);
    const auto nth = x.begin() + static_cast<std::ptrdiff_t>(j);
    std::nth_element(first, nth, x.end());
    at = j;
    const double low = *nth;
    if (j + 1 >= x.size()) return low;
    const double high = *std::min_element(nth + 1, x.end());
    return low + (h - static_cast<double>(j)) * (high - low);
  };
  // Everything after the lower quantile's order statistic is at least it,
  // so the upper one is looked for there; when the upper quantile comes
  // first (never for lo <= hi) the search starts again from the beginning.
  std::size_t at = 0;
  const double low = quantile(0, lo, at);
  const double high = quantile(hi >= lo ? at : 0, hi, at);
  return {low, high};
}

Interval BcaQuantiles(double z0, double acceleration, double level) {
  if (!std::isfinite(z0)) return {};
  const auto adjusted = [&](double tail) {
    const double z = z0 + NormalQuantile(tail);
    const double denominator = 1 - acceleration * z;
    if (!(denominator > 0)) return static_cast<double>(NAN);
    return NormalCdf(z0 + z / denominator);
  };
  const double tail = (1 - level) / 2;
  const Interval q = {adjusted(tail), adjusted(1 - tail)};
  if (std::isnan(q.lo) || std::isnan(q.hi)) return {};
  return q;
}

BootstrapIntervals Bootstrap(const RelationCounts& counts, std::uint64_t row,
                             const BootstrapSettings& settings,
                             BootstrapWorkspace& workspace,
                             const CellNames& names) {
  if (settings.replicates < 1 || !(settings.level > 0 && settings.level < 1)) {
    throw std::invalid_argument(
        "a bootstrap needs at least one replicate and a level between 0 and "
        "1");
  }
  const CellCounts n = CountsOf(counts);
  for (int k = 0; k < kCellCount; ++k) {
    if (n[k] < 0 || n[k] != std::floor(n[k])) {
      throw RunFailure(std::string(names[k]) +
                           " is not a whole number of units: the bootstrap "
                           "resamples whole units (papers), so its counts "
                           "must be whole and not negative.",
                       static_cast<Cell>(k));
    }
  }
  const double total = Total(n);
  if (!(total > 0) || total > kMaxBootstrapTotal) {
    throw RunFailure(total > 0
                         ? "The counts add up to more than 2^50 units, "
                           "beyond what the bootstrap resamples."
                         : "The counts add up to 0: there are no units to "
                           "resample.");
  }
  const Figures estimate = FiguresOf(n);
  RandomStream stream = RandomStream::ForTable(settings.seed, row);
  DrawReplicates(n, settings.replicates, stream, workspace);

  std::array<double, kCellCount> T{}, I{}, R{};
  if (total > 1) {
    for (int k = 0; k < kCellCount; ++k) {
      if (!(n[k] > 0)) continue;
      CellCounts less = n;
      less[k] = less[k] - 1;
      const Figures f = FiguresOf(less);
      T[k] = f.T;
      I[k] = f.I;
      R[k] = f.T + f.I;
    }
  }
  // Each figure's intervals pass over every replicate a few times: a
  // second or more for ten million, so a stop is looked for between them.
  BootstrapIntervals out;
  StopIfAsked();
  out.T = IntervalsOf(workspace.T, estimate.T, n, T, settings.level);
  StopIfAsked();
  out.I = IntervalsOf(workspace.I, estimate.I, n, I, settings.level);
  StopIfAsked();
  out.R =
      IntervalsOf(workspace.R, estimate.T + estimate.I, n, R, settings.level);
  return out;
}

}  // namespace quindle
