// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "figures/uncertainty_columns.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "calc/number_text.h"

namespace quindle {
namespace {

constexpr const char* kStandardErrorColumns[] = {"T_se", "I_se", "G2", "p",
                                                 "T_mm"};
constexpr const char* kBootstrapColumns[] = {
    "T_lo",     "T_hi",     "I_lo",     "I_hi",     "R_lo",     "R_hi",
    "T_pct_lo", "T_pct_hi", "I_pct_lo", "I_pct_hi", "R_pct_lo", "R_pct_hi",
    "seed"};

FigureText Shown(double value) {
  if (std::isnan(value)) return {FigureText::Change::kEmpty, {}, 0};
  return {FigureText::Change::kShow, ResultText(value), value};
}

// The value of `text` when it is one finite number, as strtod reads it.
bool NumberOf(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && std::isfinite(value);
}

// Whether `text` is a whole number from `low` to `high`.
bool WholeIn(const std::string& text, double low, double high) {
  double value = 0;
  return NumberOf(text, value) && value == std::floor(value) &&
         value >= low && value <= high;
}

}  // namespace

UncertaintyRequest CheckedUncertaintyRequest(bool standardErrors,
                                             double replicates, double level,
                                             double seed,
                                             const UncertaintyWords& words) {
  const auto fail = [](std::string_view argument, std::string_view rule,
                       double given) {
    throw std::invalid_argument(std::string(argument) + " is " +
                                std::string(rule) + ", not " +
                                ShortestText(given));
  };
  UncertaintyRequest request;
  request.standardErrors = standardErrors;
  if (!(replicates == 0 || (replicates >= 100 && replicates <= 10'000'000 &&
                            replicates == std::trunc(replicates)))) {
    fail(words.bootstrap,
         "the number of resamples of each table, from 100 to 10000000 (2000 "
         "is usual)",
         replicates);
  }
  request.replicates = static_cast<int>(replicates);
  if (!(level > 0 && level < 1)) {
    fail(words.level, "a share between 0 and 1, such as 0.95", level);
  }
  request.level = level;
  if (std::isnan(seed)) return request;
  if (request.replicates == 0) {
    throw std::invalid_argument(std::string(words.seed) +
                                " is the seed of the bootstrap: give " +
                                std::string(words.bootstrap) + " too");
  }
  if (!(seed >= 0 && seed <= 0x1p53 - 1 && seed == std::trunc(seed))) {
    fail(words.seed, "a whole number from 0 to 2^53 - 1", seed);
  }
  request.seed = static_cast<std::uint64_t>(seed);
  return request;
}

std::string ReplicatesProblem(const std::string& text) {
  return WholeIn(text, 100, 10'000'000)
             ? std::string()
             : "B is the number of resamples of each table, from 100 to "
               "10000000 (2000 is usual), not " + text;
}

std::string LevelProblem(const std::string& text) {
  double level = 0;
  return NumberOf(text, level) && level > 0 && level < 1
             ? std::string()
             : "the level is a share between 0 and 1, such as 0.95, not " +
                   text;
}

std::string SeedProblem(const std::string& text) {
  return WholeIn(text, 0, 9007199254740991.0)  // 2^53 - 1
             ? std::string()
             : "the seed is a whole number from 0 to 2^53 - 1, not " + text;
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

UncertaintyFigures ComputeUncertaintyFigures(const CountTexts& texts,
                                             const CellNames& names,
                                             char decimalPoint,
                                             std::uint64_t row,
                                             const UncertaintyRequest& request,
                                             BootstrapWorkspace& workspace) {
  UncertaintyFigures out;
  const std::size_t columns = UncertaintyColumns(request).size();
  try {
    const RelationCounts counts = ReadCounts(texts, names, decimalPoint);
    if (request.standardErrors) {
      const Uncertainty u = ComputeUncertainty(counts, names);
      for (const double value : {u.T_se, u.I_se, u.G2, u.p, u.T_mm}) {
        out.figures.push_back(Shown(value));
      }
    }
    if (request.replicates > 0) {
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
      out.figures.push_back({FigureText::Change::kShow,
                             std::to_string(request.seed),
                             static_cast<double>(request.seed)});
    }
  } catch (const RunFailure& failure) {
    out.figures.assign(columns, {FigureText::Change::kEmpty, {}, 0});
    out.sentence = failure.what();
  }
  return out;
}

void AddUncertaintyFigures(RunOutcome& outcome, const CountTexts& texts,
                           const CellNames& names, char decimalPoint,
                           std::uint64_t row, const UncertaintyRequest& request,
                           BootstrapWorkspace& workspace) {
  if (!request.any()) return;
  outcome.more.assign(UncertaintyColumns(request).size(),
                      {FigureText::Change::kEmpty, {}, 0});
  if (!outcome.sentence.empty()) return;
  UncertaintyFigures figures = ComputeUncertaintyFigures(
      texts, names, decimalPoint, row, request, workspace);
  outcome.more = std::move(figures.figures);
  if (!figures.sentence.empty()) outcome.sentence = std::move(figures.sentence);
}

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

void BootstrapWorkspaces::GiveBack(
    std::unique_ptr<BootstrapWorkspace> workspace) {
  const std::lock_guard<std::mutex> lock(mutex_);
  idle_.push_back(std::move(workspace));
}

}  // namespace quindle
