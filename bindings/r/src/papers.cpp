// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The package's bridge to the counting of papers: a data frame's columns are
// turned, value by value, into the texts quindle-tables reads from a file of
// papers, and counted by the same PaperColumns and Tally, so that a frame and
// the same papers written as CSV give the same tables.
#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "figures/actors.h"
#include "papers/paper_frame.h"
#include "papers/records.h"
#include "sheets/table_file.h"
#include "words.h"

namespace {

using quindle::tables::FileError;
using quindle::tables::PaperColumns;
using quindle::tables::Record;
using quindle::tables::Tally;

std::vector<std::string> Texts(const Rcpp::CharacterVector& values) {
  std::vector<std::string> out(values.size());
  for (R_xlen_t i = 0; i < values.size(); ++i) {
    const SEXP text = STRING_ELT(values, i);
    if (text != NA_STRING) out[i] = Rf_translateCharUTF8(text);
  }
  return out;
}

std::optional<std::string> TypesColumn(const Rcpp::CharacterVector& types) {
  if (types.size() == 0) return std::nullopt;
  return Texts(types).front();
}

// One column of papers, read as the text its field would hold in a file
// (NumberField, FlagField), and NA (and NaN, which R counts as missing too)
// as an empty field, which is an absent actor, no institution type and no
// group.
class PaperColumn {
 public:
  explicit PaperColumn(SEXP values) : values_(values) {
    switch (TYPEOF(values)) {
      case STRSXP:
      case LGLSXP:
      case INTSXP:
      case REALSXP:
        break;
      default:
        Rcpp::stop(
            "a column of papers is neither text, numbers nor TRUE/FALSE");
    }
  }

  // NA, and NaN, which R counts as missing too.
  bool Missing(R_xlen_t row) const {
    switch (TYPEOF(values_)) {
      case STRSXP:
        return STRING_ELT(values_, row) == NA_STRING;
      case LGLSXP:
        return LOGICAL(values_)[row] == NA_LOGICAL;
      case INTSXP:
        return INTEGER(values_)[row] == NA_INTEGER;
      default:
        return std::isnan(REAL(values_)[row]);
    }
  }

  void Text(R_xlen_t row, std::string& out) const {
    out.clear();
    switch (TYPEOF(values_)) {
      case STRSXP: {
        const SEXP text = STRING_ELT(values_, row);
        if (text != NA_STRING) out = Rf_translateCharUTF8(text);
        break;
      }
      case LGLSXP: {
        const int value = LOGICAL(values_)[row];
        if (value != NA_LOGICAL) out = quindle::tables::FlagField(value != 0);
        break;
      }
      case INTSXP: {
        const int value = INTEGER(values_)[row];
        if (value != NA_INTEGER) out = std::to_string(value);
        break;
      }
      default:
        out = quindle::tables::NumberField(REAL(values_)[row]);
    }
  }

 private:
  SEXP values_;
};

}  // namespace

// Which columns of a frame with these names the papers are counted from: the
// group columns, in the order of `by`, and every column that may be read (the
// group columns, the types column, or the flags U, I and G), counted from 1.
// Or, for a call that cannot be understood, the sentence that says why.
// [[Rcpp::export(.paper_columns)]]
SEXP PaperColumnsOf(Rcpp::CharacterVector header, Rcpp::CharacterVector types,
                    Rcpp::CharacterVector by, std::string letters) {
  const std::vector<std::string> names = Texts(header);
  const std::optional<std::string> typesColumn = TypesColumn(types);
  const std::vector<std::string> groupNames = Texts(by);
  try {
    const quindle::tables::FramePaperColumns found =
        quindle::tables::FramePaperColumnsOf(PaperColumns(
            names, typesColumn, groupNames, letters, PackageWords(letters)));
    Rcpp::IntegerVector group;
    for (const std::size_t c : found.groups) {
      group.push_back(static_cast<int>(c) + 1);
    }
    Rcpp::IntegerVector read;
    for (const std::size_t c : found.Read()) {
      read.push_back(static_cast<int>(c) + 1);
    }
    return Rcpp::List::create(Rcpp::Named("group") = group,
                              Rcpp::Named("read") = read);
  } catch (const FileError& error) {
    return Rcpp::wrap(std::string(error.what()));
  }
}

// Counts the papers of a frame. `columns` holds, for every column of the
// frame, its values as text, TRUE/FALSE or numbers where .paper_columns says
// it may be read, NULL elsewhere; `groupNames` names the group columns in the
// output; `mappings` are "TYPE=ACTOR" entries added to the default map.
// Returns, for each group in the order of the tool's output: the first paper
// of the group (from 1), whether each group value is empty, the eight counts
// named in the tool's order (for UIG: UI, UG, IG, UIG, U, I, G, other), and
// the unplaced papers; and
// each paper that could not be read, with why. Or, for a call that cannot be
// understood, the sentence that says why.
// [[Rcpp::export(.count_papers)]]
SEXP CountPapers(Rcpp::List columns, Rcpp::CharacterVector header,
                 Rcpp::CharacterVector types, Rcpp::CharacterVector by,
                 Rcpp::CharacterVector groupNames,
                 Rcpp::CharacterVector mappings, bool missingFlagNo,
                 std::string letters) {
  const std::vector<std::string> names = Texts(header);
  if (static_cast<std::size_t>(columns.size()) != names.size()) {
    Rcpp::stop("a column of papers is missing");
  }
  std::optional<PaperColumns> paperColumns;
  quindle::tables::ActorMap map = quindle::tables::DefaultActorMap(letters);
  std::optional<Tally> tally;
  try {
    paperColumns.emplace(names, TypesColumn(types), Texts(by), letters,
                         PackageWords(letters));
    for (const std::string& mapping : Texts(mappings)) {
      quindle::tables::AddMapping(map, mapping, letters, PackageWords(letters));
    }
  } catch (const FileError& error) {
    return Rcpp::wrap(std::string(error.what()));
  }
  // A group column named like a count would stand beside the count's own
  // column in the output, and neither could be told from the other.
  for (const std::string& name : Texts(groupNames)) {
    if (quindle::SubsetNamed(letters, quindle::tables::NameKey(name))) {
      return Rcpp::wrap("the papers cannot be grouped by the column " + name +
                        ": the result has a column of that name.");
    }
  }
  tally.emplace(Texts(groupNames), letters);
  const std::vector<std::string> tallyHeader = tally->Header();

  std::optional<R_xlen_t> rows;
  std::vector<std::optional<PaperColumn>> read(names.size());
  for (std::size_t c = 0; c < names.size(); ++c) {
    if (Rf_isNull(columns[c])) continue;
    read[c].emplace(columns[c]);
    if (rows && *rows != Rf_xlength(columns[c])) {
      Rcpp::stop("a column of papers differs from the others in length");
    }
    rows = Rf_xlength(columns[c]);
  }

  // A paper with a missing flag is unplaced unless `missingFlagNo`.
  std::vector<std::size_t> flags;
  for (const std::size_t c :
       quindle::tables::FramePaperColumnsOf(*paperColumns).flags) {
    if (read[c]) flags.push_back(c);
  }
  R_xlen_t missingFlags = 0;

  // The first paper of each group stands for the group's values in R.
  std::map<std::vector<std::string>, R_xlen_t, Tally::GroupOrder> first;
  Record paper;
  paper.fields.resize(names.size());
  std::vector<int> problemRows;
  std::vector<std::string> problems;
  std::string problem;
  for (R_xlen_t r = 0; r < rows.value_or(0); ++r) {
    if (r % 65536 == 0) Rcpp::checkUserInterrupt();
    const void* const vmax = vmaxget();
    for (std::size_t c = 0; c < names.size(); ++c) {
      if (read[c]) read[c]->Text(r, paper.fields[c]);
    }
    vmaxset(vmax);
    problem.clear();
    std::optional<unsigned> actors = paperColumns->Actors(paper, map, problem);
    if (!missingFlagNo &&
        std::any_of(flags.begin(), flags.end(),
                    [&](std::size_t c) { return read[c]->Missing(r); })) {
      ++missingFlags;
      actors.reset();
    }
    if (!problem.empty()) {
      problemRows.push_back(static_cast<int>(r) + 1);
      problems.push_back(problem);
    }
    std::vector<std::string> group = paperColumns->Group(paper);
    first.try_emplace(group, r);
    tally->Add(group, actors);
  }

  const std::vector<Record> groups = tally->Rows();
  const std::size_t groupCount = Rf_xlength(groupNames);
  Rcpp::IntegerVector firstRows(groups.size());
  Rcpp::List empty(groupCount);
  for (std::size_t g = 0; g < groupCount; ++g) {
    Rcpp::LogicalVector blank(groups.size());
    for (std::size_t r = 0; r < groups.size(); ++r) {
      blank[r] = groups[r].fields[g].empty();
    }
    empty[g] = blank;
  }
  // The counts and unplaced stand after the group values, in the output's
  // order.
  const std::size_t countColumns = tallyHeader.size() - groupCount;
  Rcpp::List counts(countColumns);
  Rcpp::CharacterVector countNames(countColumns);
  for (std::size_t k = 0; k < countColumns; ++k) {
    const std::size_t column = groupCount + k;
    Rcpp::IntegerVector values(groups.size());
    for (std::size_t r = 0; r < groups.size(); ++r) {
      // No frame has 2^31 rows: every count fits an int.
      values[r] = std::stoi(groups[r].fields[column]);
    }
    counts[k] = values;
    countNames[k] = tallyHeader[column];
  }
  counts.names() = countNames;
  for (std::size_t r = 0; r < groups.size(); ++r) {
    const std::vector<std::string> key(groups[r].fields.begin(),
                                       groups[r].fields.begin() + groupCount);
    firstRows[r] = static_cast<int>(first.at(key)) + 1;
  }
  Rcpp::CharacterVector why(problems.size());
  for (std::size_t p = 0; p < problems.size(); ++p) {
    why[p] = Rf_mkCharCE(problems[p].c_str(), CE_UTF8);
  }
  return Rcpp::List::create(
      Rcpp::Named("first") = firstRows, Rcpp::Named("empty") = empty,
      Rcpp::Named("counts") = counts,
      Rcpp::Named("problem_rows") =
          Rcpp::IntegerVector(problemRows.begin(), problemRows.end()),
      Rcpp::Named("problems") = why,
      Rcpp::Named("warning") = missingFlags == 0
                                   ? std::string()
                                   : quindle::tables::MissingFlagsSentence(
                                         static_cast<std::size_t>(missingFlags),
                                         "missing = \"no\""));
}
