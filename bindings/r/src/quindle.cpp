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

#include "run/rows.h"
#include "run/run.h"
#include "tables/table_file.h"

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

// The text a number given as a count is read from. A whole number below 2^24
// is a float as it stands, and its own digits read back as exactly that
// float: the count CountTextOf's text gives, made without its search for the
// shortest digits. Most counts are whole, and that search would take more
// time than the rest of the table. Such a count is never refused, so its
// text is never quoted either. Every other number goes to CountTextOf.
std::string CountText(double number) {
  if (std::fabs(number) < 0x1p24 && number == std::trunc(number) &&
      !(number == 0 && std::signbit(number))) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits,
                                   static_cast<long>(number)).ptr;
    return std::string(digits, end);
  }
  return quindle::CountTextOf(number);
}

// What one row gives, in C++ values until R's thread takes it over.
struct RowResult {
  double figure[4] = {0, 0, 0, 0};  // T, I, R, convergence
  bool shown[4] = {false, false, false, false};
  long long iterations = 0;
  bool ran = false;  // T shown: the iteration count means something
  bool missing = false;  // no figures: a count is missing
  std::string error;
};

constexpr Figure kFigureOrder[] = {Figure::kT, Figure::kI, Figure::kR,
                                   Figure::kConvergence};

void ComputeRow(const std::vector<CountColumn>& columns,
                const quindle::CellNames& names, bool missingAsZero,
                R_xlen_t row, RowResult& result) {
  quindle::CountTexts texts;
  quindle::MissingCounts missing{};
  bool anyMissing = false;
  for (int k = 0; k < kCellCount; ++k) {
    const CountColumn& column = columns[k];
    std::string& text = quindle::TextOf(texts, static_cast<Cell>(k));
    if (column.missing[row]) {
      missing[k] = anyMissing = true;
    } else if (!column.numeric) {
      text = column.texts[row];
    } else {
      text = CountText(column.numbers[row]);
    }
  }
  result.missing = anyMissing && !missingAsZero;
  const quindle::RunOutcome outcome =
      result.missing ? quindle::MissingCountOutcome(missing, names)
                     : quindle::RunTable(texts, names);
  for (int f = 0; f < 4; ++f) {
    const FigureText& figure = outcome[kFigureOrder[f]];
    result.shown[f] = figure.change == FigureText::Change::kShow;
    result.figure[f] = figure.value;
  }
  result.ran = result.shown[0];
  result.iterations = outcome.iterations;
  result.error = outcome.sentence;
}

// Computes every row on `threads` threads (0: one a core) while R's thread
// waits, looking for an interrupt now and then; on one, the threads stop
// after the tables they are on and the interrupt goes on to R.
void ComputeAll(const std::vector<CountColumn>& columns,
                const quindle::CellNames& names, bool missingAsZero,
                std::vector<RowResult>& out, int threads) {
  quindle::RowsRun run{out.size(), static_cast<unsigned>(std::max(threads, 0)),
                       [] {
                         try {
                           Rcpp::checkUserInterrupt();
                           return false;
                         } catch (const Rcpp::internal::InterruptedException&) {
                           return true;
                         }
                       }};
  const bool done = quindle::ComputeRows(run, [&](std::size_t row) {
    ComputeRow(columns, names, missingAsZero, static_cast<R_xlen_t>(row),
               out[row]);
  });
  if (!done) throw Rcpp::internal::InterruptedException();
}

}  // namespace

// The count columns among `header`, in cell order (other, I, U, UI, G, IG,
// UG, UIG), counted from 1; or, for a frame whose columns cannot be
// understood, the sentence that says why.
// [[Rcpp::export(.count_columns)]]
SEXP CountColumns(Rcpp::CharacterVector header) {
  std::vector<std::string> names(header.size());
  for (R_xlen_t c = 0; c < header.size(); ++c) {
    if (header[c] != NA_STRING) names[c] = Rf_translateCharUTF8(header[c]);
  }
  std::string problem;
  try {
    const quindle::tables::Layout layout =
        quindle::tables::FindCountColumns(names);
    Rcpp::IntegerVector columns(kCellCount);
    for (int k = 0; k < kCellCount; ++k) {
      columns[k] = static_cast<int>(layout.countColumn[k]) + 1;
    }
    return columns;
  } catch (const quindle::tables::FileError& error) {
    problem = error.what();
  }
  return Rcpp::wrap(problem);
}

// Every row's figures. `counts` holds the eight count columns in cell order,
// `names` what a refusal calls each count, `threads` the threads to use (0:
// one a core); a missing count leaves its row without figures, unless
// `missingAsZero`. With the figures, `warning`: how many rows a missing
// count left without figures, or an empty text.
// [[Rcpp::export(.compute_tables)]]
Rcpp::List ComputeTables(Rcpp::List counts, Rcpp::CharacterVector names,
                         int threads, bool missingAsZero) {
  if (counts.size() != kCellCount || names.size() != kCellCount) {
    Rcpp::stop("eight count columns are needed");
  }
  const R_xlen_t rows = Rf_xlength(counts[0]);
  std::vector<CountColumn> columns;
  std::array<std::string, kCellCount> nameTexts;
  quindle::CellNames cellNames;
  for (int k = 0; k < kCellCount; ++k) {
    columns.push_back(ToCountColumn(counts[k], rows));
    nameTexts[k] = Rf_translateCharUTF8(names[k]);
    cellNames[k] = nameTexts[k];
  }
  std::vector<RowResult> results(rows);
  ComputeAll(columns, cellNames, missingAsZero, results, threads);
  std::size_t missingRows = 0;
  std::size_t failedRows = 0;

  Rcpp::NumericVector figures[4] = {
      Rcpp::NumericVector(rows), Rcpp::NumericVector(rows),
      Rcpp::NumericVector(rows), Rcpp::NumericVector(rows)};
  Rcpp::IntegerVector iterations(rows);
  Rcpp::CharacterVector errors(rows);
  for (R_xlen_t r = 0; r < rows; ++r) {
    const RowResult& result = results[r];
    missingRows += result.missing;
    failedRows += !result.missing && !result.error.empty();
    for (int f = 0; f < 4; ++f) {
      figures[f][r] = result.shown[f] ? result.figure[f] : NA_REAL;
    }
    // A fitting runs at most ten million iterations: an int holds them.
    iterations[r] = result.ran ? static_cast<int>(result.iterations)
                               : NA_INTEGER;
    errors[r] = result.error.empty()
                    ? NA_STRING
                    : Rf_mkCharLenCE(result.error.data(),
                                     static_cast<int>(result.error.size()),
                                     CE_UTF8);
  }
  return Rcpp::List::create(
      Rcpp::Named("T_mbit") = figures[0], Rcpp::Named("I_mbit") = figures[1],
      Rcpp::Named("R_mbit") = figures[2],
      Rcpp::Named("convergence") = figures[3],
      Rcpp::Named("iterations") = iterations, Rcpp::Named("error") = errors,
      Rcpp::Named("warning") =
          missingRows == 0 ? std::string()
                           : quindle::MissingRowsSentence(
                                 missingRows, "missing = \"zero\""),
      Rcpp::Named("failed") =
          failedRows == 0 ? std::string()
                          : quindle::FailedRowsSentence(
                                failedRows, results.size(), "error"));
}
