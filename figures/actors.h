// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Tables of three to six actors, each named by a letter: every triad as the
// window would show it, every pair's mutual information, the N-way
// co-information, the two log-linear fits with their likelihood-ratio test,
// and total correlation, dual total correlation and O-information.
//
// A table of N actors has 2^N counts, indexed by subset: bit j of the index
// is set when the actor of letter j (in the order the letters were given) is
// present. Index 0 is `other`, where no actor is.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/calculation.h"
#include "run/run.h"

namespace quindle {

inline constexpr int kMinActors = 3;
inline constexpr int kMaxActors = 6;

// The actors' letters, checked: three to six letters, none twice, in
// capitals. Throws std::invalid_argument with a sentence otherwise.
std::string ActorLetters(std::string_view letters);

// The name of a subset's count: its letters in the actors' order ("UP"), or
// "other" for the empty one.
std::string SubsetName(std::string_view letters, unsigned subset);

// The subset of the table's actors that each cell of the triad `subset`
// (three actors' bits) stands for, indexed by Cell: the triad's first actor
// is u, its second i, its third g.
std::array<unsigned, kCellCount> TriadCellSubsets(unsigned subset);

// The subsets of `size` of `n` actors in the order researchers list them:
// by the positions of their letters, as UI UG UP IG IP GP for UIGP.
std::vector<unsigned> SubsetsOfSize(int n, int size);

// The subset a count is named by: its letters in any order and case ("gu"
// is UG), or "other". Nothing when the name is no count of these actors (a
// letter not among them, or one named twice).
std::optional<unsigned> SubsetNamed(std::string_view letters,
                                    std::string_view name);

// A log-linear fit by iterative proportional fitting, from the uniform
// table. An iteration fits each margin in turn, in ascending order of its
// subset index; its convergence value is the change the whole iteration made,
// summed over the cells, and the fitting stops after the first iteration
// whose value is at most kConvergenceThreshold (the window's one millionth).
// A fitting that has not stopped after kMaxFittingIterations iterations does
// not settle: it has a sentence and no figures.
struct LogLinearFit {
  bool settled = false;
  double I = 0;   // divergence from the fit, millibits, rounded to two decimals
  double G2 = 0;  // likelihood-ratio statistic, 2 n ln 2 I (I in bits)
  int df = 0;     // degrees of freedom
  double p = 0;   // upper tail of chi-square with df degrees of freedom
  double convergence = 0;  // of the last iteration
  std::int64_t iterations = 0;
  std::string sentence;  // why it did not settle
};

// One triad: the table collapsed onto three actors and the window's run of
// it. Its first actor stands for u, its second for i, its third for g.
struct Triad {
  unsigned subset = 0;  // the three actors' bits
  std::string name;     // their letters, "UIP"
  CountTexts counts;    // the collapsed counts as texts that read back exactly
  // Its cells named by their actors ("UP" for the cell UI of UIP), indexed
  // by Cell: what its run and its figures call a count.
  std::array<std::string, kCellCount> cellNames;
  RunOutcome run;

  CellNames CellNameViews() const;
};

struct ActorFigures {
  std::string letters;
  // Why the table has no figures (a count that does not read, a total of
  // zero); empty when it has them.
  std::string sentence;
  std::optional<unsigned> refused;  // the subset whose count was refused
  // Set when the table has figures:
  double total = 0;  // n, the sum of the counts
  double T = 0;      // N-way co-information, millibits; the triad's T for N = 3
  double MR = 0;     // mutual redundancy, (-1)^(N+1) T
  std::vector<Triad> triads;      // in the order of SubsetsOfSize
  std::vector<std::size_t> byT;   // triads, most negative T first
  std::vector<unsigned> pairs;    // the pairs, in the order of SubsetsOfSize
  std::vector<double> MI;         // their mutual information, millibits
  LogLinearFit fit;               // to all (N-1)-way margins
  LogLinearFit fit2;              // to all two-way margins
  double TC = 0, DTC = 0, O = 0;  // millibits

  int actors() const { return static_cast<int>(letters.size()); }
};

// The figures of one table of `letters` (checked by ActorLetters) from its
// 2^N count texts, indexed by subset. Counts are read as the window reads
// them, with `decimalPoint`; a refusal names the count as `names` does
// (indexed by subset; SubsetName when empty), in `words` (see RunTable).
ActorFigures ComputeActorFigures(std::string_view letters,
                                 const std::vector<std::string>& counts,
                                 const std::vector<std::string>& names = {},
                                 char decimalPoint = '.',
                                 const CountWords& words = kWindowWords);

// The fit of `counts` (indexed by subset, 2^N of them) to the margins of
// `margins` (subsets), from the uniform table, with `df` degrees of freedom.
LogLinearFit FitMargins(const std::vector<double>& counts,
                        const std::vector<unsigned>& margins, int df);

}  // namespace quindle
