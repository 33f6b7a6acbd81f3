// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The windowless calculation behind the Run button: eight count texts in,
// T(uig), I (ABC->AB:AC:BC), R and the last convergence value out.
//
// Cells are numbered in one fixed order everywhere in this library, index
// k - 1 = 4g + 2u + i (g the most significant bit, then u, then i):
//   0 other, 1 I, 2 U, 3 UI, 4 G, 5 IG, 6 UG, 7 UIG.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quindle {

inline constexpr int kCellCount = 8;

// Cell indices in cell order.
enum Cell : int { kOther, kI, kU, kUI, kG, kIG, kUG, kUIG };

// The texts of the eight count fields, in the order the researcher reads the
// window's captions: U, I, G, UI, UG, IG, UIG, other.
struct CountTexts {
  std::string U, I, G, UI, UG, IG, UIG, other;
};

// The eight counts, one 32-bit float per cell, in cell order.
struct RelationCounts {
  float other = 0, I = 0, U = 0, UI = 0, G = 0, IG = 0, UG = 0, UIG = 0;
};

// Count / total for each cell, 32-bit, indexed by Cell.
using CellProbabilities = std::array<float, kCellCount>;

struct CellValues {
  double observed = 0;  // the cell's probability, widened to 64 bits
  double fitted = 0;    // the current fitted value
  double before = 0;    // the fitted value before the current fitting step
};

// The table shared by the fitting and the divergence, indexed by Cell.
using CellTable = std::array<CellValues, kCellCount>;

struct RunResults {
  double T = 0;  // T(uig), millibits, rounded to two decimals
  double I = 0;  // I (ABC->AB:AC:BC), millibits, rounded to two decimals
  double R = 0;  // T + I
  double convergence = 0;  // convergence value of the last fitting iteration
};

// Receives each result the moment it is known, in the order
// ReportTransmission, ReportConvergence (once per fitting iteration),
// ReportDivergence, ReportR.
class ResultSink {
 public:
  virtual ~ResultSink() = default;
  virtual void ReportTransmission(double T) = 0;
  virtual void ReportConvergence(double convergence) = 0;
  virtual void ReportDivergence(double I) = 0;
  virtual void ReportR(double R) = 0;

 protected:
  ResultSink() = default;
  ResultSink(const ResultSink&) = default;
  ResultSink& operator=(const ResultSink&) = default;
};

// A run that cannot complete. what() is a sentence for the researcher, shown
// as it stands.
class RunFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The caption of the label beside each cell's count field, indexed by Cell.
// Refusals name a cell by it, so the researcher finds the field at once.
extern const std::array<std::string_view, kCellCount> kCellCaptions;

// The count in one field. A blank text (empty or only spaces) is exactly 0;
// otherwise the text must be one decimal number, optionally signed, with '.'
// as the decimal point and an optional exponent, spaces allowed around it.
// Throws RunFailure naming `caption` when the text is not such a number or
// lies beyond the range of a 32-bit float.
float ReadCount(std::string_view text, std::string_view caption);

// Reads the eight fields, U first and other last. Throws RunFailure for the
// first field that does not read.
RelationCounts ReadCounts(const CountTexts& texts);

// The 32-bit total and the eight 32-bit shares count / total. Throws
// RunFailure when the total is zero or beyond the range of a 32-bit float, or
// when a count is so large beside the total that its share cannot be held:
// every figure formed from such shares would be meaningless.
CellProbabilities FormProbabilities(const RelationCounts& counts);

// The whole computation. Every result goes to `sink` as soon as it is known;
// a refusal of the counts comes before the first report.
RunResults RunCalculation(const CountTexts& texts, ResultSink& sink);

}  // namespace quindle
