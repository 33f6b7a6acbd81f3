// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The package's bridge to the shared run. R's values are turned into plain
// C++ values on R's own thread, the tables are computed on every core with
// no call into R, and the results are turned back on R's thread: R's
// interpreter must never be entered from another thread.
#include <Rcpp.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "capi.h"
#include "figures/uncertainty_columns.h"
#include "interrupt.h"
#include "run/rows.h"
#include "run/run.h"
#include "sheets/actor_file.h"
#include "sheets/table_file.h"

namespace {

using quindle::Cell;
using quindle::Figure;
using quindle::FigureText;
using quindle::kCellCount;

// One count column in C++ values: texts as the window's fields hold them,
// or numbers; and a mark for R's NA, a count no one knows.
struct CountColumn {
  bool numeric = false;
  std::vector<std::string> texts;
  std::vector<double> numbers;
  std::vector<unsigned char> missing;
};

CountColumn ToCountColumn(SEXP column, R_xlen_t rows) {
  CountColumn out;
  if (Rf_xlength(column) != rows) {
    Rcpp::stop("a count column's length differs from the others'");
  }
  switch (TYPEOF(column)) {
    case STRSXP:
      out.texts.resize(rows);
      out.missing.resize(rows);
      for (R_xlen_t r = 0; r < rows; ++r) {
        const SEXP text = STRING_ELT(column, r);
        // Every text is read as UTF-8, the window's own encoding, whatever
        // encoding R keeps it in.
        if (text == NA_STRING) {
          out.missing[r] = 1;
        } else {
          out.texts[r] = Rf_translateCharUTF8(text);
        }
      }
      break;
    case REALSXP: {
      out.numeric = true;
      const double* values = REAL(column);
      out.numbers.assign(values, values + rows);
      out.missing.resize(rows);
      // R_IsNA, not ISNAN: NA is missing, NaN is refused.
      for (R_xlen_t r = 0; r < rows; ++r) out.missing[r] = R_IsNA(values[r]);
      break;
    }
    case INTSXP: {
      out.numeric = true;
      const int* values = INTEGER(column);
      out.numbers.resize(rows);
      out.missing.resize(rows);
      for (R_xlen_t r = 0; r < rows; ++r) {
        out.missing[r] = values[r] == NA_INTEGER;
        out.numbers[r] = out.missing[r] ? 0 : values[r];
      }
      break;
    }
    default:
      Rcpp::stop("a count column is neither numbers nor text");
  }
  return out;
}

// The sentences an R function warns with: how many rows a missing count
// left without figures, and how many of `rows` were not computed in full;
// each empty when there are none.
void AddRowProblems(Rcpp::List& out, std::size_t missingRows,
                    std::size_t failedRows, std::size_t rows) {
  out.push_back(missingRows == 0 ? std::string()
                                 : quindle::MissingRowsSentence(
                                       missingRows, "missing = \"zero\""),
                "warning");
  out.push_back(failedRows == 0
                    ? std::string()
                    : quindle::FailedRowsSentence(failedRows, rows, "error"),
                "failed");
}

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

namespace {
// The request of the arguments uncertainty, bootstrap (0: none), level and
// seed (NA: the default); an R error naming the argument out of range.
quindle::UncertaintyRequest RequestOf(bool standardErrors, double replicates,
                                      double level, double seed) {
  try {
    return quindle::CheckedUncertaintyRequest(standardErrors, replicates, level,
                                              seed,
                                              {"bootstrap", "level", "seed"});
  } catch (const std::invalid_argument& error) {
    Rcpp::stop(std::string(error.what()) + ".");
  }
}
}  // namespace

// The letters of `actors` as checked, in capitals: list(letters), or
// list(error), the sentence refusing them.
// [[Rcpp::export(.actor_letters)]]
Rcpp::List ActorLettersOf(std::string actors) {
  try {
    return Rcpp::List::create(
        Rcpp::Named("letters") =
            quindle::tables::ActorLettersOf(actors, "actors"));
  } catch (const quindle::tables::FileError& error) {
    return Rcpp::List::create(Rcpp::Named("error") = std::string(error.what()));
  }
}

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
  std::vector<std::string> names(header.size());
  for (R_xlen_t c = 0; c < header.size(); ++c) {
    if (header[c] != NA_STRING) names[c] = Rf_translateCharUTF8(header[c]);
  }
  std::string problem;
  try {
    const std::string letters =
        quindle::tables::ActorLettersOf(actors, "actors");
    const quindle::UncertaintyRequest request =
        RequestOf(standardErrors, replicates, level, seed);
    const quindle::tables::ActorLayout layout =
        quindle::tables::FindFrameActorColumns(names, letters, request);
    Rcpp::IntegerVector counts(layout.countColumn.size());
    for (std::size_t s = 0; s < layout.countColumn.size(); ++s) {
      counts[static_cast<R_xlen_t>(s)] =
          static_cast<int>(layout.countColumn[s]) + 1;
    }
    std::vector<std::string> figureNames, kinds;
    for (const quindle::tables::ActorColumn& column : layout.columns) {
      figureNames.push_back(column.name);
      kinds.push_back(!column.number ? "text"
                      : column.whole ? "whole"
                                     : "number");
    }
    return Rcpp::List::create(
        Rcpp::Named("letters") = layout.letters, Rcpp::Named("counts") = counts,
        Rcpp::Named("names") = figureNames, Rcpp::Named("kinds") = kinds,
        Rcpp::Named("note") =
            quindle::tables::CountLikeLabelsNote(layout, "with actors"));
  } catch (const quindle::tables::FileError& error) {
    problem = error.what();
  }
  return Rcpp::wrap(problem);
}

namespace {

SEXP Utf8(const std::string& text) {
  return Rf_mkCharLenCE(text.data(), static_cast<int>(text.size()), CE_UTF8);
}

}  // namespace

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
  namespace tables = quindle::tables;
  const quindle::UncertaintyRequest request =
      RequestOf(standardErrors, replicates, level, seed);
  const std::size_t cells = static_cast<std::size_t>(counts.size());
  std::vector<std::string> header(cells);
  for (std::size_t s = 0; s < cells; ++s) {
    header[s] = Rf_translateCharUTF8(names[static_cast<R_xlen_t>(s)]);
  }
  const tables::ActorLayout layout =
      tables::FindActorColumns(header, letters, request);
  quindle::BootstrapWorkspaces workspaces;
  const R_xlen_t rows = cells == 0 ? 0 : Rf_xlength(counts[0]);
  std::vector<CountColumn> columns;
  for (std::size_t s = 0; s < cells; ++s) {
    columns.push_back(ToCountColumn(counts[static_cast<R_xlen_t>(s)], rows));
  }
  const auto n = static_cast<std::size_t>(rows);
  std::vector<std::vector<tables::ActorCell>> computed(n);
  std::vector<unsigned char> missingRow(n);
  quindle::RowsRun run{n, static_cast<unsigned>(std::max(threads, 0)),
                       InterruptedInR};
  const bool done = quindle::ComputeRows(run, [&](std::size_t row) {
    std::vector<std::string> texts(cells);
    std::vector<unsigned char> missing(cells);
    for (std::size_t s = 0; s < cells; ++s) {
      const CountColumn& column = columns[s];
      missing[s] = column.missing[row];
      if (missing[s]) continue;
      texts[s] = column.numeric ? quindle::CountTextOf(column.numbers[row])
                                : column.texts[row];
    }
    missingRow[row] =
        !missingAsZero &&
        std::find(missing.begin(), missing.end(), 1) != missing.end();
    quindle::ActorFigures figures = tables::ComputeActorCounts(
        layout, std::move(texts), missing, missingAsZero);
    if (request.any()) {
      // Row r is the table the tool numbers r + 1, as in ComputeRow.
      auto workspace = workspaces.Lend();
      quindle::AddTriadUncertainty(figures, static_cast<std::uint64_t>(row) + 1,
                                   request, *workspace);
    }
    computed[row] = tables::ActorCells(layout, figures);
  });
  if (!done) throw Rcpp::internal::InterruptedException();

  std::size_t missingRows = 0, failedRows = 0;
  const std::size_t errorColumn = layout.columns.size() - 1;
  for (std::size_t row = 0; row < n; ++row) {
    missingRows += missingRow[row];
    failedRows += !missingRow[row] && !computed[row][errorColumn].text.empty();
  }
  Rcpp::List out;
  if (longForm) {
    std::vector<int> table;
    std::vector<tables::ActorMeasure> all;
    for (std::size_t row = 0; row < n; ++row) {
      for (tables::ActorMeasure& m :
           tables::ActorMeasures(layout, computed[row])) {
        table.push_back(static_cast<int>(row) + 1);
        all.push_back(std::move(m));
      }
    }
    const auto size = static_cast<R_xlen_t>(all.size());
    Rcpp::NumericVector values(size);
    Rcpp::CharacterVector measures(size), subsets(size), errors(size);
    for (R_xlen_t r = 0; r < size; ++r) {
      const tables::ActorMeasure& m = all[static_cast<std::size_t>(r)];
      values[r] = m.number ? m.value : NA_REAL;
      measures[r] = Utf8(std::string(m.measure));
      subsets[r] = Utf8(m.subset);
      errors[r] = m.number ? NA_STRING : Utf8(m.text);
    }
    out = Rcpp::List::create(
        Rcpp::Named("table") = table, Rcpp::Named("measure") = measures,
        Rcpp::Named("subset") = subsets, Rcpp::Named("value") = values,
        Rcpp::Named("error") = errors);
  } else {
    for (std::size_t c = 0; c < layout.columns.size(); ++c) {
      const tables::ActorColumn& column = layout.columns[c];
      const auto cellOf = [&](R_xlen_t r) -> const tables::ActorCell& {
        return computed[static_cast<std::size_t>(r)][c];
      };
      if (!column.number) {
        Rcpp::CharacterVector texts(rows);
        for (R_xlen_t r = 0; r < rows; ++r) {
          texts[r] = cellOf(r).text.empty() ? NA_STRING : Utf8(cellOf(r).text);
        }
        out.push_back(texts, column.name);
      } else if (column.whole && column.measure != "seed") {
        // Iterations and degrees of freedom: at most ten million. The seed,
        // up to 2^53 - 1, stays a double, as beside tables of three.
        Rcpp::IntegerVector wholes(rows);
        for (R_xlen_t r = 0; r < rows; ++r) {
          wholes[r] = cellOf(r).text.empty()
                          ? NA_INTEGER
                          : static_cast<int>(cellOf(r).value);
        }
        out.push_back(wholes, column.name);
      } else {
        Rcpp::NumericVector numbers(rows);
        for (R_xlen_t r = 0; r < rows; ++r) {
          numbers[r] = cellOf(r).text.empty() ? NA_REAL : cellOf(r).value;
        }
        out.push_back(numbers, column.name);
      }
    }
  }
  AddRowProblems(out, missingRows, failedRows, n);
  return out;
}
