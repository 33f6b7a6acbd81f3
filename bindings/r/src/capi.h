// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// R's values as the C interface takes them, and its answers as R's values:
// the package computes nothing itself. Everything here runs on R's thread.
#pragma once

#include <Rcpp.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bindings/c/quindle.h"
#include "interrupt.h"

namespace quindle_r {

// An answer, freed however the call that took it ends.
struct AnswerFree {
  void operator()(quindle_answer* answer) const { quindle_free(answer); }
};
using Answer = std::unique_ptr<quindle_answer, AnswerFree>;

inline std::string MessageOf(const quindle_answer* answer) {
  int64_t size = 0;
  const char* text = quindle_message(answer, &size);
  return std::string(text, static_cast<std::size_t>(size));
}

// An R interrupt for a stopped call, an R error for a failed one; a refused
// call is left to the caller, whose sentences differ.
inline void StopIfFailed(const quindle_answer* answer) {
  const int32_t status = quindle_status(answer);
  if (status == QUINDLE_STOPPED) {
    throw Rcpp::internal::InterruptedException();
  }
  if (status == QUINDLE_FAILED) Rcpp::stop(MessageOf(answer));
}

// Asked by the C interface on R's thread while the rows are computed: 0, to
// stop, once R has been interrupted.
inline int32_t WatchR(void*) { return InterruptedInR() ? 0 : 1; }

inline SEXP Utf8(const char* text, std::size_t size) {
  return Rf_mkCharLenCE(text, static_cast<int>(size), CE_UTF8);
}

inline SEXP Utf8(const std::string& text) {
  return Utf8(text.data(), text.size());
}

// A list of texts of an answer, empty for a name it does not have.
inline std::vector<std::string> TextsOf(const quindle_answer* answer,
                                        const char* name) {
  const int64_t* ends = nullptr;
  const char* text = nullptr;
  const int64_t count = quindle_answer_texts(answer, name, &ends, &text);
  std::vector<std::string> out;
  for (int64_t n = 0; n < count; ++n) {
    const int64_t begin = n == 0 ? 0 : ends[n - 1];
    out.emplace_back(text + begin, static_cast<std::size_t>(ends[n] - begin));
  }
  return out;
}

// The one text of a list of one, or an empty text.
inline std::string TextOf(const quindle_answer* answer, const char* name) {
  std::vector<std::string> texts = TextsOf(answer, name);
  return texts.empty() ? std::string() : std::move(texts.front());
}

inline std::vector<int64_t> NumbersOf(const quindle_answer* answer,
                                      const char* name) {
  const int64_t* values = nullptr;
  const int64_t count = quindle_answer_numbers(answer, name, &values);
  if (count <= 0) return {};
  return std::vector<int64_t>(values, values + count);
}

// Each row's note (an error), NA where the row has none.
inline Rcpp::CharacterVector NotesOf(const quindle_answer* answer,
                                     R_xlen_t rows) {
  Rcpp::CharacterVector out(rows, NA_STRING);
  const int64_t* at = nullptr;
  const int64_t* ends = nullptr;
  const char* text = nullptr;
  const int64_t count = quindle_notes(answer, &at, &ends, &text);
  for (int64_t n = 0; n < count; ++n) {
    const int64_t begin = n == 0 ? 0 : ends[n - 1];
    out[static_cast<R_xlen_t>(at[n])] =
        Utf8(text + begin, static_cast<std::size_t>(ends[n] - begin));
  }
  return out;
}

// A number the C interface leaves NaN where it is absent, as R's NA.
inline double NaOf(double value) { return std::isnan(value) ? NA_REAL : value; }

// The names of `header` in UTF-8, an NA as an empty name; `pointers` then
// points at them.
struct Names {
  std::vector<std::string> texts;
  std::vector<const char*> pointers;

  explicit Names(const Rcpp::CharacterVector& header) {
    texts.resize(static_cast<std::size_t>(header.size()));
    for (R_xlen_t c = 0; c < header.size(); ++c) {
      const SEXP name = STRING_ELT(header, c);
      if (name != NA_STRING) {
        texts[static_cast<std::size_t>(c)] = Rf_translateCharUTF8(name);
      }
    }
    for (const std::string& text : texts) pointers.push_back(text.c_str());
  }
  const char* const* data() const { return pointers.data(); }
  int64_t size() const { return static_cast<int64_t>(pointers.size()); }
};

// One count column as the C interface takes it: R's doubles as they are,
// its integers as doubles (NA as missing), its texts in UTF-8 (NA as
// missing). NA is missing; NaN is a number, which the reading refuses.
class CountColumn {
 public:
  CountColumn(SEXP column, R_xlen_t rows) {
    if (Rf_xlength(column) != rows) {
      Rcpp::stop("a count column's length differs from the others'");
    }
    const auto n = static_cast<std::size_t>(rows);
    missing_.resize(n);
    switch (TYPEOF(column)) {
      case STRSXP:
        column_.kind = QUINDLE_TEXTS;
        for (std::size_t r = 0; r < n; ++r) {
          const SEXP text = STRING_ELT(column, static_cast<R_xlen_t>(r));
          // Every text is read as UTF-8, whatever encoding R keeps it in.
          if (text == NA_STRING) {
            missing_[r] = 1;
          } else {
            text_ += Rf_translateCharUTF8(text);
          }
          ends_.push_back(static_cast<int64_t>(text_.size()));
        }
        column_.text = text_.data();
        column_.ends = ends_.data();
        break;
      case REALSXP: {
        column_.kind = QUINDLE_REALS;
        const double* values = REAL(column);
        for (std::size_t r = 0; r < n; ++r) missing_[r] = R_IsNA(values[r]);
        column_.values = values;
        break;
      }
      case INTSXP: {
        column_.kind = QUINDLE_REALS;
        const int* values = INTEGER(column);
        reals_.resize(n);
        for (std::size_t r = 0; r < n; ++r) {
          missing_[r] = values[r] == NA_INTEGER;
          reals_[r] = missing_[r] ? 0 : values[r];
        }
        column_.values = reals_.data();
        break;
      }
      default:
        Rcpp::stop("a count column is neither numbers nor text");
    }
    column_.missing = missing_.data();
  }
  const quindle_column& column() const { return column_; }

 private:
  quindle_column column_{};
  std::vector<double> reals_;
  std::string text_;
  std::vector<int64_t> ends_;
  std::vector<uint8_t> missing_;
};

// The count columns of `counts`, and their names.
struct CountColumns {
  std::vector<CountColumn> owned;
  std::vector<quindle_column> columns;
  R_xlen_t rows = 0;

  explicit CountColumns(const Rcpp::List& counts) {
    rows = counts.size() == 0 ? 0 : Rf_xlength(counts[0]);
    owned.reserve(static_cast<std::size_t>(counts.size()));
    for (R_xlen_t c = 0; c < counts.size(); ++c) {
      owned.emplace_back(counts[c], rows);
    }
    for (const CountColumn& column : owned) columns.push_back(column.column());
  }
};

// This package's words for its arguments, in the sentences of the C++ it
// shares with quindle-tables; `actors` the actors U, I and G a map may name.
inline quindle_words PackageWords(const char* actors = nullptr) {
  quindle_words words{};
  words.by_column = "by = \"{name}\"";
  words.types_column = "types = \"{name}\"";
  words.types = "types";
  words.map_entry = "map = c({type} = \"{actor}\")";
  words.actors = actors;
  words.missing_zero = "missing = \"zero\"";
  words.missing_no = "missing = \"no\"";
  words.bootstrap = "bootstrap";
  words.level = "level";
  words.seed = "seed";
  words.actor_letters = "actors";
  words.missing_na = "missing = \"na\"";
  return words;
}

// The request of the arguments uncertainty, bootstrap (0: none), level and
// seed (NA: the default), as the C interface takes it.
inline quindle_uncertainty UncertaintyOf(bool standardErrors, double replicates,
                                         double level, double seed) {
  return {standardErrors ? 1 : 0, replicates, level, seed};
}

}  // namespace quindle_r
