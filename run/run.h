// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// One run of one table turned into what is shown: for each figure, whether
// its text stays, is replaced or is emptied, with the sentence that explains
// a failure and the count it is about. The window, the page, the file tool
// and the packages all show a run through this, so what a failed run leaves
// behind is decided here and nowhere else.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "calc/calculation.h"

namespace quindle {

// What a run does to the text shown for one figure.
struct FigureText {
  enum class Change { kKeep, kShow, kEmpty };
  Change change = Change::kKeep;
  std::string text;  // kShow: the number as the researcher sees it
  double value = 0;  // kShow: the number itself
};

struct RunOutcome {
  // Indexed by Figure, whose order is also the order they are written in.
  std::array<FigureText, kFigureCount> figures;
  long long iterations = 0;     // fitting iterations run
  std::string sentence;         // why the run failed; empty when it did not
  std::optional<Cell> refused;  // the count whose text was refused, if one
  // The counts as read, once they have been: figures beyond the four are
  // formed from these, never from the texts again.
  std::optional<RelationCounts> counts;
  // Figures a front-end asked for beyond these four, in its columns' order.
  std::vector<FigureText> more;
  // Set when a bootstrap was asked for and the counts, not whole numbers of
  // units (weighted or fractional counts), could not be resampled: its
  // columns in `more` are empty, and the run says so once for all tables.
  bool notResampled = false;

  const FigureText& operator[](Figure figure) const {
    return figures[static_cast<int>(figure)];
  }
};

// Runs the calculation on `texts`, read with `decimalPoint`; a refusal names
// a count by `names`, and is said in `words` (see TableSentence).
//
// A completed run shows all four figures. A refusal of the counts comes
// before any figure is known and keeps every text as it was, so that a
// correction can be run again at once. A run that fails after showing its
// T(uig) (a fitting that cannot settle, or a figure that would not be a
// number) shows the last convergence value, or empties it when the fitting
// did not start, and empties I and R: no figure of an earlier run may stand
// beside the new T(uig).
//
// R is the sum of the rounded T(uig) and I. The window shows the sum as it
// is (kSum); files and the packages (kTwoDecimals) show the two decimals it
// has by construction ("-0.07", not "-0.0699999999999998"), with the double
// nearest to them as its value.
enum class RShown { kSum, kTwoDecimals };
RunOutcome RunTable(const CountTexts& texts,
                    const CellNames& names = kCellNames,
                    char decimalPoint = '.', RShown r = RShown::kSum,
                    const CountWords& words = kWindowWords);

// A refusal of a table's counts together in `words`: outside the window, a
// table whose every count is blank is said to be so, and the sentence
// begins with where the table is, if the words say.
std::string TableSentence(const std::string& sentence, bool everyCountBlank,
                          const CountWords& words);

// A count given as a number (a numeric column of a data frame) as the text
// that reads back as the 32-bit float nearest to it, so that it is read as
// a typed count is: every whole number below 2^24 reads as itself, exactly
// as its digits typed would. A number no count can hold (not a number,
// infinite, or beyond a float's range) keeps a text that the reading refuses
// with its sentence.
std::string CountTextOf(double number);

}  // namespace quindle
