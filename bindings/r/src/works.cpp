// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The package's bridge to the counting of OpenAlex works: the same
// CountWorkTable as quindle-tables --openalex, its sentences in this
// package's words. Compiled with the reader where configure found simdjson
// and zlib (QUINDLE_OPENALEX); without them it says what to install.
#include <Rcpp.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <thread>
#include <vector>

#include "interrupt.h"
#include "papers/openalex_table.h"
#include "papers/records.h"
#include "sheets/actor_file.h"
#include "words.h"

namespace {

using quindle::tables::FileError;

std::vector<std::string> Texts(const Rcpp::CharacterVector& values) {
  std::vector<std::string> out;
  for (R_xlen_t i = 0; i < values.size(); ++i) {
    out.emplace_back(Rf_translateCharUTF8(STRING_ELT(values, i)));
  }
  return out;
}

Rcpp::CharacterVector Utf8(const std::vector<std::string>& texts) {
  Rcpp::CharacterVector out(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    out[static_cast<R_xlen_t>(i)] = Rf_mkCharLenCE(
        texts[i].data(), static_cast<int>(texts[i].size()), CE_UTF8);
  }
  return out;
}

}  // namespace

// Whether this build reads OpenAlex works.
// [[Rcpp::export(.works_reader)]]
bool WorksReader() {
#ifdef QUINDLE_OPENALEX
  return true;
#else
  return false;
#endif
}

// The works of `files` counted into one table a group, of the actors
// `actors` (with F, present on a work with an institution outside the
// country `foreign`, when that is not empty): a list of the group columns'
// names and values, the counts (named), which group columns hold only
// numbers, the summary, the texts that could not be counted and one warning
// for them, and the actors as checked; or the sentence of a call that
// cannot be carried out. While the works are read, R's thread looks for an
// interrupt, which stops the count and goes on to R; with `progress`,
// `show` writes each redraw of the line of progress.
// [[Rcpp::export(.count_works)]]
SEXP CountWorks(Rcpp::CharacterVector files, Rcpp::CharacterVector by,
                Rcpp::CharacterVector mappings,
                Rcpp::CharacterVector institutions, bool keepDuplicates,
                bool noXpac, int jobs, bool progress, Rcpp::Function show,
                std::string actors, std::string foreign) {
  quindle::tables::WorkRules rules;
  std::string letters;
  try {
    letters = quindle::tables::ActorLettersOf(
        quindle::tables::WorkActors(actors, !foreign.empty()), "actors");
  } catch (const FileError& error) {
    return Rcpp::wrap(std::string(error.what()));
  }
  rules.map = quindle::tables::DefaultActorMap(letters);
  const quindle::tables::RecordWords mapWords = PackageWords(letters);
  rules.words.byPath = "by = \"{path}\"";
  rules.words.by = "by";
  rules.words.noXpac = "no_xpac = TRUE";
  rules.words.institutions = "institutions";
  rules.words.institutionsFile = "institutions = FILE";
  rules.words.mapFunder = "map = c(funder = \"U\") (or \"I\", \"G\", \"none\")";
  try {
    if (by.size() > 0) rules.by = Texts(by);
    for (const std::string& mapping : Texts(mappings)) {
      quindle::tables::AddMapping(rules.map, mapping, letters, mapWords);
    }
    if (!foreign.empty()) {
      rules.home =
          quindle::tables::HomeCountry(foreign, "foreign = \"{code}\"");
      rules.foreign = 1u << letters.find('F');
    }
  } catch (const FileError& error) {
    return Rcpp::wrap(std::string(error.what()));
  }
  rules.institutions = Texts(institutions);
  rules.keepDuplicates = keepDuplicates;
  rules.leaveOutXpac = noXpac;
  rules.jobs = jobs > 0 ? static_cast<unsigned>(jobs)
                        : std::max(1u, std::thread::hardware_concurrency());
#ifdef QUINDLE_OPENALEX
  quindle::tables::WorkTable table;
  quindle::tables::WorkWatch watch;
  watch.progress = progress;
  watch.watch = [&show](const std::string& text) {
    if (!text.empty()) show(Utf8({text}));
    return !InterruptedInR();
  };
  try {
    table = quindle::tables::CountWorkTable(Texts(files), rules,
                                            "quindle_openalex", watch, letters);
  } catch (const FileError& error) {
    return Rcpp::wrap(std::string(error.what()));
  } catch (const quindle::tables::WorksStopped&) {
    throw Rcpp::internal::InterruptedException();
  }
  const std::size_t width = (std::size_t{1} << letters.size()) + 1;
  const std::size_t named = table.layout.header.size() - width;
  const std::size_t groups = table.rows.size();
  Rcpp::List values(named);
  for (std::size_t c = 0; c < named; ++c) {
    std::vector<std::string> column;
    for (const auto& row : table.rows) column.push_back(row.fields[c]);
    values[static_cast<R_xlen_t>(c)] = Utf8(column);
  }
  Rcpp::List counts(width);
  counts.names() = Utf8(std::vector<std::string>(
      table.layout.header.begin() + static_cast<std::ptrdiff_t>(named),
      table.layout.header.end()));
  for (std::size_t k = 0; k < width; ++k) {
    Rcpp::NumericVector column(groups);
    for (std::size_t g = 0; g < groups; ++g) {
      const std::string& text = table.rows[g].fields[named + k];
      long long count = 0;
      std::from_chars(text.data(), text.data() + text.size(), count);
      column[static_cast<R_xlen_t>(g)] = static_cast<double>(count);
    }
    counts[static_cast<R_xlen_t>(k)] = column;
  }
  quindle::tables::Layout layout = table.layout;
  quindle::tables::NumberColumns numbers(layout);
  for (const auto& row : table.rows) numbers.Add(row);
  numbers.MarkIn(layout);
  Rcpp::IntegerVector numberColumns;
  for (const std::size_t c : layout.numberColumns) {
    if (c < named) numberColumns.push_back(static_cast<int>(c) + 1);
  }
  const quindle::tables::WorkSummary& s = table.summary;
  std::vector<std::string> ids, names, types;
  Rcpp::NumericVector works;
  for (const auto& institution : s.mostUnresolved) {
    ids.push_back(institution.id);
    names.push_back(institution.name);
    types.push_back(institution.type);
    works.push_back(static_cast<double>(institution.works));
  }
  const auto n = [](std::int64_t value) { return static_cast<double>(value); };
  Rcpp::List summary = Rcpp::List::create(
      Rcpp::Named("files") = n(s.files),
      Rcpp::Named("cut_short") =
          n(static_cast<std::int64_t>(s.cutShort.size())),
      Rcpp::Named("works_read") = n(s.worksRead),
      Rcpp::Named("duplicates") = n(s.duplicates),
      Rcpp::Named("xpac") = n(s.xpac),
      Rcpp::Named("xpac_left_out") = n(s.xpacLeftOut),
      Rcpp::Named("counted") = n(s.counted),
      Rcpp::Named("unplaced") = n(s.unplaced),
      Rcpp::Named("not_works") = n(s.notWorks),
      Rcpp::Named("problems") = n(table.problemCount),
      Rcpp::Named("institution_records") = n(s.institutionRecords),
      Rcpp::Named("retyped_from_works") = n(s.retypedFromWorks),
      Rcpp::Named("retyped_from_institutions") = n(s.retypedFromInstitutions),
      Rcpp::Named("unresolved") = n(s.unresolved),
      Rcpp::Named("complete") = table.complete,
      Rcpp::Named("cut_short_files") = Utf8(s.cutShort),
      Rcpp::Named("most_unresolved") = Rcpp::List::create(
          Rcpp::Named("id") = Utf8(ids), Rcpp::Named("name") = Utf8(names),
          Rcpp::Named("type") = Utf8(types), Rcpp::Named("works") = works),
      Rcpp::Named("text") = Utf8({table.summaryText}));
  return Rcpp::List::create(
      Rcpp::Named("names") = Utf8(std::vector<std::string>(
          layout.header.begin(),
          layout.header.begin() + static_cast<std::ptrdiff_t>(named))),
      Rcpp::Named("values") = values, Rcpp::Named("counts") = counts,
      Rcpp::Named("numbers") = numberColumns, Rcpp::Named("summary") = summary,
      Rcpp::Named("problems") = Utf8(table.problems),
      Rcpp::Named("problems_warning") = Utf8({table.problemsWarning}),
      Rcpp::Named("letters") = letters);
#else
  static_cast<void>(files);
  static_cast<void>(progress);
  static_cast<void>(show);
  static_cast<void>(actors);
  return Rcpp::wrap(
      quindle::tables::NoWorkReader("install the package quindle again"));
#endif
}
