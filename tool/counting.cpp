// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tool/counting.h"

#include <sys/stat.h>

#include <functional>

#include "papers/openalex.h"
#include "tool/pipeline.h"

namespace quindle::tables {
namespace {

Counted CountWorksOf(const Options& options, const ActorMap& map,
                     ProblemReport& report, Progress& progress) {
  WorkRules workRules;
  workRules.map = map;
  if (!options.by.empty()) workRules.by = options.by;
  workRules.institutions = options.institutions;
  workRules.keepDuplicates = options.keepDuplicates;
  workRules.leaveOutXpac = options.noXpac;
  workRules.jobs = options.jobs;
  if (!options.foreign.empty()) {
    workRules.home = options.foreign;
    workRules.foreign = 1u << options.actors.find('F');
  }
  const std::vector<std::string> files =
      options.files.empty() ? std::vector<std::string>{"-"} : options.files;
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
    counted.tally = std::make_unique<Tally>(workRules.by, options.actors);
    const WorkSummary summary =
        CountWorks(files, workRules, *counted.tally, std::ref(report),
                   [&](std::int64_t bytes, std::int64_t works) {
                     progress.Reading(bytes, works, "works");
                     return true;
                   });
    counted.complete = summary.Complete();
    counted.summary = SummaryText(summary, workRules, kProgram);
  } catch (const FileError& e) {
    progress.Clear();
    Fail(e.what());
  }
  progress.Clear();
  return counted;
}

std::unique_ptr<Tally> CountRecordsOf(const Options& options,
                                      const ReadingRules& rules,
                                      const ActorMap& map,
                                      ProblemReport& report,
                                      Progress& progress) {
  const InputFiles files(options.files);
  TableStream source(files, EncodingOfName(options.encoding), rules.delimiter);
  std::optional<PaperColumns> columns;
  std::unique_ptr<Tally> tally;
  try {
    columns.emplace(source.header(), options.typesColumn, options.by,
                    options.actors);
    tally = std::make_unique<Tally>(options.by, options.actors);
  } catch (const FileError& e) {
    Fail(source.name() + ": " + e.what());
  }
  std::vector<Record> papers;
  std::string problem;
  std::int64_t read = 0;
  while (source.Next(papers)) {
    read += static_cast<std::int64_t>(papers.size());
    progress.Reading(source.done(), read, "records");
    for (const Record& paper : papers) {
      problem.clear();
      const std::optional<unsigned> actors =
          columns->Actors(paper, map, problem);
      if (!problem.empty()) {
        report(source.name() + ":" + std::to_string(paper.line), problem);
      }
      tally->Add(columns->Group(paper), actors);
    }
    papers.clear();
  }
  progress.Clear();
  return tally;
}

}  // namespace

std::int64_t TotalSize(const Options& options) {
  std::vector<std::string> files = options.files;
  files.insert(files.end(), options.institutions.begin(),
               options.institutions.end());
  if (files.empty()) files.push_back("-");
  return FilesSize(files);
}

Counted CountPapers(const Options& options, const ReadingRules& rules,
                    const ActorMap& map, ProblemReport& report,
                    Progress& progress) {
  if (options.openalex) return CountWorksOf(options, map, report, progress);
  Counted counted;
  counted.tally = CountRecordsOf(options, rules, map, report, progress);
  return counted;
}

}  // namespace quindle::tables
