// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "figures/actors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "calc/fitting.h"
#include "calc/number_text.h"
#include "calc/text.h"
#include "calc/units.h"
#include "figures/portable_math.h"
#include "run/team.h"

namespace quindle {
namespace {

// 64 cells for six actors: the size of the fixed arrays indexed by subset, so that every table
// fits without allocation.
constexpr int kMaxCells = 1 << kMaxActors;

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Compares letter by letter through UpperLetter, so that "Other" or "OTHER" is recognised as
// "other".
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (UpperLetter(a[k]) != UpperLetter(b[k])) return false;
  }
  return true;
}

// The entropy, in bits, of the margin of `p` over `subset`, its cells
// summed in ascending order of index and its terms taken in ascending order
// of margin cell, each as the window takes its terms.
double Entropy(const std::vector<double>& p, unsigned subset) {
  // margin[s & subset] gathers each cell onto the margin cell that keeps only the subset's actors:
  // with subset 0b011, cell 0b110 adds to margin[0b010].
  std::array<double, kMaxCells> margin{};
  const auto cells = static_cast<unsigned>(p.size());
  for (unsigned s = 0; s < cells; ++s) margin[s & subset] += p[s];
  double H = 0;
  for (unsigned t = 0; t < cells; ++t) {
    // Only indices inside the subset are margin cells; an empty margin cell adds no term (0 log 0
    // taken as 0), and the negated test also skips NaN.
    if ((t & ~subset) != 0 || !(margin[t] > 0)) continue;
    H = H - NatsToBits(margin[t] * PortableLog(margin[t]));
  }
  return H;
}

std::string NotSettled(std::int64_t iterations) {
  return "The fit did not settle within " + std::to_string(iterations) +
         " iterations: its figures cannot be given.";
}

}  // namespace

std::string ActorLetters(std::string_view letters) {
  const auto n = static_cast<int>(letters.size());
  // The number of letters is checked before their kind, so the message for a wrong count quotes
  // the count.
  if (n < kMinActors || n > kMaxActors) {
    throw std::invalid_argument(
        "Name " + std::to_string(kMinActors) + " to " +
        std::to_string(kMaxActors) + " actors, one letter each (UIGP); \"" +
        std::string(letters) + "\" names " + std::to_string(n) + ".");
  }
  std::string upper;
  for (const char c : letters) {
    if (!IsLetter(c)) {
      throw std::invalid_argument("Name each actor by one letter A to Z; \"" +
                                  std::string(letters) + "\" holds '" +
                                  std::string(1, c) + "'.");
    }
    // Duplicates are found on the capitals, so "UiGu" is refused at its second U.
    if (upper.find(UpperLetter(c)) != std::string::npos) {
      throw std::invalid_argument(
          "The actor " + std::string(1, UpperLetter(c)) +
          " is named twice in \"" + std::string(letters) + "\".");
    }
    upper.push_back(UpperLetter(c));
  }
  return upper;
}

std::string SubsetName(std::string_view letters, unsigned subset) {
  // Bit j picks letters[j]: with "UIGP", subset 0b1001 is "UP".
  if (subset == 0) return "other";
  std::string name;
  for (std::size_t j = 0; j < letters.size(); ++j) {
    if (subset & (1u << j)) name.push_back(letters[j]);
  }
  return name;
}

std::array<unsigned, kCellCount> TriadCellSubsets(unsigned subset) {
  // The triad's actors are taken lowest bit first, so the earliest letter is u; `subset` must hold
  // exactly three bits.
  std::array<unsigned, 3> bit{};  // the actors for u, i and g
  for (unsigned j = 0, k = 0; j < kMaxActors; ++j) {
    if (subset & (1u << j)) bit[k++] = 1u << j;
  }
  std::array<unsigned, kCellCount> subsets{};
  for (int k = 0; k < kCellCount; ++k) {
    const auto cell = static_cast<Cell>(k);
    // A cell's subset is the union of the bits of the triad actors it holds: for UIP (bits 0, 1,
    // 3) the cell holding u and g is 0b1001, "UP".
    subsets[k] = (Holds(cell, kU) ? bit[0] : 0) |
                 (Holds(cell, kI) ? bit[1] : 0) |
                 (Holds(cell, kG) ? bit[2] : 0);
  }
  return subsets;
}

CellNames Triad::CellNameViews() const {
  CellNames views;
  // The views point into this triad's own strings, so they last only as long as those strings do.
  for (int k = 0; k < kCellCount; ++k) views[k] = cellNames[k];
  return views;
}

std::vector<unsigned> SubsetsOfSize(int n, int size) {
  std::vector<unsigned> subsets;
  // Every subset of n actors is tried and those with `size` members kept, then put in order.
  for (unsigned s = 0; s < (1u << n); ++s) {
    if (std::popcount(s) == size) subsets.push_back(s);
  }
  // Lowest set bits first: compared from the first actor on, the subset
  // whose next actor comes earlier comes first.
  std::sort(subsets.begin(), subsets.end(), [](unsigned a, unsigned b) {
    // x & (~x + 1) isolates the lowest set bit; shared lowest actors are stripped until they
    // differ, so UG (0b0101) and UP (0b1001) both lose U, and then 0b0100 < 0b1000 puts UG first.
    while ((a & (~a + 1)) == (b & (~b + 1))) {
      a &= a - 1;
      b &= b - 1;
    }
    return (a & (~a + 1)) < (b & (~b + 1));
  });
  return subsets;
}

std::optional<unsigned> SubsetNamed(std::string_view letters,
                                    std::string_view name) {
  // "other" in any case is the empty subset; an empty name is none.
  if (SameLetters(name, "other")) return 0u;
  if (name.empty()) return std::nullopt;
  unsigned subset = 0;
  for (const char c : name) {
    // letters are searched for the capital, so they are expected in capitals, as ActorLetters
    // gives them; a repeated letter such as "UU" is refused.
    const auto j = letters.find(UpperLetter(c));
    if (!IsLetter(c) || j == std::string_view::npos) return std::nullopt;
    if (subset & (1u << j)) return std::nullopt;
    subset |= 1u << j;
  }
  return subset;
}

LogLinearFit FitMargins(const std::vector<double>& counts,
                        const std::vector<unsigned>& margins, int df) {
  LogLinearFit fit;
  fit.df = df;
  const auto cells = static_cast<unsigned>(counts.size());
  double total = 0;
  for (const double c : counts) total += c;
  std::array<double, kMaxCells> observed{}, fitted{}, start{}, fittedMargin{},
      ratio{};
  for (unsigned s = 0; s < cells; ++s) {
    // Counts become shares of the total, which must not be zero: ComputeActorFigures returns
    // before fitting a table whose total is zero.
    observed[s] = counts[s] / total;
    fitted[s] = 1.0 / cells;
  }
  // Each margin's observed cells, indexed by the margin cell s & margin.
  std::vector<std::array<double, kMaxCells>> observedMargin(margins.size());
  // The observed margins do not change while fitting, so they are summed once.
  for (std::size_t m = 0; m < margins.size(); ++m) {
    observedMargin[m].fill(0);
    for (unsigned s = 0; s < cells; ++s)
      observedMargin[m][s & margins[m]] += observed[s];
  }
  while (true) {
    // The limit is tested before an iteration, so a fit that does not settle stops after exactly
    // kMaxFittingIterations iterations.
    if (fit.iterations == kMaxFittingIterations) {
      fit.sentence = NotSettled(fit.iterations);
      return fit;
    }
    // A fit that does not settle runs for seconds: now and then it looks
    // whether it is to stop.
    if (fit.iterations % 4096 == 0) StopIfAsked();
    // The table before the iteration is kept so that the change measures the whole iteration, over
    // all margins.
    start = fitted;
    for (std::size_t m = 0; m < margins.size(); ++m) {
      const unsigned margin = margins[m];
      std::fill_n(fittedMargin.begin(), cells, 0.0);
      // The fitted margin is summed again for each margin, because fitting the one before it has
      // changed the table.
      for (unsigned s = 0; s < cells; ++s)
        fittedMargin[s & margin] += fitted[s];
      // Each cell is scaled by its margin cell's observed / fitted ratio. A
      // margin cell fitted to zero or less stays as it is, as the window's
      // pairs do: an empty margin cell is met without a division by zero.
      for (unsigned t = 0; t < cells; ++t) {
        if ((t & ~margin) != 0) continue;
        const double f = fittedMargin[t];
        // For example, a margin cell observed at 0.3 and fitted at 0.25 scales each of its cells
        // by 1.2.
        ratio[t] = f > 0 ? observedMargin[m][t] / f : 1.0;
      }
      for (unsigned s = 0; s < cells; ++s) fitted[s] *= ratio[s & margin];
    }
    ++fit.iterations;
    double change = 0;
    for (unsigned s = 0; s < cells; ++s)
      change = change + std::fabs(fitted[s] - start[s]);
    fit.convergence = change;
    // A NaN or infinite change ends the fit with kNotFinite instead of comparing against the
    // threshold.
    if (!std::isfinite(change)) {
      fit.sentence = kNotFinite;
      return fit;
    }
    if (change <= kConvergenceThreshold) break;
  }
  double bits = 0;
  for (unsigned s = 0; s < cells; ++s) {
    // Cells observed or fitted at zero add nothing to the divergence, so no log of zero is taken.
    if (!(observed[s] > 0) || !(fitted[s] > 0)) continue;
    bits =
        bits + NatsToBits(PortableLog(observed[s] / fitted[s]) * observed[s]);
  }
  fit.settled = true;
  fit.I = ToRoundedMillibits(bits);
  // G2 is 2 n ln 2 times the unrounded bits, not the rounded I: with n = 100 and 0.01 bits, G2 ≈
  // 1.386.
  fit.G2 = 2 * total * std::numbers::ln2 * bits;
  fit.p = ChiSquareUpperTail(fit.G2, df);
  return fit;
}

ActorFigures ComputeActorFigures(std::string_view letters,
                                 const std::vector<std::string>& counts,
                                 const std::vector<std::string>& names,
                                 char decimalPoint, const CountWords& words) {
  ActorFigures figures;
  figures.letters = ActorLetters(letters);
  const int n = figures.actors();
  const unsigned cells = 1u << n;
  const unsigned all = cells - 1;
  // Four actors need exactly 16 counts.
  if (counts.size() != cells) {
    throw std::invalid_argument("A table of " + std::to_string(n) +
                                " actors has " + std::to_string(cells) +
                                " counts, not " +
                                std::to_string(counts.size()) + ".");
  }

  std::vector<float> read(cells);
  for (unsigned s = 0; s < cells; ++s) {
    const std::string name =
        names.empty() ? SubsetName(figures.letters, s) : names.at(s);
    try {
      // The first count that does not read ends the table, with the sentence and the subset of
      // that count.
      read[s] = ReadCount(counts[s], kOther, name, decimalPoint, words);
    } catch (const RunFailure& failure) {
      figures.sentence = failure.what();
      figures.refused = s;
      return figures;
    }
  }
  std::vector<double> wide(cells);
  double total = 0;
  for (unsigned s = 0; s < cells; ++s) {
    wide[s] = read[s];
    total += wide[s];
  }
  // A zero total is refused by running a three-actor table whose only count is "0", so the
  // sentence matches the window's; blankness is judged over all the counts.
  if (total == 0) {
    // Said as a table of three actors says it: its run is refused at once.
    CountTexts zero;
    zero.U = "0";
    const CountWords unplaced = {
        .blank = words.blank, .enter = words.enter, .type = words.type};
    figures.sentence = TableSentence(
        RunTable(zero, kCellNames, '.', RShown::kSum, unplaced).sentence,
        std::all_of(counts.begin(), counts.end(), IsBlankCount), words);
    return figures;
  }
  figures.total = total;

  // Each triad's counts are what the window would be given: the 32-bit sums
  // of the cells that agree on its three actors, added in ascending order of
  // index, written as the shortest texts that read back as those sums.
  for (const unsigned subset : SubsetsOfSize(n, 3)) {
    const std::array<unsigned, kCellCount> cellSubset =
        TriadCellSubsets(subset);
    const auto cellOf = [&](unsigned s) {
      return CellOf((s & cellSubset[kU]) != 0, (s & cellSubset[kI]) != 0,
                    (s & cellSubset[kG]) != 0);
    };
    std::array<float, kCellCount> collapsed{};
    // Floats are summed in ascending order of index, as the window's 32-bit sums are.
    for (unsigned s = 0; s < cells; ++s) collapsed[cellOf(s)] += read[s];
    Triad triad;
    triad.subset = subset;
    triad.name = SubsetName(figures.letters, subset);
    for (int k = 0; k < kCellCount; ++k) {
      triad.cellNames[k] = SubsetName(figures.letters, cellSubset[k]);
      TextOf(triad.counts, static_cast<Cell>(k)) = ShortestText(collapsed[k]);
    }
    triad.run = RunTable(triad.counts, triad.CellNameViews(), '.',
                         RShown::kTwoDecimals, words);
    figures.triads.push_back(std::move(triad));
  }
  const auto shown = [&](std::size_t t) {
    // A triad's T takes part in the ordering only when its run shows it.
    return figures.triads[t].run[Figure::kT].change ==
           FigureText::Change::kShow;
  };
  for (std::size_t t = 0; t < figures.triads.size(); ++t)
    figures.byT.push_back(t);
  // Shown triads come before the rest, the most negative T first; equal and unshown triads keep
  // the order of SubsetsOfSize.
  std::stable_sort(figures.byT.begin(), figures.byT.end(),
                   [&](std::size_t a, std::size_t b) {
                     if (shown(a) != shown(b)) return shown(a);
                     return shown(a) &&
                            figures.triads[a].run[Figure::kT].value <
                                figures.triads[b].run[Figure::kT].value;
                   });

  // Entropies of every margin, in bits, from the 64-bit shares.
  std::vector<double> p(cells);
  for (unsigned s = 0; s < cells; ++s) p[s] = wide[s] / total;
  // H[0] stays 0, the entropy of the empty margin.
  std::vector<double> H(cells, 0.0);
  for (unsigned subset = 1; subset < cells; ++subset)
    H[subset] = Entropy(p, subset);

  double coinformation = 0;
  // Inclusion–exclusion: odd-sized margins are added and even-sized ones subtracted, so for three
  // actors T = H(U)+H(I)+H(G)−H(UI)−H(UG)−H(IG)+H(UIG).
  for (unsigned subset = 1; subset < cells; ++subset) {
    coinformation = (std::popcount(subset) % 2 == 1)
                        ? coinformation + H[subset]
                        : coinformation - H[subset];
  }
  // For three actors a shown triad T is used as it is, so that the table and its one triad agree
  // to the last digit.
  figures.T = (n == 3 && shown(0)) ? figures.triads[0].run[Figure::kT].value
                                   : ToRoundedMillibits(coinformation);
  figures.MR = (n % 2 == 1) ? figures.T : -figures.T;
  // -0 compares equal to 0, so this assignment turns it into +0.
  if (figures.MR == 0) figures.MR = 0;  // never "-0"

  for (const unsigned subset : SubsetsOfSize(n, 2)) {
    const unsigned low = subset & (~subset + 1);
    figures.pairs.push_back(subset);
    // low is the pair's first actor, so MI = H(a) + H(b) − H(ab).
    figures.MI.push_back(
        ToRoundedMillibits(H[low] + H[subset ^ low] - H[subset]));
  }

  double singles = 0, leaveOneOut = 0;
  for (int j = 0; j < n; ++j) {
    singles = singles + H[1u << j];
    leaveOneOut = leaveOneOut + H[all ^ (1u << j)];
  }
  // TC is the sum of single entropies minus the joint one; DTC is the sum of the leave-one-out
  // entropies minus (N−1) times the joint one; O is their difference.
  const double tc = singles - H[all];
  const double dtc = leaveOneOut - (n - 1) * H[all];
  figures.TC = ToRoundedMillibits(tc);
  figures.DTC = ToRoundedMillibits(dtc);
  figures.O = ToRoundedMillibits(tc - dtc);

  std::vector<unsigned> highest, twoWay;
  for (unsigned subset = 0; subset < cells; ++subset) {
    // The (N−1)-sized subsets are the highest margins below the whole table; the two-sized ones
    // are the pairs.
    if (std::popcount(subset) == n - 1) highest.push_back(subset);
    if (std::popcount(subset) == 2) twoWay.push_back(subset);
  }
  figures.fit = FitMargins(wide, highest, 1);
  // For three actors the (N-1)-way margins are the two-way ones.
  figures.fit2 =
      (n == 3) ? figures.fit
               : FitMargins(wide, twoWay,
                            static_cast<int>(cells - 1 - n - twoWay.size()));
  return figures;
}

}  // namespace quindle
