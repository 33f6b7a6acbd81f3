// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "calc/calculation.h"

#include <cmath>
#include <string>

#include "calc/divergence.h"
#include "calc/fitting.h"
#include "calc/number_text.h"
#include "calc/transmission.h"

namespace quindle {

const std::array<std::string_view, kCellCount> kCellCaptions = {
    "other",
    "# of industry units without relations (I)",
    "# of university units without relations (U)",
    "# of university-industry relations (UI)",
    "# of governmental units without relations (G)",
    "# of industry-government relations (IG)",
    "# of university-government relations (UG)",
    "# of university-industry government relations (UIG)",
};

RelationCounts ReadCounts(const CountTexts& texts) {
  RelationCounts c;
  c.U = ReadCount(texts.U, kU);
  c.I = ReadCount(texts.I, kI);
  c.G = ReadCount(texts.G, kG);
  c.UI = ReadCount(texts.UI, kUI);
  c.UG = ReadCount(texts.UG, kUG);
  c.IG = ReadCount(texts.IG, kIG);
  c.UIG = ReadCount(texts.UIG, kUIG);
  c.other = ReadCount(texts.other, kOther);
  return c;
}

CellProbabilities FormProbabilities(const RelationCounts& c) {
  // Added from the left, each partial sum rounded to 32 bits: with counts
  // near 2^24 the order decides which ones are lost.
  const float total = c.U + c.I + c.G + c.UI + c.UG + c.IG + c.UIG + c.other;
  if (total == 0) {
    throw RunFailure(
        "The counts add up to 0, so no shares can be formed. Enter at least "
        "one count, and counts that do not cancel out.");
  }
  if (!std::isfinite(total)) {
    throw RunFailure(
        "The counts add up to more than the largest number this program can "
        "hold (about 3.4e38). Enter smaller counts, for example in thousands.");
  }
  CellProbabilities p{};
  p[kU] = c.U / total;
  p[kI] = c.I / total;
  p[kG] = c.G / total;
  p[kOther] = c.other / total;
  p[kUI] = c.UI / total;
  p[kIG] = c.IG / total;
  p[kUG] = c.UG / total;
  p[kUIG] = c.UIG / total;
  for (const float share : p) {
    if (!std::isfinite(share)) {
      throw RunFailure("The counts add up to " + ShortestText(total) +
                       ", too little beside the counts themselves for their "
                       "shares to be held. Check the signs of the counts.");
    }
  }
  return p;
}

RunResults RunCalculation(const CountTexts& texts, ResultSink& sink) {
  const CellProbabilities p = FormProbabilities(ReadCounts(texts));

  // Finite shares can still overflow the 32-bit sums of the margins, or the
  // fitting; no figure that is not a number is ever reported as a result.
  const auto finite = [](double figure) {
    if (!std::isfinite(figure)) throw RunFailure(kNotFinite);
    return figure;
  };
  RunResults results;
  results.T = finite(ComputeTransmission(p));
  sink.ReportTransmission(results.T);

  CellTable table{};
  results.convergence = FitTwoWayMargins(p, table, sink);

  const Divergence d = ComputeDivergence(table, results.T);
  results.I = finite(d.I);
  results.R = finite(d.R);
  sink.ReportDivergence(results.I);
  sink.ReportR(results.R);
  return results;
}

}  // namespace quindle
