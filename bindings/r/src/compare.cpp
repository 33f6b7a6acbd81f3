// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// T of two groups compared by Quindle's C interface: the package only
// hands over each side's T and T_se and takes back the figures.
#include <Rcpp.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "bindings/c/quindle.h"
#include "capi.h"

namespace {

// A side's column as doubles, or null where the side has none (NULL).
const double* ColumnOf(SEXP column, std::vector<double>& storage) {
  if (Rf_isNull(column)) return nullptr;
  const Rcpp::NumericVector values(column);
  storage.assign(values.begin(), values.end());
  return storage.data();
}

int64_t RowsOf(SEXP T, SEXP se) {
  if (!Rf_isNull(T)) return Rf_xlength(T);
  // A side with neither column counts as one row, so that it is refused
  // for the column it lacks.
  return Rf_isNull(se) ? 1 : Rf_xlength(se);
}

}  // namespace

// The figures of each pair of rows, as quindle_compare gives them, with
// their notes in `error`; an R error, in the package's words, for a call
// that cannot be understood.
// [[Rcpp::export(.compare)]]
Rcpp::List Compare(SEXP T_x, SEXP se_x, SEXP T_y, SEXP se_y, double level) {
  std::vector<double> tx, sx, ty, sy;
  quindle_compare_words words{};
  words.x = "x";
  words.y = "y";
  words.uncertainty = "uncertainty = TRUE";
  words.level = "level";
  const quindle_r::Answer answer(quindle_compare(
      ColumnOf(T_x, tx), ColumnOf(se_x, sx), RowsOf(T_x, se_x),
      ColumnOf(T_y, ty), ColumnOf(se_y, sy), RowsOf(T_y, se_y), level, &words));
  quindle_r::StopIfFailed(answer.get());
  if (quindle_status(answer.get()) == QUINDLE_REFUSED) {
    Rcpp::stop(quindle_r::MessageOf(answer.get()) + ".");
  }
  Rcpp::List out;
  R_xlen_t rows = 0;
  const std::pair<const char*, const char*> fields[] = {
      {"difference", "difference"},
      {"se", "se"},
      {"z", "z"},
      {"p", "p"},
      {"lo", "low"},
      {"hi", "high"}};
  for (const auto& [name, field] : fields) {
    const double* values = nullptr;
    const int64_t count = quindle_answer_reals(answer.get(), field, &values);
    rows = static_cast<R_xlen_t>(count);
    Rcpp::NumericVector column(rows);
    for (R_xlen_t r = 0; r < rows; ++r) {
      column[r] = quindle_r::NaOf(values[r]);
    }
    out[name] = column;
  }
  out["error"] = quindle_r::NotesOf(answer.get(), rows);
  return out;
}
