// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tables/counting.h"

#include <functional>

#include "tables/openalex.h"
#include "tables/pipeline.h"

namespace quindle::tables {
namespace {

// Builds the work rules from the options, names the tally's columns after the groups, and counts
// every given file into that one tally.
std::unique_ptr<Tally> CountWorksOf(const Options& options,
                                    const ActorMap& map,
                                    ProblemReport& report) {
  WorkRules workRules;
  workRules.map = map;
  // With no groups asked for, the rules keep the groups they start with; any group asked for
  // replaces them all, and a FileError from WorkGroupNamed goes to Fail.
  if (!options.by.empty()) {
    workRules.by.clear();
    try {
      for (const std::string& name : options.by) {
        workRules.by.push_back(WorkGroupNamed(name));
      }
    } catch (const FileError& e) {
      Fail(e.what());
    }
  }
  std::vector<std::string> names;
  // Every group other than publication year and country is written as "type".
  for (const WorkGroup group : workRules.by) {
    names.push_back(group == WorkGroup::kPublicationYear ? "publication_year"
                    : group == WorkGroup::kCountry       ? "country"
                                                         : "type");
  }
  auto tally = std::make_unique<Tally>(std::move(names));
  // No file given is read as the single path "-".
  const std::vector<std::string> files =
      options.files.empty() ? std::vector<std::string>{"-"} : options.files;
  for (const std::string& path : files) {
    try {
      CountWorks(path, workRules, *tally, std::ref(report));
    } catch (const FileError& e) {
      Fail(e.what());
    }
  }
  return tally;
}

std::unique_ptr<Tally> CountRecordsOf(const Options& options,
                                      const ReadingRules& rules,
                                      const ActorMap& map,
                                      ProblemReport& report) {
  const InputFiles files(options.files);
  TableStream source(files, EncodingOfName(options.encoding),
                     rules.delimiter);
  // The columns are built inside the try, since reading the header may throw; the message is
  // prefixed with the source's name.
  std::optional<PaperColumns> columns;
  std::unique_ptr<Tally> tally;
  try {
    columns.emplace(source.header(), options.typesColumn, options.by);
    tally = std::make_unique<Tally>(options.by);
  } catch (const FileError& e) {
    Fail(source.name() + ": " + e.what());
  }
  std::vector<Record> papers;
  std::string problem;
  while (source.Next(papers)) {
    for (const Record& paper : papers) {
      problem.clear();
      const std::optional<unsigned> actors =
          columns->Actors(paper, map, problem);
      // A paper with a problem is reported at "name:line" and still added, with whatever Actors
      // returned.
      if (!problem.empty()) {
        report(source.name() + ":" + std::to_string(paper.line), problem);
      }
      tally->Add(columns->Group(paper), actors);
    }
    // Emptied after each batch so that the next call to Next fills it afresh and no paper is
    // counted twice.
    papers.clear();
  }
  return tally;
}

}  // namespace

std::unique_ptr<Tally> CountPapers(const Options& options,
                                   const ReadingRules& rules,
                                   const ActorMap& map,
                                   ProblemReport& report) {
  // OpenAlex works ignore `rules`; only a file of papers is read with them.
  return options.openalex ? CountWorksOf(options, map, report)
                          : CountRecordsOf(options, rules, map, report);
}

}  // namespace quindle::tables
