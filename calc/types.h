// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// What the stages of a run share: the cells and their order, the widths of
// the numbers, the table the fitting and the divergence work on, the sink
// that hears each result and the failure that ends a run.
//
// Cells are numbered in one fixed order everywhere in this library: a
// cell's index is its pattern of actors present, 4g + 2u + i (g the most
// significant bit, then u, then i):
//   0 other, 1 I, 2 U, 3 UI, 4 G, 5 IG, 6 UG, 7 UIG.
#pragma once

#include <array>
#include <cfloat>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Every figure is fixed to the last bit by the width of each operation. An
// x87 build would keep 32-bit sums and 64-bit products at 80 bits and print
// other figures without a word, so it is refused here.
static_assert(FLT_EVAL_METHOD == 0,
              "Quindle's figures need each float and double operation rounded "
              "to its own width: build with SSE2 arithmetic (-msse2 "
              "-mfpmath=sse on 32-bit x86).");

namespace quindle {

inline constexpr int kCellCount = 8;

// Cell indices in cell order. The cells of one actor alone are that actor's
// bit; every other cell is the union of its actors' bits. This is the one
// place the pattern is written: everything else asks Holds and CellOf.
enum Cell : int {
  kOther = 0,
  kI = 1,
  kU = 2,
  kUI = kU | kI,
  kG = 4,
  kIG = kI | kG,
  kUG = kU | kG,
  kUIG = kU | kI | kG
};

// Whether the units of `cell` have `actor` (kU, kI or kG).
constexpr bool Holds(Cell cell, Cell actor) { return (cell & actor) != 0; }

// The cell of the units that have u, i and g as told.
constexpr Cell CellOf(bool u, bool i, bool g) {
  return static_cast<Cell>((u ? kU : 0) | (i ? kI : 0) | (g ? kG : 0));
}

// The four cells for which `holds` is true, in cell order: half the cells,
// as a margin's cell or a parity takes them.
template <typename Predicate>
constexpr std::array<Cell, 4> HalfTheCells(Predicate holds) {
  std::array<Cell, 4> cells{};
  std::size_t n = 0;
  for (int k = 0; k < kCellCount; ++k) {
    const auto cell = static_cast<Cell>(k);
    if (holds(cell)) cells[n++] = cell;
  }
  return cells;
}

// The four cells that have `actor` (or lack it, `present` false), in cell
// order: summed, one cell of the margin of `actor`.
constexpr std::array<Cell, 4> CellsWith(Cell actor, bool present) {
  return HalfTheCells([&](Cell cell) { return Holds(cell, actor) == present; });
}

// Two cells that differ only in whether `actor` is present: summed, one
// cell of the margin of the other two actors.
struct CellPair {
  Cell without, with;
};

// The four pairs that differ in `actor`, in cell order.
constexpr std::array<CellPair, 4> PairsOver(Cell actor) {
  std::array<CellPair, 4> pairs{};
  const std::array<Cell, 4> without = CellsWith(actor, false);
  for (std::size_t n = 0; n < pairs.size(); ++n) {
    pairs[n] = {without[n], static_cast<Cell>(without[n] | actor)};
  }
  return pairs;
}

// The order researchers write the cells in, and columns and sentences name
// them in: the relations, each actor alone, then other.
inline constexpr std::array<Cell, kCellCount> kWrittenOrder = {
    kUI, kUG, kIG, kUIG, kU, kI, kG, kOther};

// A name for each cell's count, indexed by Cell: what a refusal calls the
// count, so that the researcher finds it. The window names a count by the
// caption beside its field, a file of tables by its column.
using CellNames = std::array<std::string_view, kCellCount>;

// The cells' own short names.
inline constexpr CellNames kCellNames = {"other", "I",  "U",  "UI",
                                         "G",     "IG", "UG", "UIG"};

// The words of the sentences that refuse a table's counts, for the one who
// gave them. The window asks the researcher to type into its fields, where
// the counts are in view; a file's or a data frame's sentences say where the
// table is and what to write there.
struct CountWords {
  // Where the table is ("line 12"), beginning each sentence about its counts
  // together; empty where there is none to name.
  std::string_view where = {};
  // What a count left blank is ("empty" in a file, "missing" in a data
  // frame), for a table whose every count is; empty in the window, which
  // asks for a count instead.
  std::string_view blank = {};
  // How a sentence asks for a count written otherwise.
  std::string_view enter = "Enter";
  std::string_view type = "Type";
};

// The window's words, which every caller has unless it gives its own.
inline constexpr CountWords kWindowWords = {};

// The four figures of a run, in the order a run shows them: T(uig) as soon
// as it is known, the convergence value when the fitting is over, then I
// (ABC->AB:AC:BC) and R.
enum class Figure : int { kT, kConvergence, kI, kR };
inline constexpr int kFigureCount = 4;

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
// as it stands. cell() names the count whose text was refused, so that the
// window can take the researcher straight to its field; it is empty when the
// counts were refused together, or the fitting or a figure failed.
class RunFailure : public std::runtime_error {
 public:
  explicit RunFailure(const std::string& message,
                      std::optional<Cell> cell = std::nullopt)
      : std::runtime_error(message), cell_(cell) {}
  std::optional<Cell> cell() const { return cell_; }

 private:
  std::optional<Cell> cell_;
};

// Why a run ends when one of its figures comes out as no number at all
// (infinite or NaN): the shares, or the sums formed from them, overflowed.
inline constexpr const char* kNotFinite =
    "The counts are too extreme for their shares, or the sums of their "
    "shares, to be formed: a figure would not be a number. Negative counts "
    "can cause this; check their signs.";

}  // namespace quindle
