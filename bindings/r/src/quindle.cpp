// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The package's tables, computed by Quindle's C interface: R's values are
// turned into its plain arrays on R's own thread, the tables are computed
// on every core with no call into R, and the answers are turned back into
// R's values on R's thread: R's interpreter must never be entered from
// another thread.
#include "bindings/c/quindle.h"

#include <Rcpp.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "capi.h"

namespace {

constexpr int kCellCount = 8;

}  // namespace

// The count columns among `header`, in cell order (other, I, U, UI, G, IG,
// UG, UIG), counted from 1; or, for a frame whose columns cannot be
// understood, the sentence that says why.
// [[Rcpp::export(.count_columns)]]
SEXP CountColumns(Rcpp::CharacterVector header) {
  const quindle_r::Names names(header);
  const quindle_r::Answer answer(
      quindle_count_columns(names.data(), names.size()));
  quindle_r::StopIfFailed(answer.get());
  if (quindle_status(answer.get()) == QUINDLE_REFUSED) {
    return Rcpp::wrap(quindle_r::MessageOf(answer.get()));
  }
  Rcpp::IntegerVector columns(kCellCount);
  const std::vector<int64_t> found =
      quindle_r::NumbersOf(answer.get(), "counts");
  for (int k = 0; k < kCellCount; ++k) {
    columns[k] = static_cast<int>(found.at(static_cast<std::size_t>(k))) + 1;
  }
  return columns;
}

namespace {

// An R error for a call refused for its request, which alone can be: the
// sentence naming the argument out of range.
void StopIfRefused(const quindle_answer* answer) {
  quindle_r::StopIfFailed(answer);
  if (quindle_status(answer) == QUINDLE_REFUSED) {
    Rcpp::stop(quindle_r::MessageOf(answer) + ".");
  }
}

}  // namespace

// The columns the arguments uncertainty, bootstrap (0: none), level and
// seed (NA: the default) add, in order; an R error naming the argument out
// of range.
// [[Rcpp::export(.uncertainty_columns)]]
std::vector<std::string> UncertaintyColumnNames(bool standardErrors,
                                                double replicates, double level,
                                                double seed) {
  const quindle_uncertainty request =
      quindle_r::UncertaintyOf(standardErrors, replicates, level, seed);
  const quindle_words words = quindle_r::PackageWords();
  const quindle_r::Answer answer(quindle_uncertainty_columns(&request, &words));
  StopIfRefused(answer.get());
  return quindle_r::TextsOf(answer.get(), "columns");
}

// Every row's figures. `counts` holds the eight count columns in cell order,
// `names` what a refusal calls each count, `threads` the threads to use (0:
// one a core); a missing count leaves its row without figures, unless
// `missingAsZero`. `standardErrors`, `replicates` (0: none), `level` and
// `seed` (NA: the default) ask for the columns of how sure the figures are,
// which come before `error`. With the figures, `warning`: how many rows a
// missing count left without figures, and `failed`: how many tables were
// not computed in full; each an empty text when there are none.
// [[Rcpp::export(.compute_tables)]]
Rcpp::List ComputeTables(Rcpp::List counts, Rcpp::CharacterVector names,
                         int threads, bool missingAsZero, bool standardErrors,
                         double replicates, double level, double seed) {
  if (counts.size() != kCellCount || names.size() != kCellCount) {
    Rcpp::stop("eight count columns are needed");
  }
  const quindle_uncertainty request =
      quindle_r::UncertaintyOf(standardErrors, replicates, level, seed);
  const quindle_words words = quindle_r::PackageWords();
  const std::vector<std::string> moreNames =
      UncertaintyColumnNames(standardErrors, replicates, level, seed);
  const quindle_r::CountColumns columns(counts);
  const quindle_r::Names cellNames(names);
  const R_xlen_t rows = columns.rows;
  const auto n = static_cast<std::size_t>(rows);

  Rcpp::NumericVector figures[4] = {
      Rcpp::NumericVector(rows), Rcpp::NumericVector(rows),
      Rcpp::NumericVector(rows), Rcpp::NumericVector(rows)};
  std::vector<int64_t> iterations(n);
  std::vector<uint8_t> ran(n);
  const quindle_figures out{REAL(figures[0]),  REAL(figures[1]),
                            REAL(figures[2]),  REAL(figures[3]),
                            iterations.data(), ran.data()};
  std::vector<double> more(n * moreNames.size());
  const quindle_r::Answer answer(
      quindle_tables(columns.columns.data(), cellNames.data(), rows, threads,
                     missingAsZero ? 1 : 0, &words, &request, nullptr,
                     quindle_r::WatchR, nullptr, &out, more.data()));
  StopIfRefused(answer.get());

  Rcpp::IntegerVector iterationColumn(rows);
  for (R_xlen_t r = 0; r < rows; ++r) {
    for (Rcpp::NumericVector& figure : figures) {
      figure[r] = quindle_r::NaOf(figure[r]);
    }
    // A fitting runs at most ten million iterations: an int holds them.
    const auto row = static_cast<std::size_t>(r);
    iterationColumn[r] =
        ran[row] ? static_cast<int>(iterations[row]) : NA_INTEGER;
  }
  Rcpp::List result = Rcpp::List::create(
      Rcpp::Named("T_mbit") = figures[0], Rcpp::Named("I_mbit") = figures[1],
      Rcpp::Named("R_mbit") = figures[2],
      Rcpp::Named("convergence") = figures[3],
      Rcpp::Named("iterations") = iterationColumn);
  for (std::size_t c = 0; c < moreNames.size(); ++c) {
    Rcpp::NumericVector column(rows);
    for (std::size_t row = 0; row < n; ++row) {
      column[static_cast<R_xlen_t>(row)] = quindle_r::NaOf(more[c * n + row]);
    }
    result.push_back(column, moreNames[c]);
  }
  result.push_back(quindle_r::NotesOf(answer.get(), rows), "error");
  result.push_back(quindle_r::MessageOf(answer.get()), "warning");
  result.push_back(quindle_r::TextOf(answer.get(), "failed"), "failed");
  return result;
}

// The letters of `actors` as checked, in capitals: list(letters), or
// list(error), the sentence refusing them.
// [[Rcpp::export(.actor_letters)]]
Rcpp::List ActorLettersOf(std::string actors) {
  const quindle_words words = quindle_r::PackageWords();
  const quindle_r::Answer answer(quindle_actor_letters(actors.c_str(), &words));
  quindle_r::StopIfFailed(answer.get());
  if (quindle_status(answer.get()) == QUINDLE_REFUSED) {
    return Rcpp::List::create(Rcpp::Named("error") =
                                  quindle_r::MessageOf(answer.get()));
  }
  return Rcpp::List::create(Rcpp::Named("letters") =
                                quindle_r::TextOf(answer.get(), "letters"));
}

namespace {

// What quindle_actor_columns answers for `header`, and the kind of each
// figure column.
constexpr int64_t kNumber = 0, kWhole = 1;

quindle_r::Answer ActorColumnsOf(const quindle_r::Names& header,
                                 const std::string& actors,
                                 const quindle_uncertainty& request) {
  const quindle_words words = quindle_r::PackageWords();
  quindle_r::Answer answer(quindle_actor_columns(
      header.data(), header.size(), actors.c_str(), &words, &request));
  quindle_r::StopIfFailed(answer.get());
  return answer;
}

}  // namespace

// The columns of tables of `actors` among `header`: list(letters, counts,
// names, kinds, note), the letters as checked, the count columns by subset
// (counted from 1), the figure columns' names and kinds ("number", "whole",
// "text"), and a warning naming label columns named like counts of other
// actors (or an empty text); or the sentence refusing the call. The
// request, as .compute_tables() takes it, adds its columns of each triad.
// [[Rcpp::export(.actor_columns)]]
SEXP ActorColumns(Rcpp::CharacterVector header, std::string actors,
                  bool standardErrors, double replicates, double level,
                  double seed) {
  const quindle_uncertainty request =
      quindle_r::UncertaintyOf(standardErrors, replicates, level, seed);
  const quindle_r::Answer answer =
      ActorColumnsOf(quindle_r::Names(header), actors, request);
  if (quindle_status(answer.get()) == QUINDLE_REFUSED) {
    return Rcpp::wrap(quindle_r::MessageOf(answer.get()));
  }
  std::vector<int> counts;
  for (const int64_t column : quindle_r::NumbersOf(answer.get(), "counts")) {
    counts.push_back(static_cast<int>(column) + 1);
  }
  std::vector<std::string> kinds;
  for (const int64_t kind : quindle_r::NumbersOf(answer.get(), "kinds")) {
    kinds.push_back(kind == kNumber  ? "number"
                    : kind == kWhole ? "whole"
                                     : "text");
  }
  return Rcpp::List::create(
      Rcpp::Named("letters") = quindle_r::TextOf(answer.get(), "letters"),
      Rcpp::Named("counts") = counts,
      Rcpp::Named("names") = quindle_r::TextsOf(answer.get(), "names"),
      Rcpp::Named("kinds") = kinds,
      Rcpp::Named("note") = quindle_r::TextOf(answer.get(), "note"));
}

// Every row's figures as tables of `letters`: `counts` the count columns by
// subset, `names` their names. Without `longForm`, one column a figure
// column; with it, one row a table and measure: table (counted from 1),
// measure, subset, value and error. With them, `warning` (rows a missing
// count left without figures) and `failed` (tables not computed in full).
// The request, as .compute_tables() takes it, adds how sure each triad is.
// [[Rcpp::export(.compute_actors)]]
Rcpp::List ComputeActors(Rcpp::List counts, Rcpp::CharacterVector names,
                         std::string letters, int threads, bool missingAsZero,
                         bool longForm, bool standardErrors, double replicates,
                         double level, double seed) {
  const quindle_uncertainty request =
      quindle_r::UncertaintyOf(standardErrors, replicates, level, seed);
  const quindle_words words = quindle_r::PackageWords();
  const quindle_r::Names countNames(names);
  // The figure columns, as the count columns alone give them.
  const quindle_r::Answer found = ActorColumnsOf(countNames, letters, request);
  if (quindle_status(found.get()) == QUINDLE_REFUSED) {
    Rcpp::stop(quindle_r::MessageOf(found.get()));
  }
  const std::vector<std::string> columnNames =
      quindle_r::TextsOf(found.get(), "names");
  const std::vector<int64_t> kinds = quindle_r::NumbersOf(found.get(), "kinds");
  std::size_t numbers = 0;
  for (const int64_t kind : kinds) numbers += kind == kNumber || kind == kWhole;

  const quindle_r::CountColumns columns(counts);
  const R_xlen_t rows = columns.rows;
  const auto n = static_cast<std::size_t>(rows);
  std::vector<double> figures(longForm ? 0 : n * numbers);
  const quindle_r::Answer answer(quindle_actor_tables(
      columns.columns.data(), countNames.data(), rows, letters.c_str(), threads,
      missingAsZero ? 1 : 0, longForm ? 1 : 0, &words, &request, nullptr,
      quindle_r::WatchR, nullptr, figures.data()));
  quindle_r::StopIfFailed(answer.get());
  if (quindle_status(answer.get()) == QUINDLE_REFUSED) {
    Rcpp::stop(quindle_r::MessageOf(answer.get()));
  }

  Rcpp::List out;
  if (longForm) {
    const std::vector<int64_t> tables =
        quindle_r::NumbersOf(answer.get(), "tables");
    const auto size = static_cast<R_xlen_t>(tables.size());
    const double* values = nullptr;
    quindle_answer_reals(answer.get(), "values", &values);
    const std::vector<std::string> measures =
        quindle_r::TextsOf(answer.get(), "measures");
    const std::vector<std::string> subsets =
        quindle_r::TextsOf(answer.get(), "subsets");
    Rcpp::IntegerVector table(size);
    Rcpp::NumericVector value(size);
    Rcpp::CharacterVector measure(size), subset(size);
    for (R_xlen_t r = 0; r < size; ++r) {
      const auto at = static_cast<std::size_t>(r);
      table[r] = static_cast<int>(tables[at]) + 1;
      value[r] = quindle_r::NaOf(values[at]);
      measure[r] = quindle_r::Utf8(measures[at]);
      subset[r] = quindle_r::Utf8(subsets[at]);
    }
    out = Rcpp::List::create(
        Rcpp::Named("table") = table, Rcpp::Named("measure") = measure,
        Rcpp::Named("subset") = subset, Rcpp::Named("value") = value,
        Rcpp::Named("error") = quindle_r::NotesOf(answer.get(), size));
  } else {
    // The rankings, one a row for each text column but the last, the
    // error, which the notes hold.
    const std::vector<std::string> rankings =
        quindle_r::TextsOf(answer.get(), "rankings");
    const std::size_t rankingColumns =
        static_cast<std::size_t>(kinds.size()) - numbers - 1;
    std::size_t number = 0, ranking = 0;
    for (std::size_t c = 0; c < kinds.size(); ++c) {
      const std::string& name = columnNames[c];
      if (c + 1 == kinds.size()) {
        out.push_back(quindle_r::NotesOf(answer.get(), rows), name);
      } else if (kinds[c] != kNumber && kinds[c] != kWhole) {
        Rcpp::CharacterVector texts(rows);
        for (std::size_t row = 0; row < n; ++row) {
          const std::string& text = rankings[row * rankingColumns + ranking];
          texts[static_cast<R_xlen_t>(row)] =
              text.empty() ? NA_STRING : quindle_r::Utf8(text);
        }
        ++ranking;
        out.push_back(texts, name);
      } else if (kinds[c] == kWhole && name != "seed") {
        // Iterations and degrees of freedom: at most ten million. The seed,
        // up to 2^53 - 1, stays a double, as beside tables of three.
        Rcpp::IntegerVector wholes(rows);
        for (std::size_t row = 0; row < n; ++row) {
          const double value = figures[number * n + row];
          wholes[static_cast<R_xlen_t>(row)] =
              std::isnan(value) ? NA_INTEGER : static_cast<int>(value);
        }
        ++number;
        out.push_back(wholes, name);
      } else {
        Rcpp::NumericVector values(rows);
        for (std::size_t row = 0; row < n; ++row) {
          values[static_cast<R_xlen_t>(row)] =
              quindle_r::NaOf(figures[number * n + row]);
        }
        ++number;
        out.push_back(values, name);
      }
    }
  }
  out.push_back(quindle_r::MessageOf(answer.get()), "warning");
  out.push_back(quindle_r::TextOf(answer.get(), "failed"), "failed");
  return out;
}
