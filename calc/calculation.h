// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The windowless calculation behind the Run button: eight count texts in,
// T(uig), I (ABC->AB:AC:BC), R and the last convergence value out.
#pragma once

#include <string>

#include "calc/read_count.h"
#include "calc/types.h"

namespace quindle {

// The eight count texts, named by their cells, in the order the calculation
// reads them: U, I, G, UI, UG, IG, UIG, other.
struct CountTexts {
  std::string U, I, G, UI, UG, IG, UIG, other;
};

// The text of one cell's count.
const std::string& TextOf(const CountTexts& texts, Cell cell);
std::string& TextOf(CountTexts& texts, Cell cell);

// Reads the eight counts, U first and other last, each refusal naming its
// count by `names` in `words`. Throws RunFailure for the first count that
// does not read.
RelationCounts ReadCounts(const CountTexts& texts,
                          const CellNames& names = kCellNames,
                          char decimalPoint = '.',
                          const CountWords& words = kWindowWords);

// The 32-bit total and the eight 32-bit shares count / total. Throws
// RunFailure when the total is zero or beyond the range of a 32-bit float, or
// when a count is so large beside the total that its share cannot be held:
// every figure formed from such shares would be meaningless. The sentence is
// in `words`, without the place where.
CellProbabilities FormProbabilities(const RelationCounts& counts,
                                    const CountWords& words = kWindowWords);

// The whole computation. Every result goes to `sink` as soon as it is known;
// a refusal of the counts comes before the first report and names the count
// by `names`. Counts are read with `decimalPoint` (see ReadCount). Refusals
// are in `words`.
RunResults RunCalculation(const CountTexts& texts, ResultSink& sink,
                          const CellNames& names = kCellNames,
                          char decimalPoint = '.',
                          const CountWords& words = kWindowWords);

// The same from counts already read.
RunResults RunCalculation(const RelationCounts& counts, ResultSink& sink,
                          const CountWords& words = kWindowWords);

}  // namespace quindle
