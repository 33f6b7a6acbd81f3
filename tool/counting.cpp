// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tool/counting.h"

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <utility>

#include "calc/text.h"
#include "papers/openalex.h"
#include "run/progress.h"
#include "tool/table_files.h"

namespace quindle::tables {

// options_ refers to the Options given rather than holding a copy, so they must outlive this
// source and every reader derived from it.
CountedTables::CountedTables(const Options& options) : options_(options) {}

// The prescan flag is not used: every paper is counted here, at once, by the derived reader's
// Count. counted_ must be filled first, since the header and the rows are then taken from its
// tally. A Fail inside Count leaves all three unset. Problems go to report_, which Summarize
// totals later.
void CountedTables::Open(bool, const ReadingProgress& progress) {
  counted_ = Count(report_, progress);
  header_ = counted_.tally->Header();
  rows_ = counted_.tally->Rows();
}

Layout CountedTables::FindLayout() const { return counted_.tally->RowLayout(); }

// Walks rows_ without taking them, so Next can still hand out the same rows. After Next has run,
// there is nothing left to walk.
void CountedTables::Prescan(const std::function<void(const Record&)>& each) {
  for (const Record& row : rows_) each(row);
}

// The counts are whole numbers, written by the tally.
ReadingRules CountedTables::Begin(std::span<const std::size_t>) {
  // The counts passed in are not looked at; every call returns default-constructed rules.
  return ReadingRules{};
}

// Every counted row goes out in one batch, and false says that no batch follows. The clear after
// the move leaves rows_ surely empty, so a later call yields no rows instead of a moved-from
// remainder.
bool CountedTables::Next(std::vector<Record>& rows) {
  rows = std::move(rows_);
  rows_.clear();
  return false;
}

// This is the size that progress is measured against: the files of papers or works plus any
// institution files. A copy is extended so that options_ stays as given. The entry - (standard
// input) is added only when both lists are empty.
std::int64_t CountedTables::totalSize() const {
  std::vector<std::string> files = options_.files;
  files.insert(files.end(), options_.institutions.begin(),
               options_.institutions.end());
  if (files.empty()) files.push_back("-");
  return FilesSize(files);
}

// A group's values, as the group columns before the counts hold them.
std::string CountedTables::Place(const Record& row) const {
  // The group columns come first, before the 2^N counts and unplaced.
  const std::size_t counts = std::size_t{1} << options_.actors.size();
  // The columns are the groups, then 2^N counts, then one unplaced column. With actors UIG there
  // are 8 counts, so a header of 10 columns gives 10 - 8 - 1 = 1 group column. The size test stops
  // a header no longer than the counts from wrapping the unsigned subtraction; such a header gives
  // 0 groups.
  const std::size_t groups =
      header_.size() > counts ? header_.size() - counts - 1 : 0;
  std::string place;
  // The bound on row.fields stops at a short row. Values are joined by a slash, and an empty one
  // is shown as (none): the fields 2020 and an empty one give 2020/(none).
  for (std::size_t c = 0; c < groups && c < row.fields.size(); ++c) {
    if (c > 0) place += '/';
    place += row.fields[c].empty() ? "(none)" : row.fields[c];
  }
  return place;
}

// Notices are written before the report's total line. The result is true only when report_ counted
// no problem and the count called itself complete.
bool CountedTables::Summarize() {
  std::fputs(counted_.notices.c_str(), stderr);
  report_.SayTotal();
  return report_.count() == 0 && counted_.complete;
}

namespace {

// A home country that no institution of the works carries: every work with
// a country_code is then foreign, which is seldom what was meant.
std::string ForeignNote(const std::string& home) {
  // Codes that are not ISO 3166's, as people write them: the United
  // Kingdom's and Greece's in the European Union's own lists.
  static constexpr std::pair<const char*, const char*> kSlips[] = {
      {"UK", "GB"}, {"EL", "GR"}};
  std::string note = "no institution in the works carries the country code " +
                     home + " (--foreign " + home +
                     "): every work with an institution's country_code is "
                     "counted as foreign (F).";
  // Only the two listed slips add a hint. With --foreign UK the note ends with "did you mean GB?";
  // any other code gets the plain note.
  for (const auto& [slip, code] : kSlips) {
    if (home == slip) {
      note += std::string(" OpenAlex writes ISO 3166 codes: did you mean ") +
              code + "?";
    }
  }
  return note;
}

}  // namespace

CountedTables::Counted CountedWorks::Count(ProblemReport& report,
                                           const ReadingProgress& progress) {
  WorkRules workRules;
  workRules.map = map_;
  if (!options_.by.empty()) workRules.by = options_.by;
  workRules.institutions = options_.institutions;
  workRules.keepDuplicates = options_.keepDuplicates;
  workRules.leaveOutXpac = options_.noXpac;
  workRules.jobs = options_.jobs;
  // F's bit is its place among the actor letters: with actors UIGF, find gives 3, so foreign is 1
  // << 3 = 8.
  if (!options_.foreign.empty()) {
    workRules.home = options_.foreign;
    workRules.foreign = 1u << options_.actors.find('F');
  }
  const std::vector<std::string> files =
      options_.files.empty() ? std::vector<std::string>{"-"} : options_.files;
  // A folder is refused before any reading starts. The entry - is never checked, and a path that
  // stat cannot read is left for the reading to report.
  for (const std::string& path : files) {
    struct stat status {};
    if (path != "-" && stat(path.c_str(), &status) == 0 &&
        S_ISDIR(status.st_mode)) {
      Fail("cannot read " + path + ": it is a folder.");
    }
  }
  Counted counted;
  // Fail throws a Failure, which is not a FileError, so a Fail inside this try passes straight
  // through. Only the readers' FileErrors are turned into a Fail here.
  try {
    for (const std::string& path : workRules.by) CheckWorkPath(path);
    counted.tally = std::make_unique<Tally>(workRules.by, options_.actors);
    // report is passed through std::ref because a ProblemReport cannot be copied. The progress
    // callback always returns true, so the count is never stopped from here.
    const WorkSummary summary =
        CountWorks(files, workRules, *counted.tally, std::ref(report),
                   [&](std::int64_t bytes, std::int64_t works) {
                     progress(bytes, works, "works");
                     return true;
                   });
    // The message names the single input (standard input when it is -) or gives the count, as in
    // "the 3 files hold no works".
    if (summary.worksRead == 0 && summary.notWorks == 0 &&
        summary.cutShort.empty()) {
      // As an empty file of tables is refused: nothing to count is no run.
      Fail((files.size() == 1
                ? (files[0] == "-" ? "standard input" : files[0]) + " holds"
                : "the " + std::to_string(files.size()) + " files hold") +
           " no works: give OpenAlex works, as JSON Lines, an array of works "
           "or API pages.");
    }
    counted.complete = summary.Complete();
    // Each notice is a line of its own that begins with the program's name and a colon, like the
    // lines Say writes.
    const std::string head = std::string(kProgram) + ": ";
    for (const std::string& cut : summary.cutShort) {
      counted.notices += head + cut + ".\n";
    }
    counted.notices += UnresolvedText(summary, workRules, kProgram);
    // This note is given only with --foreign, and only when no work had an institution in the home
    // country.
    if (!workRules.home.empty() && summary.homeInstitutions == 0) {
      counted.notices += head + ForeignNote(workRules.home) + "\n";
    }
    counted.read = WorksReadText(summary, workRules) + "; " +
                   RetypedText(summary, workRules);
  } catch (const FileError& e) {
    Fail(e.what());
  }
  return counted;
}

CountedTables::Counted CountedRecords::Count(ProblemReport& report,
                                             const ReadingProgress& progress) {
  const InputFiles files(options_.files);
  TableStream source(files, EncodingOfName(options_.encoding),
                     rules_.delimiter);
  std::optional<PaperColumns> columns;
  Counted counted;
  // The columns are found from the header inside the try. A header that they cannot be found in
  // therefore ends the run with the source's name first. After that, columns is always engaged.
  try {
    columns.emplace(source.header(), options_.typesColumn, options_.by,
                    options_.actors);
    counted.tally = std::make_unique<Tally>(options_.by, options_.actors);
  } catch (const FileError& e) {
    Fail(source.name() + ": " + e.what());
  }
  std::vector<Record> papers;
  std::string problem;
  std::int64_t read = 0;
  while (source.Next(papers)) {
    read += static_cast<std::int64_t>(papers.size());
    progress(source.done(), read, "records");
    for (const Record& paper : papers) {
      // problem is emptied for each paper, so a problem that is reported belongs to this paper and
      // not to an earlier one.
      problem.clear();
      const std::optional<unsigned> actors =
          columns->Actors(paper, map_, problem);
      if (!problem.empty()) {
        report(source.name() + ":" + std::to_string(paper.line), problem);
      }
      // Every paper is added, including one with a problem, together with whatever Actors returned
      // for it.
      counted.tally->Add(columns->Group(paper), actors);
    }
    papers.clear();
  }
  counted.read = Plural(read, "record", "records") + " read";
  // The left-out count comes from the same report that heard each problem, so it covers the papers
  // of every batch.
  if (report.count() > 0) {
    counted.read += ": " + std::to_string(report.count()) +
                    " left out, counted as unplaced";
  }
  return counted;
}

}  // namespace quindle::tables
