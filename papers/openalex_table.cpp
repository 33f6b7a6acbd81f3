// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "papers/openalex_table.h"

#include "run/progress.h"

namespace quindle::tables {

WorkTable CountWorkTable(const std::vector<std::string>& files,
                         const WorkRules& rules, const std::string& caller,
                         const WorkWatch& watch) {
  WorkTable table;
  Tally tally(rules.by);
  const auto problem = [&](const std::string& where, const std::string& why) {
    if (table.problems.size() < WorkTable::kProblemsKept) {
      table.problems.push_back(where + ": " + why);
    }
    ++table.problemCount;
  };
  if (!watch.watch) {
    table.summary = CountWorks(files, rules, tally, problem);
  } else {
    std::vector<std::string> read = files;
    read.insert(read.end(), rules.institutions.begin(),
                rules.institutions.end());
    std::string text;
    Progress line(watch.progress, FilesSize(read),
                  [&](const std::string& redrawn) { text += redrawn; });
    const auto clear = [&] {
      text.clear();
      line.Clear();
      if (!text.empty()) watch.watch(text);
    };
    try {
      table.summary = CountWorks(files, rules, tally, problem,
                                 [&](std::int64_t bytes, std::int64_t works) {
                                   text.clear();
                                   line.Reading(bytes, works, "works");
                                   return watch.watch(text);
                                 });
    } catch (...) {
      clear();
      throw;
    }
    clear();
  }
  table.summaryText = SummaryText(table.summary, rules, caller);
  table.layout = tally.RowLayout();
  table.rows = tally.Rows();
  table.complete = table.summary.Complete();
  for (const Record& row : table.rows) {
    table.outcomes.push_back(ComputeRow(row, table.layout, ReadingRules{}));
    table.complete = table.complete && table.outcomes.back().sentence.empty();
  }
  return table;
}

}  // namespace quindle::tables
