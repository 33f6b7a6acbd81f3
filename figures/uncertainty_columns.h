// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// How sure a table's figures are, as columns beside them: what each
// front-end asks for, the columns' names and each table's values, the same
// texts in the tool, the packages and the page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calc/calculation.h"
#include "figures/bootstrap.h"
#include "run/run.h"

namespace quindle {

struct UncertaintyRequest {
  bool standardErrors = false;  // T_se, I_se, G2, p and T_mm
  int replicates = 0;           // B of the bootstrap; 0: none
  double level = 0.95;
  std::uint64_t seed = 1;  // below 2^53, so that every front-end holds it

  bool any() const { return standardErrors || replicates > 0; }
};

// Why the text of B, of the level or of the seed is refused, as a sentence
// without its full stop; empty when it holds a value the request takes: B a
// whole number from 100 to 10000000, the level a share between 0 and 1, the
// seed a whole number from 0 to 2^53 - 1.
std::string ReplicatesProblem(const std::string& text);
std::string LevelProblem(const std::string& text);
std::string SeedProblem(const std::string& text);

// The columns asked for, in their order: T_se, I_se, G2, p, T_mm; then the
// BCa bounds T_lo, T_hi, I_lo, I_hi, R_lo, R_hi, the percentile bounds
// T_pct_lo ... R_pct_hi and the seed.
std::vector<std::string> UncertaintyColumns(const UncertaintyRequest& request);

struct UncertaintyFigures {
  std::vector<FigureText> figures;  // one per column; kEmpty when not formed
  std::string sentence;  // why none could be formed; empty when they were
};

// The figures of the table of `texts` (counts a run has read: they are not
// refused again here) in row `row` of its file, the first table being row 1.
// `workspace` is the calling thread's own.
// A refusal names a count by `names`.
UncertaintyFigures ComputeUncertaintyFigures(const CountTexts& texts,
                                             const CellNames& names,
                                             char decimalPoint,
                                             std::uint64_t row,
                                             const UncertaintyRequest& request,
                                             BootstrapWorkspace& workspace);

}  // namespace quindle
