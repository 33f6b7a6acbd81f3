// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "calc/calculation.h"

#include <cmath>
#include <string>

#include "calc/divergence.h"
#include "calc/fitting.h"
#include "calc/number_text.h"
#include "calc/text.h"
#include "calc/transmission.h"

namespace quindle {

// Each named cell returns its own text; kUIG, and any Cell value no case names, falls through to
// the UIG text.
const std::string& TextOf(const CountTexts& texts, Cell cell) {
  switch (cell) {
    case kOther:
      return texts.other;
    case kI:
      return texts.I;
    case kU:
      return texts.U;
    case kUI:
      return texts.UI;
    case kG:
      return texts.G;
    case kIG:
      return texts.IG;
    case kUG:
      return texts.UG;
    case kUIG:
      break;
  }
  return texts.UIG;
}

// Reuses the const overload and casts the const away again; `texts` came in non-const, so the
// reference may be written.
std::string& TextOf(CountTexts& texts, Cell cell) {
  return const_cast<std::string&>(
      TextOf(static_cast<const CountTexts&>(texts), cell));
}

// Counts are read in the order U, I, G, UI, UG, IG, UIG, other, and ReadCount's first refusal
// propagates, so a bad UI text is reported even when IG and other are bad too.
RelationCounts ReadCounts(const CountTexts& texts, const CellNames& names,
                          char decimalPoint, const CountWords& words) {
  RelationCounts c;
  c.U = ReadCount(texts.U, kU, names[kU], decimalPoint, words);
  c.I = ReadCount(texts.I, kI, names[kI], decimalPoint, words);
  c.G = ReadCount(texts.G, kG, names[kG], decimalPoint, words);
  c.UI = ReadCount(texts.UI, kUI, names[kUI], decimalPoint, words);
  c.UG = ReadCount(texts.UG, kUG, names[kUG], decimalPoint, words);
  c.IG = ReadCount(texts.IG, kIG, names[kIG], decimalPoint, words);
  c.UIG = ReadCount(texts.UIG, kUIG, names[kUIG], decimalPoint, words);
  c.other = ReadCount(texts.other, kOther, names[kOther], decimalPoint, words);
  return c;
}

CellProbabilities FormProbabilities(const RelationCounts& c,
                                    const CountWords& words) {
  // Added from the left, each partial sum rounded to 32 bits: with counts
  // near 2^24 the order decides which ones are lost.
  const float total = c.U + c.I + c.G + c.UI + c.UG + c.IG + c.UIG + c.other;
  // The window asks for what to type; elsewhere the sentence says what the
  // counts need.
  const bool window = words.blank.empty();
  // Negative counts can bring this about as well: U = 5 and I = -5 give 0.
  if (total == 0) {
    throw RunFailure(
        window ? "The counts add up to 0, so no shares can be formed. Enter at "
                 "least one count, and counts that do not cancel out."
               : "The counts add up to 0, so no shares can be formed: at least "
                 "one count must be other than 0, and the counts must not "
                 "cancel out.");
  }
  // The float sum overflows to infinity, for example U = I = 3e38 adds up to beyond about 3.4e38.
  if (!std::isfinite(total)) {
    throw RunFailure(
        window ? "The counts add up to more than the largest number this "
                 "program can hold (about 3.4e38). Enter smaller counts, for "
                 "example in thousands."
               : "The counts add up to more than the largest number this "
                 "program can hold (about 3.4e38): " +
                     Lower(words.enter) +
                     " smaller counts, for example in thousands.");
  }
  // Value-initialized, so a cell not assigned below would stay at 0.
  CellProbabilities p{};
  p[kU] = c.U / total;
  p[kI] = c.I / total;
  p[kG] = c.G / total;
  p[kOther] = c.other / total;
  p[kUI] = c.UI / total;
  p[kIG] = c.IG / total;
  p[kUG] = c.UG / total;
  p[kUIG] = c.UIG / total;
  // A finite total can still be tiny beside a count: with U = 3e38, I = -3e38 and G = 0.001, the
  // left-to-right sum is 0.001, and 3e38 / 0.001 overflows to infinity.
  for (const float share : p) {
    if (!std::isfinite(share)) {
      throw RunFailure("The counts add up to " + ShortestText(total) +
                       ", too little beside the counts themselves for their "
                       "shares to be held. Check the signs of the counts.");
    }
  }
  return p;
}

RunResults RunCalculation(const CountTexts& texts, ResultSink& sink,
                          const CellNames& names, char decimalPoint,
                          const CountWords& words) {
  // Every count is read and checked before the sink hears anything, so a refusal never follows a
  // partial report.
  return RunCalculation(ReadCounts(texts, names, decimalPoint, words), sink,
                        words);
}

RunResults RunCalculation(const RelationCounts& counts, ResultSink& sink,
                          const CountWords& words) {
  // Throws before the first report, so the sink gets nothing for counts that cannot form shares.
  const CellProbabilities p = FormProbabilities(counts, words);

  // Finite shares can still overflow the 32-bit sums of the margins, or the
  // fitting; no figure that is not a number is ever reported as a result.
  const auto finite = [](double figure) {
    if (!std::isfinite(figure)) throw RunFailure(kNotFinite);
    return figure;
  };
  RunResults results;
  // T reaches the sink before the fitting starts, so it stays reported even when the fitting later
  // throws.
  results.T = finite(ComputeTransmission(p));
  sink.ReportTransmission(results.T);

  CellTable table{};
  // FitTwoWayMargins throws on a non-finite convergence value itself, so that value needs no
  // `finite` check here.
  results.convergence = FitTwoWayMargins(p, table, sink);

  // R is T plus I, with T already rounded, so the three reported figures add up.
  const Divergence d = ComputeDivergence(table, results.T);
  results.I = finite(d.I);
  results.R = finite(d.R);
  sink.ReportDivergence(results.I);
  sink.ReportR(results.R);
  return results;
}

}  // namespace quindle
