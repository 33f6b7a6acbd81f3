// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "figures/actors.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "figures/portable_math.h"
#include "run/team.h"

namespace quindle {
namespace {

// ---------------------------------------------------------------------------
// An independent computation, in long double, from the counts themselves.

using Counts = std::vector<long double>;

// H(S) in bits as log2 n - sum c log2 c / n over the margin's cells.
long double EntropyOf(const Counts& c, unsigned subset) {
  std::map<unsigned, long double> margin;
  long double n = 0;
  for (unsigned s = 0; s < c.size(); ++s) {
    margin[s & subset] += c[s];
    n += c[s];
  }
  long double sum = 0;
  for (const auto& [cell, m] : margin) {
    if (m > 0) sum += m * std::log2(m);
  }
  return std::log2(n) - sum / n;
}

// Iterative proportional fitting on counts, until every margin matches to
// 1e-12 of n; the divergence in millibits.
long double FitDivergence(const Counts& c, int order) {
  std::vector<unsigned> margins;
  for (unsigned s = 0; s < c.size(); ++s) {
    if (std::popcount(s) == order) margins.push_back(s);
  }
  long double total = 0;
  for (const long double x : c) total += x;
  Counts fitted(c.size(), total / c.size());
  for (int iteration = 0; iteration < 200000; ++iteration) {
    long double worst = 0;
    for (const unsigned m : margins) {
      std::map<unsigned, long double> want, have;
      for (unsigned s = 0; s < c.size(); ++s) {
        want[s & m] += c[s];
        have[s & m] += fitted[s];
      }
      for (const auto& [cell, h] : have) {
        worst = std::max(worst, std::fabs(h - want[cell]));
      }
      for (unsigned s = 0; s < c.size(); ++s) {
        if (have[s & m] > 0) fitted[s] *= want[s & m] / have[s & m];
      }
    }
    if (worst < 1e-12L * total) break;
  }
  long double bits = 0;
  for (unsigned s = 0; s < c.size(); ++s) {
    if (c[s] > 0) bits += c[s] / total * std::log2(c[s] / fitted[s]);
  }
  return 1000 * bits;
}

// Q(df/2, x/2) in closed form: a finite sum for even df, erfc and a finite
// sum for odd df.
long double ClosedFormTail(long double x, int df) {
  const long double y = x / 2;
  long double q = 0;
  if (df % 2 == 0) {
    long double term = 1;
    for (int j = 0; j < df / 2; ++j) {
      q += term;
      term *= y / (j + 1);
    }
    return std::exp(-y) * q;
  }
  for (int j = 0; j < df / 2; ++j) {
    q += std::pow(y, j + 0.5L) / std::tgamma(j + 1.5L);
  }
  return std::erfc(std::sqrt(y)) + std::exp(-y) * q;
}

std::vector<std::string> Texts(const Counts& c) {
  std::vector<std::string> texts;
  for (const long double x : c)
    texts.push_back(std::to_string(static_cast<long long>(x)));
  return texts;
}

// ---------------------------------------------------------------------------

TEST(Actors, LettersAndCountNames) {
  EXPECT_EQ(ActorLetters("uigp"), "UIGP");
  for (const char* bad : {"UI", "UIGPEFX", "UIU", "UI1"}) {
    EXPECT_THROW(ActorLetters(bad), std::invalid_argument) << bad;
  }
  EXPECT_EQ(SubsetName("UIGP", 0b1001), "UP");
  EXPECT_EQ(SubsetName("UIGP", 0), "other");
  EXPECT_EQ(SubsetNamed("UIGP", "gu"), 0b0101u);
  EXPECT_EQ(SubsetNamed("UIGP", " Other"), std::nullopt);
  EXPECT_EQ(SubsetNamed("UIGP", "OTHER"), 0u);
  EXPECT_EQ(SubsetNamed("UIGP", "UU"), std::nullopt);
  EXPECT_EQ(SubsetNamed("UIGP", "UF"), std::nullopt);
  EXPECT_EQ(SubsetNamed("UIGP", ""), std::nullopt);
}

TEST(Actors, ARefusedCountIsNamedAndNothingIsComputed) {
  std::vector<std::string> texts(16, "1");
  texts[0b1010] = "x";
  const ActorFigures f = ComputeActorFigures("UIGP", texts);
  EXPECT_EQ(f.refused, 0b1010u);
  EXPECT_EQ(f.sentence, "IP: \"x\" is not a number.");
  EXPECT_TRUE(f.triads.empty());
  EXPECT_FALSE(ComputeActorFigures("UIG", std::vector<std::string>(8, "0"))
                   .sentence.empty());
}

TEST(Actors, AgreeWithAnIndependentComputationOnRandomTables) {
  std::mt19937 random(20261213);
  std::uniform_int_distribution<int> count(1, 40);
  for (int n = 3; n <= 6; ++n) {
    const std::string letters = std::string("UIGPEF").substr(0, n);
    Counts c(1u << n);
    for (auto& x : c) x = count(random);
    c[1] = 0;  // an empty cell
    const ActorFigures f = ComputeActorFigures(letters, Texts(c));
    ASSERT_EQ(f.sentence, "") << n;
    const unsigned all = (1u << n) - 1;
    long double total = 0;
    for (const long double x : c) total += x;

    long double t = 0;
    for (unsigned s = 1; s <= all; ++s)
      t += (std::popcount(s) % 2 ? 1 : -1) * EntropyOf(c, s);
    // For three actors T is the window's, whose shares are 32-bit.
    EXPECT_NEAR(f.T, 1000 * t, n == 3 ? 0.015 : 0.0051) << n;
    EXPECT_EQ(f.MR, n % 2 ? f.T : -f.T);

    ASSERT_EQ(f.pairs.size(), static_cast<std::size_t>(n * (n - 1) / 2));
    for (std::size_t k = 0; k < f.pairs.size(); ++k) {
      const unsigned pair = f.pairs[k];
      const unsigned low = pair & (~pair + 1);
      EXPECT_NEAR(f.MI[k],
                  1000 * (EntropyOf(c, low) + EntropyOf(c, pair ^ low) -
                          EntropyOf(c, pair)),
                  0.0051);
    }
    long double tc = -EntropyOf(c, all), dtc = -(n - 1) * EntropyOf(c, all);
    for (int j = 0; j < n; ++j) {
      tc += EntropyOf(c, 1u << j);
      dtc += EntropyOf(c, all ^ (1u << j));
    }
    EXPECT_NEAR(f.TC, 1000 * tc, 0.0051);
    EXPECT_NEAR(f.DTC, 1000 * dtc, 0.0051);
    EXPECT_NEAR(f.O, 1000 * (tc - dtc), 0.0051);

    // The triads: the collapsed counts, as the window would be given them,
    // and ranked by T.
    ASSERT_EQ(f.triads.size(),
              static_cast<std::size_t>(n * (n - 1) * (n - 2) / 6));
    for (const Triad& triad : f.triads) {
      std::vector<unsigned> bit;
      for (int j = 0; j < n; ++j)
        if (triad.subset & (1u << j)) bit.push_back(1u << j);
      Counts collapsed(8);
      for (unsigned s = 0; s <= all; ++s) {
        collapsed[((s & bit[2]) ? 4 : 0) + ((s & bit[0]) ? 2 : 0) +
                  ((s & bit[1]) ? 1 : 0)] += c[s];
      }
      EXPECT_EQ(triad.counts.U,
                std::to_string(static_cast<int>(collapsed[kU])));
      EXPECT_EQ(triad.counts.other,
                std::to_string(static_cast<int>(collapsed[kOther])));
      EXPECT_EQ(triad.run[Figure::kT].text,
                RunTable(triad.counts)[Figure::kT].text);
      EXPECT_NEAR(triad.run[Figure::kT].value,
                  1000 * (EntropyOf(collapsed, 1) + EntropyOf(collapsed, 2) +
                          EntropyOf(collapsed, 4) - EntropyOf(collapsed, 3) -
                          EntropyOf(collapsed, 5) - EntropyOf(collapsed, 6) +
                          EntropyOf(collapsed, 7)),
                  0.015);
    }
    for (std::size_t k = 1; k < f.byT.size(); ++k) {
      EXPECT_LE(f.triads[f.byT[k - 1]].run[Figure::kT].value,
                f.triads[f.byT[k]].run[Figure::kT].value);
    }

    // The fits and their test.
    for (const auto& [fit, order, df] :
         {std::tuple{f.fit, n - 1, 1},
          std::tuple{f.fit2, 2, (1 << n) - 1 - n - n * (n - 1) / 2}}) {
      ASSERT_TRUE(fit.settled) << n;
      EXPECT_EQ(fit.df, df);
      const long double I = FitDivergence(c, order);
      EXPECT_NEAR(fit.I, I, 0.0051 + 0.002) << n << " " << order;
      const long double g2 = 2 * total * std::log(2.0L) * I / 1000;
      EXPECT_NEAR(fit.G2, g2, 1e-4 * g2);
      EXPECT_NEAR(fit.p, ClosedFormTail(fit.G2, df), 1e-9);
    }
  }
}

TEST(Actors, ChiSquareTailInBothRegimes) {
  EXPECT_NEAR(ChiSquareUpperTail(3.841458820694124, 1), 0.05, 1e-12);
  EXPECT_EQ(ChiSquareUpperTail(0, 1), 1);
  for (const int df : {1, 2, 5, 16, 42}) {
    for (const double x : {0.01, 1.0, 7.5, 40.0, 300.0}) {
      const double expected = static_cast<double>(ClosedFormTail(x, df));
      EXPECT_NEAR(ChiSquareUpperTail(x, df), expected, 1e-12 + 1e-10 * expected)
          << df << " " << x;
    }
  }
}

// N copies of one fair bit share one bit: T_N = +1 bit for every N. The
// parity of N-1 fair bits has no information in any N-1 of them together:
// T_N = (-1)^N bits.
TEST(Actors, CopiesAndParityPinTheSignConventions) {
  for (int n = 3; n <= 6; ++n) {
    const std::string letters = std::string("UIGPEF").substr(0, n);
    const unsigned all = (1u << n) - 1;
    std::vector<std::string> copies(all + 1, "0"), parity(all + 1, "0");
    copies[0] = copies[all] = "1";
    for (unsigned s = 0; s <= all; ++s) {
      if (std::popcount(s) % 2 == 0) parity[s] = "1";
    }
    const ActorFigures c = ComputeActorFigures(letters, copies);
    EXPECT_EQ(c.T, 1000) << n;
    EXPECT_EQ(c.MR, n % 2 ? 1000 : -1000) << n;
    const ActorFigures p = ComputeActorFigures(letters, parity);
    EXPECT_EQ(p.T, n % 2 ? -1000 : 1000) << n;
    EXPECT_EQ(p.MR, -1000) << n;
    EXPECT_EQ(p.TC, 1000);  // n - (n - 1) bits
    EXPECT_EQ(p.O, p.TC - p.DTC);
  }
}

// The calculation's own tables, through the N-actor path: the triad is the
// window's run, byte for byte; the two fits coincide and give the window's
// I; the O-information is T.
TEST(Actors, ThreeActorsGiveTheWindowsFigures) {
  const std::vector<CountTexts> tables = {
      {"1", "1", "1", "1", "1", "1", "1", "1"},
      {"50", "60", "70", "10", "20", "30", "40", "80"},
      {"100", "80", "60", "30", "20", "10", "5", "0"},
      {"10", "10", "10", "5", "5", "5", "20", "40"},
      {"28", "7", "26", "36", "6", "6", "3", "13"},
      {"200", "300", "150", "100", "50", "20", "10", "0"},
      {"3", "2", "4", "6", "12", "8", "24", "1"},
      {"5", "7", "3", "20", "4", "6", "2", "53"},
  };
  for (const CountTexts& texts : tables) {
    std::vector<std::string> bySubset(8);
    for (int k = 0; k < kCellCount; ++k) {
      const auto subset = SubsetNamed("UIG", kCellNames[k]);
      bySubset[*subset] = TextOf(texts, static_cast<Cell>(k));
    }
    const ActorFigures f = ComputeActorFigures("UIG", bySubset);
    // As a file gives them: R at its two decimals.
    const RunOutcome window =
        RunTable(texts, kCellNames, '.', RShown::kTwoDecimals);
    ASSERT_EQ(f.triads.size(), 1u);
    const RunOutcome& run = f.triads[0].run;
    for (int figure = 0; figure < kFigureCount; ++figure) {
      EXPECT_EQ(run.figures[figure].text, window.figures[figure].text);
    }
    EXPECT_EQ(run.iterations, window.iterations);
    EXPECT_EQ(f.T, window[Figure::kT].value);
    EXPECT_NEAR(f.O, f.T, 0.0101) << texts.U;
    EXPECT_EQ(f.fit.I, f.fit2.I);
    EXPECT_EQ(f.fit.G2, f.fit2.G2);
    EXPECT_EQ(f.fit.I, window[Figure::kI].value) << texts.U;
  }
}

// A fit looks whether its team was stopped, and a stopped team stops it;
// on a thread of no team it settles as ever.
TEST(Actors, AStoppedTeamStopsAFit) {
  // Indexed by subset: other, U, I, UI, G, UG, IG, UIG.
  const std::vector<double> counts = {9, 2, 0, 3, 4, 0, 5, 1};
  const std::vector<unsigned> twoWay = {3, 5, 6};
  EXPECT_TRUE(FitMargins(counts, twoWay, 1).settled);
  Team team(1);
  const Team::Member member(team);
  team.Stop();
  EXPECT_THROW(FitMargins(counts, twoWay, 1), Stopped);
}

}  // namespace
}  // namespace quindle
