// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "run/run.h"

#include <cfloat>
#include <charconv>
#include <cmath>

#include "calc/number_text.h"
#include "calc/text.h"
#include "calc/units.h"

namespace quindle {
namespace {

// Keeps what is shown: T at once, and of the convergence values only the
// last (a slow table reports hundreds of thousands within one run, and no
// one could see any but the last).
class OutcomeSink final : public ResultSink {
 public:
  OutcomeSink(RunOutcome& outcome, RShown r) : outcome_(outcome), r_(r) {}

  void ReportTransmission(double T) override { Show(Figure::kT, T); }
  void ReportConvergence(double convergence) override {
    ++outcome_.iterations;
    lastConvergence_ = convergence;
  }
  void ReportDivergence(double I) override {
    Show(Figure::kConvergence, lastConvergence_);
    Show(Figure::kI, I);
  }
  void ReportR(double R) override {
    // A sum of two values of two decimals is within a few units of the
    // last place of its decimal, which the rounding recovers.
    Show(Figure::kR, r_ == RShown::kTwoDecimals ? RoundToHundredths(R) : R);
  }

  void EndAfterTransmission() {
    if (outcome_.iterations > 0) {
      Show(Figure::kConvergence, lastConvergence_);
    } else {
      Empty(Figure::kConvergence);
    }
    Empty(Figure::kI);
    Empty(Figure::kR);
  }

 private:
  void Show(Figure figure, double value) {
    FigureText& f = outcome_.figures[static_cast<int>(figure)];
    f.change = FigureText::Change::kShow;
    f.text = ResultText(value);
    f.value = value;
  }
  void Empty(Figure figure) {
    outcome_.figures[static_cast<int>(figure)] = {
        FigureText::Change::kEmpty, {}, 0};
  }

  RunOutcome& outcome_;
  RShown r_;
  double lastConvergence_ = 0;
};

}  // namespace

std::string TableSentence(const std::string& sentence, bool everyCountBlank,
                          const CountWords& words) {
  if (words.blank.empty()) return sentence;
  const std::string said =
      everyCountBlank ? "Every count is " + std::string(words.blank) + "."
                      : sentence;
  if (words.where.empty() || said.empty()) return said;
  return std::string(words.where) + ": " + LowerLetter(said[0]) +
         said.substr(1);
}

RunOutcome RunTable(const CountTexts& texts, const CellNames& names,
                    char decimalPoint, RShown r, const CountWords& words) {
  RunOutcome outcome;
  OutcomeSink sink(outcome, r);
  try {
    outcome.counts = ReadCounts(texts, names, decimalPoint, words);
    RunCalculation(*outcome.counts, sink, words);
  } catch (const RunFailure& failure) {
    if (outcome[Figure::kT].change == FigureText::Change::kShow) {
      sink.EndAfterTransmission();
    }
    outcome.sentence = failure.what();
    outcome.refused = failure.cell();
    if (!failure.cell()) {
      bool blank = true;
      for (int k = 0; k < kCellCount && blank; ++k) {
        blank = IsBlankCount(TextOf(texts, static_cast<Cell>(k)));
      }
      outcome.sentence = TableSentence(outcome.sentence, blank, words);
    }
  }
  return outcome;
}

std::string CountTextOf(double number) {
  // Most counts are whole: their digits, made without the search for the
  // shortest digits, which would take longer than the rest of the table.
  if (std::fabs(number) < 0x1p24 && number == std::trunc(number) &&
      !(number == 0 && std::signbit(number))) {
    char digits[16];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, static_cast<long>(number))
            .ptr;
    return std::string(digits, end);
  }
  // Numbers from here on round to an infinite float (FLT_MAX is odd, so the
  // tie goes up); converting them would be undefined.
  constexpr double kFloatOverflow = static_cast<double>(FLT_MAX) + 0x1p103;
  if (!(std::fabs(number) < kFloatOverflow)) return ShortestText(number);
  const auto nearest = static_cast<float>(number);
  if (nearest == 0 && number != 0) return ShortestText(number);
  return ShortestText(nearest);
}

}  // namespace quindle
