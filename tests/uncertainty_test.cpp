// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "figures/uncertainty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "calc/calculation.h"
#include "calc/number_text.h"
#include "calc/units.h"
#include "figures/actor_uncertainty.h"
#include "figures/actors.h"
#include "figures/bootstrap.h"
#include "figures/portable_math.h"
#include "figures/uncertainty_columns.h"
#include "run/run.h"
#include "run/team.h"

namespace quindle {
namespace {

// Counts in the order the calculation reads them: U, I, G, UI, UG, IG, UIG,
// other.
RelationCounts Counts(const CountTexts& texts) { return ReadCounts(texts); }

// The "cats and dogs" table of log-linear analysis (animal x reward x
// dancing), whose no-three-way-interaction model has G2 = 20.305 on 1
// degree of freedom.
const CountTexts kCatsAndDogs = {"29", "28", "114", "20",
                                 "7",  "10", "14",  "48"};

TEST(Uncertainty, ReproducesThePublishedLikelihoodRatio) {
  // The figures of the run are rounded millibits.
  const RunOutcome run = RunTable(kCatsAndDogs);
  EXPECT_EQ(run[Figure::kT].value, -33.08);
  EXPECT_EQ(run[Figure::kI].value, 54.25);
  const Uncertainty u = ComputeUncertainty(Counts(kCatsAndDogs));
  EXPECT_NEAR(u.G2, 20.305, 0.0005);
  // With one degree of freedom the chi-square's upper tail is erfc(sqrt(x / 2)), and p must be
  // exactly that.
  EXPECT_DOUBLE_EQ(u.p, std::erfc(std::sqrt(u.G2 / 2)));
  EXPECT_NEAR(u.p, 6.6e-6, 0.1e-6);
}

TEST(Uncertainty, ChiSquareAndNormalTails) {
  // The chi-square's 95th percentile with 1 degree of freedom is 1.96^2.
  EXPECT_NEAR(ChiSquareOneUpperTail(3.841458820694124), 0.05, 1e-15);
  // All the mass lies above 0.
  EXPECT_EQ(ChiSquareOneUpperTail(0), 1);
  struct Row {
    double q, z;
  } rows[] = {{0.975, 1.959963984540054},    {0.5, 0},
              {0.02425, -1.972961051311885}, {0.001, -3.090232306167813},
              {1e-10, -6.361340902404056},   {0.9999, 3.719016485455709}};
  for (const Row& row : rows) {
    // The tolerance grows with the size of z: 4e-15 times 1 + |z|.
    EXPECT_NEAR(NormalQuantile(row.q), row.z, 4e-15 * (1 + std::fabs(row.z)))
        << row.q;
    // The rows run back through the normal CDF, so the quantile and the CDF are each other's
    // inverse.
    EXPECT_NEAR(NormalCdf(row.z), row.q, 1e-15) << row.q;
  }
}

// How far `got` lies from `exact` in units in the last place of the double
// nearest to it; below the normal doubles, in units of the smallest one.
double UnitsInTheLastPlace(double got, long double exact) {
  // The exact value is rounded to its nearest double; if that is infinite or zero, only an exact
  // match counts as 0 units and anything else as infinitely many.
  const double nearest = static_cast<double>(exact);
  if (std::isinf(nearest) || nearest == 0) {
    return got == nearest ? 0 : std::numeric_limits<double>::infinity();
  }
  const double a = std::fabs(nearest);
  // A unit is the gap from |nearest| to the next double above it; below the smallest normal double
  // it is the smallest subnormal. For nearest = 1 the unit is 2^-52, so an error of 2^-51 is 2
  // units.
  const double unit =
      a < std::numeric_limits<double>::min()
          ? std::numeric_limits<double>::denorm_min()
          : std::nextafter(a, std::numeric_limits<double>::infinity()) - a;
  // The difference is taken in long double against the unrounded exact value, so rounding exact to
  // a double adds no error of its own.
  return static_cast<double>(std::fabs(got - exact) / unit);
}

TEST(PortableMath, WithinAFewUnitsInTheLastPlace) {
  if (std::numeric_limits<long double>::digits < 64) {
    GTEST_SKIP() << "needs a long double wider than a double";
  }
  struct Worst {
    double ulps = 0, at = 0;
    void Take(double u, double x) {
      // Written as !(u <= ulps) so a NaN is also taken as the worst; it then fails the EXPECT_LE
      // below instead of being passed over.
      if (!(u <= ulps)) ulps = u, at = x;
    }
  } log, log1p, exp, erfc;
  // The logarithm over every binade, the subnormal ones too.
  for (int e = -1074; e <= 1023; ++e) {
    for (int j = 0; j < 64; ++j) {
      // Mantissas 1 + j/64 plus a tiny j * 2^-40 that fills low bits, at every exponent; at the
      // lowest exponents ldexp rounds them into subnormals.
      const double x = std::ldexp(1 + j / 64.0 + j * 0x1p-40, e);
      log.Take(UnitsInTheLastPlace(PortableLog(x), logl(x)), x);
    }
  }
  // ln(1 + x) near 0 on both sides, and towards -1 and far above.
  for (int e = -1074; e <= 60; ++e) {
    for (const double m : {1.0, 1.37, -1.37, -1.0}) {
      const double x = std::ldexp(m, e);
      // x = -1 and below are skipped, where ln(1 + x) is infinite or undefined.
      if (x <= -1) continue;
      log1p.Take(UnitsInTheLastPlace(PortableLog1p(x), log1pl(x)), x);
    }
  }
  // e^x from underflow to overflow.
  for (double x = -746; x <= 710; x += 0.0123456789) {
    exp.Take(UnitsInTheLastPlace(PortableExp(x), expl(x)), x);
  }
  // erfc from 2 down to the far tail of p = 1e-300 and below, and 0.
  for (double x = -7; x <= 28; x += 1.0 / 1024 + 0x1p-30) {
    erfc.Take(UnitsInTheLastPlace(PortableErfc(x), erfcl(x)), x);
  }
  EXPECT_LE(log.ulps, 1) << log.at;
  EXPECT_LE(log1p.ulps, 3) << log1p.at;
  EXPECT_LE(exp.ulps, 1) << exp.at;
  EXPECT_LE(erfc.ulps, 3.5) << erfc.at;

  EXPECT_EQ(PortableLog(1), 0);
  EXPECT_EQ(PortableExp(0), 1);
  EXPECT_EQ(PortableErfc(0), 1);
  EXPECT_EQ(PortableErfc(27.3), 0);
  EXPECT_EQ(PortableErfc(-30), 2);
  // Besides the exact values above, the limits: -infinity for log 0, NaN below zero, overflow to
  // infinity and underflow to 0.
  EXPECT_EQ(PortableLog(0), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(PortableLog(-1)));
  EXPECT_EQ(PortableExp(710), std::numeric_limits<double>::infinity());
  EXPECT_EQ(PortableExp(-746), 0);

  // p of the test of I down to 1e-300, then 0.
  const double G2 = 1373.3;
  EXPECT_GT(ChiSquareOneUpperTail(G2), 1e-300);
  EXPECT_LT(ChiSquareOneUpperTail(G2), 1e-299);
  EXPECT_NEAR(ChiSquareOneUpperTail(G2) / erfcl(std::sqrt(G2 / 2)), 1, 1e-14);
  EXPECT_EQ(ChiSquareOneUpperTail(1500), 0);
}

// Every table of non-negative counts that the calculation's tests run,
// and tables whose fit lies on the boundary.
const CountTexts kTables[] = {
    {"", "", "", "", "", "", "1", "1"},
    {"", "", "", "", "", "", "7", ""},
    {"", "", "", "", "4", "", "", ""},
    {"", "", "", "1", "1", "1", "", ""},
    {"1", "", "", "", "", "", "", ""},
    {"1", "", "1", "", "", "", "", "1"},
    {"1", "1", "1", "", "", "", "", ""},
    {"1", "1", "1", "1", "1", "1", "", ""},
    {"1", "1", "1", "1", "1", "1", "1", "1"},
    {"1", "2", "3", "4", "5", "", "7", "8"},
    {"1", "2", "3", "4", "5", "6", "7", "8"},
    {"10", "10", "10", "5", "5", "5", "20", "40"},
    {"10", "20", "30", "40", "50", "60", "70", ""},
    {"10", "20", "30", "40", "50", "60", "70", "80"},
    {"100", "80", "60", "30", "20", "10", "5", "0"},
    {"16777216", "", "", "", "", "", "", "1"},
    {"16777216", "1", "", "", "", "", "", "1"},
    {"200", "300", "150", "100", "50", "20", "10", "0"},
    {"28", "7", "26", "36", "6", "6", "3", "13"},
    {"3", "2", "4", "6", "12", "8", "24", "1"},
    {"5", "7", "3", "20", "4", "6", "2", "53"},
    {"50", "60", "70", "10", "20", "30", "40", "80"},
    {"10", "10", "10", "5", "5", "5", "20", "40"},
    {"29", "28", "114", "20", "7", "10", "14", "48"},
    // Two empty cells of the same parity, of opposite parities, and a
    // whole two-way margin cell (UI and UIG) empty.
    {"5", "9", "4", "", "", "7", "3", "8"},
    {"", "9", "4", "", "6", "7", "3", "8"},
    {"5", "9", "4", "", "6", "7", "", "8"},
    {"1000", "1", "", "2", "", "3", "4", "5"},
};

TEST(FitTwoWayMarginsExactly, GivesTheWindowsIOnEveryTable) {
  for (const CountTexts& texts : kTables) {
    // The table's counts joined with spaces, to name it in failures.
    const std::string name = texts.U + " " + texts.I + " " + texts.G + " " +
                             texts.UI + " " + texts.UG + " " + texts.IG + " " +
                             texts.UIG + " " + texts.other;
    const RunOutcome run = RunTable(texts);
    // Every table must compute without a sentence, so run[Figure::kI] holds a figure to compare
    // with.
    ASSERT_TRUE(run.sentence.empty()) << name;
    const CellCounts n = CountsOf(Counts(texts));
    const CellCounts m = FitTwoWayMarginsExactly(n);
    // The two-way margins are kept, and the odd and even cells' products
    // agree (no three-way interaction).
    const int pairs[][2] = {{kOther, kI}, {kU, kUI}, {kG, kIG}, {kUG, kUIG},
                            {kOther, kU}, {kI, kUI}, {kG, kUG}, {kIG, kUIG},
                            {kOther, kG}, {kI, kIG}, {kU, kUG}, {kUI, kUIG}};
    for (const auto& [a, b] : pairs) {
      EXPECT_NEAR(m[a] + m[b], n[a] + n[b], 1e-12 * (n[a] + n[b])) << name;
    }
    // The even product is over the cells with zero or two actors, the odd one over those with one
    // or three; their equality is an odds ratio of 1, the fit with no three-way interaction.
    const double even = m[kOther] * m[kUI] * m[kIG] * m[kUG];
    const double odd = m[kI] * m[kU] * m[kG] * m[kUIG];
    EXPECT_NEAR(even, odd, 1e-12 * std::max(even, odd)) << name;
    for (const double c : m) EXPECT_GE(c, 0) << name;
    // The divergence of the counts from the fit, in bits and rounded to millibits, must give the
    // same text as the run's I.
    EXPECT_EQ(ResultText(ToRoundedMillibits(DivergenceBits(n, m))),
              run[Figure::kI].text)
        << name;
  }
}

// T of counts from its seven entropies, and I against a fit by iterative
// proportional fitting run to the last bits: apart from the code under test.
double EntropyBits(const std::vector<double>& cells, double total) {
  double h = 0;
  for (const double c : cells) {
    // Cells of zero or below add nothing, as 0 log 0 is taken as 0.
    if (c > 0) h -= c / total * std::log2(c / total);
  }
  return h;
}

// T = H(U) + H(I) + H(G) - H(UI) - H(UG) - H(IG) + H(UIG), each entropy of the margin's cells over
// the total.
double TransmissionByEntropies(const CellCounts& n) {
  double total = 0;
  for (const double c : n) total += c;
  // A cell's index holds i in bit 0, u in bit 1 and g in bit 2: cell(1, 0, 1) is n[6].
  const auto cell = [&](int u, int i, int g) { return n[4 * g + 2 * u + i]; };
  // The three-way entropy uses the eight cells themselves.
  std::vector<double> hu, hi, hg, hui, hug, hig, huig(n.begin(), n.end());
  for (int a = 0; a < 2; ++a) {
    hu.push_back(cell(a, 0, 0) + cell(a, 0, 1) + cell(a, 1, 0) + cell(a, 1, 1));
    hi.push_back(cell(0, a, 0) + cell(0, a, 1) + cell(1, a, 0) + cell(1, a, 1));
    hg.push_back(cell(0, 0, a) + cell(0, 1, a) + cell(1, 0, a) + cell(1, 1, a));
    for (int b = 0; b < 2; ++b) {
      hui.push_back(cell(a, b, 0) + cell(a, b, 1));
      hug.push_back(cell(a, 0, b) + cell(a, 1, b));
      hig.push_back(cell(0, a, b) + cell(1, a, b));
    }
  }
  return EntropyBits(hu, total) + EntropyBits(hi, total) +
         EntropyBits(hg, total) - EntropyBits(hui, total) -
         EntropyBits(hug, total) - EntropyBits(hig, total) +
         EntropyBits(huig, total);
}

double DivergenceByFitting(const CellCounts& n) {
  double total = 0;
  for (const double c : n) total += c;
  CellCounts m;
  // Every cell starts from an eighth of the total, a table with no interaction at all.
  m.fill(total / 8);
  for (int iteration = 0; iteration < 100000; ++iteration) {
    double change = 0;
    // The pair k and k | bit differ only in the actor of that bit, so their sum is a two-way
    // margin cell; each pass scales both to match the counts' sum, keeping their ratio. The three
    // passes match the three two-way margins in turn.
    for (const int bit : {1, 2, 4}) {
      for (int k = 0; k < kCellCount; ++k) {
        if (k & bit) continue;
        const double fitted = m[k] + m[k | bit];
        // A pair whose fitted sum is zero, or NaN, is left as it is, with no division by it.
        if (!(fitted > 0)) continue;
        const double observed = n[k] + n[k | bit];
        const double a = observed * m[k] / fitted;
        const double b = observed * m[k | bit] / fitted;
        change += std::fabs(a - m[k]) + std::fabs(b - m[k | bit]);
        m[k] = a;
        m[k | bit] = b;
      }
    }
    // Stops once a whole iteration moves the cells by less than 1e-13 of the total, or after
    // 100000 iterations.
    if (change < 1e-13 * total) break;
  }
  double bits = 0;
  for (int k = 0; k < kCellCount; ++k) {
    // Only the cells with counts add to the divergence, in bits.
    if (n[k] > 0) bits += n[k] / total * std::log2(n[k] / m[k]);
  }
  return bits;
}

// The delta method's standard error in millibits from central differences
// of `figure` in each count: with d_k = N dfigure/dn_k,
// Var = sum p_k d_k^2 / N (the d_k have p-weighted mean 0, as the figure
// does not change when every count is scaled alike).
template <typename Figure>
double NumericalError(const CellCounts& n, Figure figure) {
  double total = 0;
  for (const double c : n) total += c;
  double variance = 0;
  for (int k = 0; k < kCellCount; ++k) {
    // Empty cells are skipped: their weight p_k is 0, and a step below zero would leave the
    // counts.
    if (!(n[k] > 0)) continue;
    // The step is relative, 1e-4 of the count; a count of 50 is moved by 0.005 each way.
    const double h = 1e-4 * n[k];
    CellCounts up = n, down = n;
    up[k] += h;
    down[k] -= h;
    const double d = total * (figure(up) - figure(down)) / (2 * h);
    variance += n[k] / total * d * d;
  }
  // The variance of the figure is the sum over N; 1000 turns its root into millibits.
  return 1000 * std::sqrt(variance / total);
}

TEST(Uncertainty, DeltaErrorsAreTheNumericalDerivatives) {
  const CountTexts tables[] = {kCatsAndDogs,
                               {"50", "60", "70", "10", "20", "30", "40", "80"},
                               {"100", "80", "60", "30", "20", "10", "5", "0"},
                               {"1000", "1", "", "2", "", "3", "4", "5"},
                               {"3", "2", "4", "6", "12", "8", "24", "1"}};
  for (const CountTexts& texts : tables) {
    const CellCounts n = CountsOf(Counts(texts));
    const Uncertainty u = ComputeUncertainty(Counts(texts));
    // The tolerance lies just above half of 0.01, the step of figures given in hundredths of
    // millibits.
    EXPECT_NEAR(u.T_se, NumericalError(n, TransmissionByEntropies), 0.0051)
        << texts.U;
    EXPECT_NEAR(u.I_se, NumericalError(n, DivergenceByFitting), 0.0051)
        << texts.U;
    // TransmissionBits must agree with the entropy sum to within 1e-13 bits.
    EXPECT_NEAR(TransmissionBits(n), TransmissionByEntropies(n), 1e-13);
  }
}

TEST(Uncertainty, MillerMadowAddsHalfACellPerNonEmptyCell) {
  struct Row {
    CountTexts texts;
    double T, T_mm;
  } rows[] = {
      // Every cell filled: T gains 1 / 2n nats.
      {{"50", "60", "70", "10", "20", "30", "40", "80"},
       -67.85,
       -67.85 + 1000 / (2 * 360 * std::numbers::ln2)},
      // Seven cells, every margin cell filled: the corrections cancel.
      {{"100", "80", "60", "30", "20", "10", "5", "0"}, -248.98, -248.98},
      // U, I and G alone: 3 - 6 + 2 half-cells.
      {{"1", "1", "1", "", "", "", "", ""},
       -415.04,
       -415.04 - 1000 / (2 * 3 * std::numbers::ln2)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(RunTable(row.texts)[Figure::kT].value, row.T);
    EXPECT_NEAR(ComputeUncertainty(Counts(row.texts)).T_mm, row.T_mm, 0.0051)
        << row.texts.U;
  }
}

TEST(Uncertainty, RefusesNegativeCounts) {
  try {
    ComputeUncertainty(Counts({"5", "-1", "3", "", "", "", "", "9"}));
    ADD_FAILURE();
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.cell(), kI);
  }
}

TEST(RandomStream, IsSeededAsDocumented) {
  struct Row {
    std::uint64_t seed, row, first, second;
  } rows[] = {{1, 1, 0x54bb305d7741eaab, 0x9f4b8af5b5bf190f},
              {1, 2, 0x84f02f195ab5fd66, 0x46ff6f0daaf44911},
              {2026, 7, 0x133a3316a89e4fd4, 0xa541e45af8f67e09}};
  // The first two outputs of three seeds and rows are fixed, so any change to the seeding changes
  // them.
  for (const Row& row : rows) {
    RandomStream stream = RandomStream::ForTable(row.seed, row.row);
    EXPECT_EQ(stream.Next(), row.first);
    EXPECT_EQ(stream.Next(), row.second);
  }
}

TEST(Binomial, HasTheBinomialsMeanVarianceAndShape) {
  struct Row {
    std::int64_t n;
    double p;
  } rows[] = {{20, 0.1},     {50, 0.9},  {30, 0.5}, {40, 0.4}, {1000, 0.3},
              {100000, 0.5}, {7, 0.999}, {0, 0.3},  {12, 0}};
  RandomStream stream = RandomStream::ForTable(9, 9);
  constexpr int kDraws = 200000;
  // The rows with n = 0 and p = 0 can only draw 0; the 1e-12 in each tolerance lets their exact 0
  // pass.
  for (const Row& row : rows) {
    const double n = static_cast<double>(row.n);
    std::vector<double> seen(static_cast<std::size_t>(row.n) + 1);
    double sum = 0, squares = 0;
    for (int d = 0; d < kDraws; ++d) {
      const std::int64_t k = Binomial(row.n, row.p, stream);
      ASSERT_GE(k, 0);
      ASSERT_LE(k, row.n);
      sum += static_cast<double>(k);
      squares += static_cast<double>(k) * static_cast<double>(k);
      seen[static_cast<std::size_t>(k)] += 1;
    }
    const double mean = sum / kDraws, variance = squares / kDraws - mean * mean;
    const double npq = n * row.p * (1 - row.p);
    // The mean must lie within five standard errors, sqrt(npq / draws), of np.
    EXPECT_NEAR(mean, n * row.p, 5 * std::sqrt(npq / kDraws) + 1e-12)
        << row.n << " " << row.p;
    // The sample variance's own spread, from the fourth central moment.
    const double fourth = npq * (1 + 3 * (n - 2) * row.p * (1 - row.p));
    EXPECT_NEAR(variance, npq,
                5 * std::sqrt((fourth - npq * npq) / kDraws) + 1e-12)
        << row.n << " " << row.p;
    // Pearson's statistic over the values expected at least 20 times.
    if (row.n == 0 || row.n > 1000 || row.p == 0) continue;
    double chi2 = 0;
    int cells = 0;
    for (std::int64_t k = 0; k <= row.n; ++k) {
      const double kd = static_cast<double>(k);
      // The probability of k in logs, through lgamma, so the factorials of large n never overflow;
      // log1p(-p) gives log(1 - p) near p = 0.
      const double expected =
          kDraws * std::exp(std::lgamma(n + 1) - std::lgamma(kd + 1) -
                            std::lgamma(n - kd + 1) + kd * std::log(row.p) +
                            (n - kd) * std::log1p(-row.p));
      // Values expected fewer than 20 times are left out, where the chi-square approximation would
      // be poor.
      if (expected < 20) continue;
      const double o = seen[static_cast<std::size_t>(k)];
      chi2 += (o - expected) * (o - expected) / expected;
      ++cells;
    }
    // The statistic over `cells` values has a mean near cells and a spread near sqrt(2 cells); the
    // bound lies six of those spreads above.
    EXPECT_LT(chi2, cells + 6 * std::sqrt(2.0 * cells))
        << row.n << " " << row.p;
  }
}

double StandardDeviation(const std::vector<double>& x) {
  double mean = 0;
  for (const double v : x) mean += v;
  mean /= static_cast<double>(x.size());
  double squares = 0;
  for (const double v : x) squares += (v - mean) * (v - mean);
  // Divides by n - 1, the sample standard deviation; x needs at least two values.
  return std::sqrt(squares / static_cast<double>(x.size() - 1));
}

TEST(Bootstrap, SpreadMatchesTheDeltaErrorsOnFilledTables) {
  const CountTexts tables[] = {
      {"1000", "1200", "1400", "200", "400", "600", "800", "1600"},
      {"2900", "2800", "11400", "2000", "700", "1000", "1400", "4800"},
      {"300", "700", "500", "900", "250", "350", "600", "1400"}};
  BootstrapWorkspace workspace;
  for (const CountTexts& texts : tables) {
    const CellCounts n = CountsOf(Counts(texts));
    RandomStream stream = RandomStream::ForTable(1, 1);
    DrawReplicates(n, 4000, stream, workspace);
    const Uncertainty u = ComputeUncertainty(Counts(texts));
    // The replicates are in bits, T_se and I_se in millibits, hence the 1000; the spread must be
    // within 5% of the delta error.
    EXPECT_NEAR(1000 * StandardDeviation(workspace.T) / u.T_se, 1, 0.05)
        << texts.U;
    EXPECT_NEAR(1000 * StandardDeviation(workspace.I) / u.I_se, 1, 0.05)
        << texts.U;
  }
}

// The BCa interval of T rebuilt from the replicates by the textbook
// formulas, with the acceleration from the jackknife over every unit one by
// one.
TEST(Bootstrap, BcaIsTheTextbookIntervalOnFixedReplicates) {
  const CountTexts texts = {"3", "2", "4", "6", "12", "8", "24", "1"};
  const CellCounts n = CountsOf(Counts(texts));
  BootstrapSettings settings;
  settings.replicates = 999;
  settings.level = 0.9;
  settings.seed = 77;
  BootstrapWorkspace workspace;
  const BootstrapIntervals intervals =
      Bootstrap(Counts(texts), 3, settings, workspace);

  // Seed 77 and row 3 are the seed and row given to Bootstrap above, so these are the replicates
  // the intervals came from.
  RandomStream stream = RandomStream::ForTable(77, 3);
  DrawReplicates(n, 999, stream, workspace);
  std::vector<double> sorted = workspace.T;
  std::sort(sorted.begin(), sorted.end());
  const double estimate = TransmissionByEntropies(n);
  double below = 0;
  for (const double t : sorted) {
    // Replicates within 1e-12 of the estimate count half; those below count whole.
    below += t < estimate - 1e-12 ? 1 : t < estimate + 1e-12 ? 0.5 : 0;
  }
  // z0 is the normal quantile of the share below the estimate: 400 of 999 give z0 =
  // NormalQuantile(0.4004).
  const double z0 = NormalQuantile(below / 999);
  EXPECT_DOUBLE_EQ(BiasCorrection(workspace.T, TransmissionBits(n)), z0);

  std::vector<double> jack;
  for (int k = 0; k < kCellCount; ++k) {
    CellCounts less = n;
    less[k] -= 1;
    // Leaving out any one unit of cell k gives the same table, so that value is pushed once per
    // unit, n[k] times.
    for (int unit = 0; unit < static_cast<int>(n[k]); ++unit) {
      jack.push_back(TransmissionByEntropies(less));
    }
  }
  double mean = 0;
  for (const double j : jack) mean += j;
  mean /= static_cast<double>(jack.size());
  double squares = 0, cubes = 0;
  for (const double j : jack) {
    squares += (mean - j) * (mean - j);
    cubes += (mean - j) * (mean - j) * (mean - j);
  }
  // The acceleration is the sum of the cubed deviations over six times the sum of squares to the
  // power 1.5.
  const double a = cubes / (6 * std::pow(squares, 1.5));
  std::array<double, kCellCount> leftOut{};
  for (int k = 0; k < kCellCount; ++k) {
    CellCounts less = n;
    less[k] -= 1;
    leftOut[k] = TransmissionBits(less);
  }
  // Acceleration gets the eight left-out values, one per cell, and must equal the unit-by-unit
  // jackknife; the two differ only in the function computing T, hence 1e-9.
  EXPECT_NEAR(Acceleration(n, leftOut), a, 1e-9);
  EXPECT_NE(a, 0);

  const auto quantile = [&](double q) {
    // The quantile lies at position q * (B - 1) = q * 998, counted from 0, between two order
    // statistics: q = 0.05 gives h = 49.9, 0.9 of the way from sorted[49] to sorted[50], then
    // times 1000 for millibits.
    const double h = q * 998;
    const auto j = static_cast<std::size_t>(h);
    return 1000 * (sorted[j] + (h - j) * (sorted[j + 1] - sorted[j]));
  };
  // A level of 0.9 leaves 0.05 in each tail.
  const double zLow = z0 + NormalQuantile(0.05),
               zHigh = z0 + NormalQuantile(0.95);
  // The BCa shift of each tail: Phi(z0 + z / (1 - a z)) with z = z0 + the tail's normal quantile.
  const double qLow = NormalCdf(z0 + zLow / (1 - a * zLow));
  const double qHigh = NormalCdf(z0 + zHigh / (1 - a * zHigh));
  EXPECT_NEAR(intervals.T.bca.lo, quantile(qLow), 0.0051);
  EXPECT_NEAR(intervals.T.bca.hi, quantile(qHigh), 0.0051);
  EXPECT_NEAR(intervals.T.percentile.lo, quantile(0.05), 0.0051);
  EXPECT_NEAR(intervals.T.percentile.hi, quantile(0.95), 0.0051);
  EXPECT_LT(intervals.T.bca.lo, intervals.T.bca.hi);
}

TEST(Bootstrap, NoBiasCorrectionWhenEveryReplicateLiesOnOneSide) {
  // Every replicate lies above 0.5, so the share below is 0 and its quantile infinite.
  EXPECT_TRUE(std::isinf(BiasCorrection({1, 2, 3}, 0.5)));
  // An infinite bias correction gives a NaN interval, not a finite one.
  EXPECT_TRUE(std::isnan(BcaQuantiles(INFINITY, 0, 0.95).lo));
  // With z0 = 0 and a = 0 the BCa quantiles are plain: 0.025 and 0.975 at a level of 0.95.
  const Interval plain = BcaQuantiles(0, 0, 0.95);
  EXPECT_NEAR(plain.lo, 0.025, 1e-15);
  EXPECT_NEAR(plain.hi, 0.975, 1e-15);
}

// Tables with about one cell in twenty empty.
std::vector<RelationCounts> SomeTables(int count) {
  std::vector<RelationCounts> tables;
  RandomStream stream = RandomStream::ForTable(5, 5);
  for (int t = 0; t < count; ++t) {
    CountTexts texts;
    for (int k = 0; k < kCellCount; ++k) {
      // Each cell is empty with probability 0.05.
      const bool empty = stream.Uniform() < 0.05;
      // The count is drawn for an empty cell too, so each cell takes two draws from the stream.
      const auto c = static_cast<int>(1 + stream.Uniform() * 400);
      TextOf(texts, static_cast<Cell>(k)) = empty ? "0" : std::to_string(c);
    }
    tables.push_back(Counts(texts));
  }
  return tables;
}

// Bytes are compared, so -0 differs from +0 and a NaN matches a NaN of the same bits.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Bootstrap, SameIntervalsOnAnyNumberOfThreads) {
  const std::vector<RelationCounts> tables = SomeTables(24);
  BootstrapSettings settings;
  settings.replicates = 500;
  std::vector<BootstrapIntervals> one(tables.size()), two(tables.size());
  BootstrapWorkspace workspace;
  for (std::size_t t = 0; t < tables.size(); ++t) {
    // The row is t + 1, so each table has its own stream; the results then depend only on the
    // table, its row and the settings, not on order or thread.
    one[t] = Bootstrap(tables[t], t + 1, settings, workspace);
  }
  std::vector<std::thread> threads;
  for (std::size_t start : {1u, 0u}) {
    // Two threads, each with its own workspace, take alternate tables, the odd ones and the even
    // ones.
    threads.emplace_back([&, start] {
      BootstrapWorkspace own;
      for (std::size_t t = start; t < tables.size(); t += 2) {
        two[t] = Bootstrap(tables[t], t + 1, settings, own);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < tables.size(); ++t) {
    for (const auto figure : {&BootstrapIntervals::T, &BootstrapIntervals::I,
                              &BootstrapIntervals::R}) {
      const FigureIntervals& a = one[t].*figure;
      const FigureIntervals& b = two[t].*figure;
      EXPECT_TRUE(SameBits(a.bca.lo, b.bca.lo)) << t;
      EXPECT_TRUE(SameBits(a.bca.hi, b.bca.hi)) << t;
      EXPECT_TRUE(SameBits(a.percentile.lo, b.percentile.lo)) << t;
      EXPECT_TRUE(SameBits(a.percentile.hi, b.percentile.hi)) << t;
    }
  }
  // Another seed, or another row, draws other replicates.
  settings.seed = 2;
  const BootstrapIntervals other = Bootstrap(tables[0], 1, settings, workspace);
  // At least one percentile bound of T must change when the seed changes.
  EXPECT_FALSE(SameBits(other.T.percentile.lo, one[0].T.percentile.lo) &&
               SameBits(other.T.percentile.hi, one[0].T.percentile.hi));
}

// The replicates one after another on one thread, each drawn and then
// computed: the bits the bootstrap has always given. A team of any size
// must give the same, across the blocks it draws ahead.
TEST(Bootstrap, ReplicatesOnATeamAreThoseOfOneThread) {
  const CountTexts texts = {"1600", "800", "1200", "1000",
                            "600",  "400", "200",  "1400"};
  const CellCounts n = CountsOf(Counts(texts));
  constexpr int kReplicates = 40000;  // more than two blocks of 16384
  // The multinomial as binomials down the tree of halves: g, u, i.
  constexpr int kTree[][3] = {{0, 4, 8}, {0, 2, 4}, {4, 6, 8}, {0, 1, 2},
                              {2, 3, 4}, {4, 5, 6}, {6, 7, 8}};
  const auto sum = [&](int lo, int hi) {
    double all = 0;
    for (int k = lo; k < hi; ++k) all = all + n[k];
    return all;
  };
  // The difference between the exact fit's other cell and its count, passed as a start to the fit
  // of every replicate.
  const double start = FitTwoWayMarginsExactly(n)[kOther] - n[kOther];
  std::vector<double> T, I;
  RandomStream stream = RandomStream::ForTable(9, 4);
  for (int b = 0; b < kReplicates; ++b) {
    std::array<std::int64_t, kCellCount + 1> node{};
    // node[0] starts with every unit of the table.
    node[0] = static_cast<std::int64_t>(sum(0, 8));
    for (const auto& [lo, mid, hi] : kTree) {
      const double all = sum(lo, hi);
      // node[mid] takes a binomial share of node[lo] with the upper half's share of the counts,
      // and node[lo] keeps the rest. For {0, 4, 8} the cells 4 to 7 take Binomial(N, (n4 + n5 + n6
      // + n7) / N). A half holding no counts gets p = 0 and draws nothing.
      node[mid] = Binomial(node[lo], all > 0 ? sum(mid, hi) / all : 0, stream);
      node[lo] -= node[mid];
    }
    CellCounts c{};
    for (int k = 0; k < kCellCount; ++k) c[k] = static_cast<double>(node[k]);
    T.push_back(TransmissionBits(c));
    I.push_back(DivergenceBits(c, FitTwoWayMarginsExactly(c, start)));
  }
  // 0 runs with no team at all; 1 to 3 run with a team of that size and this thread as its member,
  // both alive until the end of the pass.
  for (const unsigned threads : {0u, 1u, 2u, 3u}) {
    std::optional<Team> team;
    std::optional<Team::Member> member;
    if (threads > 0) {
      team.emplace(threads);
      member.emplace(*team);
    }
    BootstrapWorkspace workspace;
    RandomStream again = RandomStream::ForTable(9, 4);
    DrawReplicates(n, kReplicates, again, workspace);
    ASSERT_EQ(workspace.T.size(), T.size());
    for (std::size_t b = 0; b < T.size(); ++b) {
      ASSERT_TRUE(SameBits(workspace.T[b], T[b])) << b << " " << threads;
      ASSERT_TRUE(SameBits(workspace.I[b], I[b])) << b << " " << threads;
      ASSERT_TRUE(SameBits(workspace.R[b], T[b] + I[b])) << b << " " << threads;
    }
  }
}

// A stopped team stops a bootstrap at its next block, long before its
// last replicate.
TEST(Bootstrap, AStoppedTeamStopsTheResampling) {
  const CellCounts n = CountsOf(Counts(kCatsAndDogs));
  for (const unsigned threads : {1u, 2u}) {
    Team team(threads);
    const Team::Member member(team);
    // The team is stopped before any drawing starts.
    team.Stop();
    BootstrapWorkspace workspace;
    RandomStream stream = RandomStream::ForTable(1, 1);
    EXPECT_THROW(DrawReplicates(n, 10'000'000, stream, workspace), Stopped);
    // workspace.T has a place for the last replicate, which stays 0 because drawing stopped first.
    EXPECT_EQ(workspace.T.back(), 0) << "the last replicate was computed";
  }
}

// B, the level and the seed are taken or refused alike whether a front-end
// holds them as texts (the tool, the page) or doubles (the packages), and
// each sentence names the value in its caller's words.
TEST(UncertaintyRequest, OneRuleForTextsAndDoubles) {
  using Rule = std::string (*)(const GivenNumber&, std::string_view);
  struct Row {
    Rule rule;
    const char* text;
    double number;
    bool taken;
  } rows[] = {
      {ReplicatesProblem, "2000", 2000, true},
      {ReplicatesProblem, "1e3", 1000, true},
      {ReplicatesProblem, "2000.0", 2000, true},
      {ReplicatesProblem, "100", 100, true},
      {ReplicatesProblem, "10000000", 1e7, true},
      {ReplicatesProblem, "12", 12, false},
      {ReplicatesProblem, "100.5", 100.5, false},
      {ReplicatesProblem, "10000001", 10000001, false},
      {ReplicatesProblem, "many", NAN, false},
      {ReplicatesProblem, "", NAN, false},
      {LevelProblem, "0.95", 0.95, true},
      {LevelProblem, "1e-3", 0.001, true},
      {LevelProblem, "1", 1, false},
      {LevelProblem, "0", 0, false},
      {LevelProblem, "95%", NAN, false},
      {SeedProblem, "0", 0, true},
      {SeedProblem, "9007199254740991", 9007199254740991.0, true},
      {SeedProblem, "9007199254740992", 9007199254740992.0, false},
      {SeedProblem, "-1", -1, false},
      {SeedProblem, "1.5", 1.5, false},
      {SeedProblem, "inf", INFINITY, false},
  };
  for (const Row& row : rows) {
    // Each row goes through both forms, as text with the word "B" and as a double with the words
    // "bootstrap =".
    const std::string text = row.rule(GivenNumber::FromText(row.text), "B");
    const std::string number =
        row.rule(GivenNumber::FromDouble(row.number), "bootstrap =");
    EXPECT_EQ(text.empty(), row.taken) << row.text << ": " << text;
    EXPECT_EQ(number.empty(), row.taken) << row.number << ": " << number;
    if (row.taken) continue;
    // A refusal begins with the caller's words and " is ", and ends with ", not " followed by the
    // text as given.
    EXPECT_EQ(text.substr(0, 5), "B is ");
    EXPECT_TRUE(text.ends_with(std::string(", not ") + row.text)) << text;
    EXPECT_EQ(number.substr(0, 15), "bootstrap = is ") << number;
  }
  EXPECT_EQ(ReplicatesProblem(GivenNumber::FromText("12"), "B"),
            "B is the number of resamples of each table, from 100 to "
            "10000000 (2000 is usual), not 12");

  // A whole request: the packages' 0 is no bootstrap, their NaN the
  // default seed; a seed without B is refused.
  const UncertaintyWords words{"bootstrap", "level", "seed"};
  const UncertaintyRequest none =
      CheckedUncertaintyRequest(true, 0, 0.95, NAN, words);
  EXPECT_EQ(none.replicates, 0);
  const UncertaintyRequest some = CheckedUncertaintyRequest(
      false, GivenNumber::FromText("1e3"), GivenNumber::FromText("0.9"),
      GivenNumber::FromText("7"), kValueWords);
  EXPECT_EQ(some.replicates, 1000);
  EXPECT_EQ(some.level, 0.9);
  EXPECT_EQ(some.seed, 7u);
  // The text "7" and the double 7 give the same seed.
  EXPECT_EQ(some.seed,
            CheckedUncertaintyRequest(false, 1e3, 0.9, 7, words).seed);
  try {
    // A seed given with 0 replicates is refused with the sentence below.
    CheckedUncertaintyRequest(false, 0, 0.95, 7, words);
    ADD_FAILURE() << "a seed without B is taken";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "seed is the seed of the bootstrap: give bootstrap too");
  }
  // 12 replicates lie below the 100 the rule takes.
  EXPECT_THROW(CheckedUncertaintyRequest(false, 12, 0.95, NAN, words),
               std::invalid_argument);
}

// Each triad of a table of four actors gets what its counts, collapsed by
// hand here, get as a table of three actors: the bootstrap drawing from the
// stream of row + 2^32 times the triad's subset.
TEST(TriadUncertainty, EachTriadIsItsCollapsedCountsAsATableOfItsOwn) {
  // 2020 of tests/data/actors.csv, indexed by subset (U 1, I 2, G 4, P 8).
  const std::vector<std::string> counts = {
      "2198", "1604", "298", "433", "251", "402", "58", "101",
      "130",  "151",  "31",  "22",  "52",  "41",  "11", "17"};
  constexpr std::uint64_t kRow = 2;
  UncertaintyRequest request;
  request.standardErrors = true;
  request.replicates = 300;
  request.level = 0.9;
  request.seed = 11;
  // The counts of the four actors, indexed by subset.
  ActorFigures figures = ComputeActorFigures("UIGP", counts);
  BootstrapWorkspace workspace;
  AddTriadUncertainty(figures, kRow, request, workspace);
  ASSERT_EQ(figures.triads.size(), 4u);
  for (const Triad& triad : figures.triads) {
    std::array<unsigned, 3> actor{};  // the triad's actors as u, i and g
    for (unsigned j = 0, k = 0; j < 4; ++j) {
      // The triad's actor bits in rising order: the subset U, I, P (bits 1, 2, 8) gives {1, 2, 8}.
      if (triad.subset & (1u << j)) actor[k++] = 1u << j;
    }
    // U, I, G, UI, UG, IG, UIG, other, as the calculation reads them.
    std::array<long, 8> sums{};
    for (unsigned s = 0; s < 16; ++s) {
      const bool u = s & actor[0], i = s & actor[1], g = s & actor[2];
      // Each of the 16 subsets falls into the triad's cell for the triad's actors it holds,
      // whatever it holds of the fourth: s = 9 (U and P) in the triad U, I, G lands in U.
      const int at = u && i && g ? 6
                     : u && i    ? 3
                     : u && g    ? 4
                     : i && g    ? 5
                     : u         ? 0
                     : i         ? 1
                     : g         ? 2
                                 : 7;
      // The sums over the 16 subsets keep the table's total, so each triad is a table of the same
      // units.
      sums[at] += std::stol(counts[s]);
    }
    CountTexts texts;
    std::string* slots[] = {&texts.U,  &texts.I,  &texts.G,   &texts.UI,
                            &texts.UG, &texts.IG, &texts.UIG, &texts.other};
    for (int k = 0; k < 8; ++k) *slots[k] = std::to_string(sums[k]);
    BootstrapWorkspace own;
    const UncertaintyFigures alone = ComputeUncertaintyFigures(
        ReadCounts(texts), kCellNames,
        kRow + (std::uint64_t{triad.subset} << 32), request, own);
    ASSERT_EQ(triad.run.more.size(), alone.figures.size()) << triad.name;
    for (std::size_t c = 0; c < alone.figures.size(); ++c) {
      // Every figure text must be the same, bootstrap intervals included.
      EXPECT_EQ(triad.run.more[c].text, alone.figures[c].text)
          << triad.name << " " << UncertaintyColumns(request)[c];
    }
    EXPECT_FALSE(alone.figures[5].text.empty());  // T_lo
  }
  // Four triads each give one column fewer than a table of their own, and one column is added once
  // for the whole table.
  EXPECT_EQ(ActorUncertaintyColumns("UIGP", request).size(),
            4 * (UncertaintyColumns(request).size() - 1) + 1);
  EXPECT_EQ(ActorUncertaintyColumns("UIGP", request)[3].name, "p_UIG");
}

TEST(Bootstrap, RefusesCountsThatAreNotWholeUnits) {
  BootstrapWorkspace workspace;
  for (const CountTexts& texts :
       {CountTexts{"2.5", "1", "1", "", "", "", "", "1"},
        CountTexts{"-2", "1", "1", "", "", "", "", "1"}}) {
    try {
      // A count of 2.5 is no whole unit and -2 is negative; either way the failure names the U
      // cell.
      Bootstrap(Counts(texts), 1, {}, workspace);
      ADD_FAILURE() << texts.U;
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.cell(), kU);
    }
  }
}

}  // namespace
}  // namespace quindle
