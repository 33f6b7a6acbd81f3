// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The package's bridge to the shared run. R's values are turned into plain
// C++ values on R's own thread, the tables are computed on every core with
// no call into R, and the results are turned back on R's thread: R's
// interpreter must never be entered from another thread.
#include <Rcpp.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "run/run.h"
#include "tables/table_file.h"

namespace {

using quindle::Cell;
using quindle::Figure;
using quindle::FigureText;
using quindle::kCellCount;

// One count column in C++ values: texts as the window's fields hold them,
// or numbers with a mark for R's NA (a blank field).
struct CountColumn {
  bool numeric = false;
  std::vector<std::string> texts;
  std::vector<double> numbers;
  std::vector<unsigned char> blank;
};

CountColumn ToCountColumn(SEXP column, R_xlen_t rows) {
  CountColumn out;
  if (Rf_xlength(column) != rows) {
    Rcpp::stop("a count column's length differs from the others'");
  }
  switch (TYPEOF(column)) {
    case STRSXP:
      out.texts.resize(rows);
      for (R_xlen_t r = 0; r < rows; ++r) {
        const SEXP text = STRING_ELT(column, r);
        // Every text is read as UTF-8, the window's own encoding, whatever
        // encoding R keeps it in.
        if (text != NA_STRING) out.texts[r] = Rf_translateCharUTF8(text);
      }
      break;
    case REALSXP: {
      out.numeric = true;
      const double* values = REAL(column);
      out.numbers.assign(values, values + rows);
      out.blank.resize(rows);
      // R_IsNA, not ISNAN: NA is a blank field, NaN is refused.
      for (R_xlen_t r = 0; r < rows; ++r) out.blank[r] = R_IsNA(values[r]);
      break;
    }
    case INTSXP: {
      out.numeric = true;
      const int* values = INTEGER(column);
      out.numbers.resize(rows);
      out.blank.resize(rows);
      for (R_xlen_t r = 0; r < rows; ++r) {
        out.blank[r] = values[r] == NA_INTEGER;
        out.numbers[r] = out.blank[r] ? 0 : values[r];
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
  std::string error;
};

constexpr Figure kFigureOrder[] = {Figure::kT, Figure::kI, Figure::kR,
                                   Figure::kConvergence};

void ComputeRow(const std::vector<CountColumn>& columns,
                const quindle::CellNames& names, R_xlen_t row,
                RowResult& result) {
  quindle::CountTexts texts;
  for (int k = 0; k < kCellCount; ++k) {
    const CountColumn& column = columns[k];
    std::string& text = quindle::TextOf(texts, static_cast<Cell>(k));
    if (!column.numeric) {
      text = column.texts[row];
    } else if (!column.blank[row]) {
      text = CountText(column.numbers[row]);
    }
  }
  const quindle::RunOutcome outcome = quindle::RunTable(texts, names);
  for (int f = 0; f < 4; ++f) {
    const FigureText& figure = outcome[kFigureOrder[f]];
    result.shown[f] = figure.change == FigureText::Change::kShow;
    result.figure[f] = figure.value;
  }
  result.ran = result.shown[0];
  result.iterations = outcome.iterations;
  result.error = outcome.sentence;
}

// Rows are handed out in small ranges, so that a thread that meets a slow
// table does not hold up the rest of the frame.
constexpr R_xlen_t kRowsPerRange = 64;

// Computes every row on `threads` threads while R's thread waits, looking
// for an interrupt now and then; on one, the threads stop after the tables
// they are on and the interrupt goes on to R.
void ComputeRows(const std::vector<CountColumn>& columns,
                 const quindle::CellNames& names, std::vector<RowResult>& out,
                 int threads) {
  const auto rows = static_cast<R_xlen_t>(out.size());
  const R_xlen_t ranges = (rows + kRowsPerRange - 1) / kRowsPerRange;
  threads = static_cast<int>(std::min<R_xlen_t>(threads, ranges));
  if (threads <= 1) {
    for (R_xlen_t r = 0; r < rows; ++r) {
      if (r % kRowsPerRange == 0) Rcpp::checkUserInterrupt();
      ComputeRow(columns, names, r, out[r]);
    }
    return;
  }

  std::atomic<R_xlen_t> nextRange{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable finished;
  int running = threads;
  std::exception_ptr failure;
  const auto work = [&] {
    try {
      for (R_xlen_t range; !stop && (range = nextRange++) < ranges;) {
        const R_xlen_t end = std::min(rows, (range + 1) * kRowsPerRange);
        for (R_xlen_t r = range * kRowsPerRange; r < end; ++r) {
          ComputeRow(columns, names, r, out[r]);
        }
      }
    } catch (...) {
      std::lock_guard lock(mutex);
      if (!failure) failure = std::current_exception();
      stop = true;
    }
    std::lock_guard lock(mutex);
    if (--running == 0) finished.notify_all();
  };
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (int t = 0; t < threads; ++t) pool.emplace_back(work);

  bool interrupted = false;
  {
    std::unique_lock lock(mutex);
    while (!finished.wait_for(lock, std::chrono::milliseconds(100),
                              [&] { return running == 0; })) {
      lock.unlock();
      try {
        Rcpp::checkUserInterrupt();
      } catch (const Rcpp::internal::InterruptedException&) {
        interrupted = true;
        stop = true;
      }
      lock.lock();
    }
  }
  for (std::thread& thread : pool) thread.join();
  if (interrupted) throw Rcpp::internal::InterruptedException();
  if (failure) std::rethrow_exception(failure);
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
// `names` what a refusal calls each count, `threads` the threads to use.
// [[Rcpp::export(.compute_tables)]]
Rcpp::List ComputeTables(Rcpp::List counts, Rcpp::CharacterVector names,
                         int threads) {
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
  if (threads <= 0) {
    threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }

  std::vector<RowResult> results(rows);
  ComputeRows(columns, cellNames, results, threads);

  Rcpp::NumericVector figures[4] = {
      Rcpp::NumericVector(rows), Rcpp::NumericVector(rows),
      Rcpp::NumericVector(rows), Rcpp::NumericVector(rows)};
  Rcpp::IntegerVector iterations(rows);
  Rcpp::CharacterVector errors(rows);
  for (R_xlen_t r = 0; r < rows; ++r) {
    const RowResult& result = results[r];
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
      Rcpp::Named("iterations") = iterations, Rcpp::Named("error") = errors);
}
