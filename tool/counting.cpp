// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tool/counting.h"

#include <sys/stat.h>

#include <cstdio>
#include <functional>

#include "papers/openalex.h"
#include "run/progress.h"
#include "tool/table_files.h"

namespace quindle::tables {

CountedTables::CountedTables(const Options& options) : options_(options) {}

void CountedTables::Open(bool, const ReadingProgress& progress) {
  counted_ = Count(report_, progress);
  header_ = counted_.tally->Header();
  rows_ = counted_.tally->Rows();
}

Layout CountedTables::FindLayout() const { return counted_.tally->RowLayout(); }

void CountedTables::Prescan(const std::function<void(const Record&)>& each) {
  for (const Record& row : rows_) each(row);
}

// The counts are whole numbers, written by the tally.
ReadingRules CountedTables::Begin(std::span<const std::size_t>) {
  return ReadingRules{};
}

bool CountedTables::Next(std::vector<Record>& rows) {
  rows = std::move(rows_);
  rows_.clear();
  return false;
}

std::int64_t CountedTables::totalSize() const {
  std::vector<std::string> files = options_.files;
  files.insert(files.end(), options_.institutions.begin(),
               options_.institutions.end());
  if (files.empty()) files.push_back("-");
  return FilesSize(files);
}

bool CountedTables::Summarize() {
  std::fputs(counted_.summary.c_str(), stderr);
  report_.SayTotal();
  return report_.count() == 0 && counted_.complete;
}

CountedTables::Counted CountedWorks::Count(ProblemReport& report,
                                           const ReadingProgress& progress) {
  WorkRules workRules;
  workRules.map = map_;
  if (!options_.by.empty()) workRules.by = options_.by;
  workRules.institutions = options_.institutions;
  workRules.keepDuplicates = options_.keepDuplicates;
  workRules.leaveOutXpac = options_.noXpac;
  workRules.jobs = options_.jobs;
  if (!options_.foreign.empty()) {
    workRules.home = options_.foreign;
    workRules.foreign = 1u << options_.actors.find('F');
  }
  const std::vector<std::string> files =
      options_.files.empty() ? std::vector<std::string>{"-"} : options_.files;
  for (const std::string& path : files) {
    struct stat status {};
    if (path != "-" && stat(path.c_str(), &status) == 0 &&
        S_ISDIR(status.st_mode)) {
      Fail("cannot read " + path + ": it is a folder.");
    }
  }
  Counted counted;
  try {
    for (const std::string& path : workRules.by) CheckWorkPath(path);
    counted.tally = std::make_unique<Tally>(workRules.by, options_.actors);
    const WorkSummary summary =
        CountWorks(files, workRules, *counted.tally, std::ref(report),
                   [&](std::int64_t bytes, std::int64_t works) {
                     progress(bytes, works, "works");
                     return true;
                   });
    counted.complete = summary.Complete();
    counted.summary = SummaryText(summary, workRules, kProgram);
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
      problem.clear();
      const std::optional<unsigned> actors =
          columns->Actors(paper, map_, problem);
      if (!problem.empty()) {
        report(source.name() + ":" + std::to_string(paper.line), problem);
      }
      counted.tally->Add(columns->Group(paper), actors);
    }
    papers.clear();
  }
  return counted;
}

}  // namespace quindle::tables
