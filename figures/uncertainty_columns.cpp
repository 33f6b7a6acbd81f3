// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "figures/uncertainty_columns.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "calc/number_text.h"
#include "figures/uncertainty.h"

namespace quindle {
namespace {

// The order must match the five values ComputeUncertaintyFigures pushes (T_se, I_se, G2, p, T_mm),
// and UncertaintyColumns takes its size to pad a row.
constexpr const char* kStandardErrorColumns[] = {"T_se", "I_se", "G2", "p",
                                                 "T_mm"};
// Thirteen names: a lo and hi for each of the six intervals in the order they are pushed (BCa T,
// I, R, then percentile T, I, R), then the seed.
constexpr const char* kBootstrapColumns[] = {
    "T_lo",     "T_hi",     "I_lo",     "I_hi",     "R_lo",
    "R_hi",     "T_pct_lo", "T_pct_hi", "I_pct_lo", "I_pct_hi",
    "R_pct_lo", "R_pct_hi", "seed"};

// A NaN figure becomes an empty cell, not the text of a NaN; every other value is shown and kept
// as a number.
FigureText Shown(double value) {
  if (std::isnan(value)) return {FigureText::Change::kEmpty, {}, 0};
  // -0 == 0 holds, so this turns -0 into +0 and leaves other values as they are.
  if (value == 0) value = 0;  // -0 is shown as 0
  return {FigureText::Change::kShow, ResultText(value), value};
}

// Counts the bootstrap could resample but for their fractions: none
// negative (a refusal of its own), one at least not whole.
bool FractionalCounts(const RelationCounts& counts) {
  // Returns false at the first negative count, even after a fraction: with counts {1.5, -2, ...}
  // the bootstrap still runs and refuses the table with its own sentence.
  const CellCounts n = CountsOf(counts);
  bool fraction = false;
  for (const double count : n) {
    if (count < 0) return false;
    fraction = fraction || count != std::floor(count);
  }
  return fraction;
}

// Empty when taken; otherwise, for example, "--level is a share between 0 and 1, such as 0.95, not
// 1.5", with the value as the front-end received it.
std::string Problem(const GivenNumber& given, std::string_view word,
                    std::string_view rule, bool taken) {
  if (taken) return {};
  return std::string(word) + " is " + std::string(rule) + ", not " +
         given.shown;
}

// NaN fails every comparison, so a value that was not one finite number is never whole.
bool WholeIn(double value, double low, double high) {
  return value == std::floor(value) && value >= low && value <= high;
}

}  // namespace

// strtod must read the whole text: "12x" leaves end on 'x' and gives NaN. Empty text is tested
// apart because end would then sit on the terminator. "inf" and "nan" parse but are not finite, so
// they become NaN too. `shown` keeps the text as typed.
GivenNumber GivenNumber::FromText(const std::string& text) {
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value)) value = NAN;
  return {value, text};
}

GivenNumber GivenNumber::FromDouble(double value) {
  return {value, ShortestText(value)};
}

std::string ReplicatesProblem(const GivenNumber& replicates,
                              std::string_view word) {
  return Problem(replicates, word,
                 "the number of resamples of each table, from 100 to "
                 "10000000 (2000 is usual)",
                 WholeIn(replicates.value, 100, 10'000'000));
}

std::string LevelProblem(const GivenNumber& level, std::string_view word) {
  return Problem(level, word, "a share between 0 and 1, such as 0.95",
                 level.value > 0 && level.value < 1);
}

// Every whole number up to 2^53 - 1 is exact in a double, so the cast to uint64 below keeps the
// seed's value.
std::string SeedProblem(const GivenNumber& seed, std::string_view word) {
  return Problem(seed, word, "a whole number from 0 to 2^53 - 1",
                 WholeIn(seed.value, 0, 0x1p53 - 1));
}

// Checks run in this order: B, then the level, then a seed without B, then the seed's value. Only
// the first problem is thrown.
UncertaintyRequest CheckedUncertaintyRequest(
    bool standardErrors, const std::optional<GivenNumber>& replicates,
    const GivenNumber& level, const std::optional<GivenNumber>& seed,
    const UncertaintyWords& words) {
  const auto check = [](const std::string& problem) {
    if (!problem.empty()) throw std::invalid_argument(problem);
  };
  UncertaintyRequest request;
  request.standardErrors = standardErrors;
  if (replicates) {
    check(ReplicatesProblem(*replicates, words.bootstrap));
    // Exact: B has passed as whole and at most 10000000.
    request.replicates = static_cast<int>(replicates->value);
  }
  check(LevelProblem(level, words.level));
  request.level = level.value;
  if (!seed) return request;
  // A B that passed its rule is at least 100, so 0 here means no B was given.
  if (request.replicates == 0) {
    throw std::invalid_argument(std::string(words.seed) +
                                " is the seed of the bootstrap: give " +
                                std::string(words.bootstrap) + " too");
  }
  check(SeedProblem(*seed, words.seed));
  request.seed = static_cast<std::uint64_t>(seed->value);
  return request;
}

// B 0 and a NaN seed stand for "not given". Any other B, such as 50 or 2.5, is passed on and
// refused by its rule.
UncertaintyRequest CheckedUncertaintyRequest(bool standardErrors,
                                             double replicates, double level,
                                             double seed,
                                             const UncertaintyWords& words) {
  const auto given = [](double value, bool absent) {
    return absent ? std::nullopt
                  : std::optional<GivenNumber>(GivenNumber::FromDouble(value));
  };
  return CheckedUncertaintyRequest(
      standardErrors, given(replicates, replicates == 0),
      GivenNumber::FromDouble(level), given(seed, std::isnan(seed)), words);
}

std::vector<std::string> UncertaintyColumns(const UncertaintyRequest& request) {
  std::vector<std::string> columns;
  if (request.standardErrors) {
    columns.assign(std::begin(kStandardErrorColumns),
                   std::end(kStandardErrorColumns));
  }
  if (request.replicates > 0) {
    columns.insert(columns.end(), std::begin(kBootstrapColumns),
                   std::end(kBootstrapColumns));
  }
  return columns;
}

UncertaintyFigures ComputeUncertaintyFigures(const RelationCounts& counts,
                                             const CellNames& names,
                                             std::uint64_t row,
                                             const UncertaintyRequest& request,
                                             BootstrapWorkspace& workspace) {
  UncertaintyFigures out;
  // The width is known before anything is computed, so a failure or a skipped bootstrap still
  // yields one figure per column.
  const std::size_t columns = UncertaintyColumns(request).size();
  try {
    if (request.standardErrors) {
      const Uncertainty u = ComputeUncertainty(counts, names);
      // G2 is twice a sum of n log(n/m) that cannot be negative; a negative
      // sum is the rounding of a table that fits its margins, so G2 is 0.
      const double G2 = u.G2 < 0 ? 0 : u.G2;
      for (const double value : {u.T_se, u.I_se, G2, u.p, u.T_mm}) {
        out.figures.push_back(Shown(value));
      }
    }
    if (request.replicates > 0 && FractionalCounts(counts)) {
      // Keeps the five standard figures already pushed and fills the 13 bootstrap columns with
      // empty ones.
      out.figures.resize(columns, {FigureText::Change::kEmpty, {}, 0});
      out.notResampled = true;
    } else if (request.replicates > 0) {
      BootstrapSettings settings;
      settings.replicates = request.replicates;
      settings.level = request.level;
      settings.seed = request.seed;
      const BootstrapIntervals b =
          Bootstrap(counts, row, settings, workspace, names);
      for (const Interval& i : {b.T.bca, b.I.bca, b.R.bca, b.T.percentile,
                                b.I.percentile, b.R.percentile}) {
        out.figures.push_back(Shown(i.lo));
        out.figures.push_back(Shown(i.hi));
      }
      // The seed is below 2^53, so its double is exact and its text is its full decimal value.
      out.figures.push_back({FigureText::Change::kShow,
                             std::to_string(request.seed),
                             static_cast<double>(request.seed)});
    }
  } catch (const RunFailure& failure) {
    // Drops any figures formed before the failure. Only RunFailure is caught here; other
    // exceptions go on to the caller.
    out.figures.assign(columns, {FigureText::Change::kEmpty, {}, 0});
    out.sentence = failure.what();
  }
  return out;
}

void AddUncertaintyFigures(RunOutcome& outcome, const CellNames& names,
                           std::uint64_t row, const UncertaintyRequest& request,
                           BootstrapWorkspace& workspace) {
  if (!request.any()) return;
  // The row is given its full width before the check below, so a failed run still fills every
  // requested column, all of them empty.
  outcome.more.assign(UncertaintyColumns(request).size(),
                      {FigureText::Change::kEmpty, {}, 0});
  if (!outcome.sentence.empty() || !outcome.counts) return;
  UncertaintyFigures figures = ComputeUncertaintyFigures(
      *outcome.counts, names, row, request, workspace);
  outcome.more = std::move(figures.figures);
  outcome.notResampled = figures.notResampled;
  if (!figures.sentence.empty()) outcome.sentence = std::move(figures.sentence);
}

// With one table: "--bootstrap: 1 table has counts ... : its bootstrap columns are empty, ...".
// With more, "tables have" and "their".
std::string NotResampledSentence(std::size_t tables,
                                 std::string_view bootstrap) {
  return std::string(bootstrap) + ": " + std::to_string(tables) +
         (tables == 1 ? " table has" : " tables have") +
         " counts that are not whole numbers (weighted or fractional "
         "counts), and the bootstrap resamples whole units (papers): " +
         (tables == 1 ? "its" : "their") +
         " bootstrap columns are empty, every other figure is computed.";
}

// Reuses the last workspace given back, if there is one, and makes a new one outside the lock if
// none is idle. The pool grows to the most workspaces lent at once, and Lent's destructor returns
// each one.
BootstrapWorkspaces::Lent BootstrapWorkspaces::Lend() {
  std::unique_ptr<BootstrapWorkspace> workspace;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      workspace = std::move(idle_.back());
      idle_.pop_back();
    }
  }
  if (!workspace) workspace = std::make_unique<BootstrapWorkspace>();
  return Lent(*this, std::move(workspace));
}

// Reached from Lent's destructor. Taking the lock is needed because threads give back workspaces
// while others borrow them.
void BootstrapWorkspaces::GiveBack(
    std::unique_ptr<BootstrapWorkspace> workspace) {
  const std::lock_guard<std::mutex> lock(mutex_);
  idle_.push_back(std::move(workspace));
}

}  // namespace quindle
