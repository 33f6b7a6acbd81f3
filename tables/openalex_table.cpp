// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tables/openalex_table.h"

namespace quindle::tables {

// Computes each counted row with default reading rules. The table is complete only if the counts
// are complete and no row's outcome carries a sentence.
WorkTable CountWorkTable(const std::vector<std::string>& files,
                         const WorkRules& rules, const std::string& caller) {
  WorkTable table;
  Tally tally(rules.by);
  table.summary = CountWorks(
      files, rules, tally, [&](const std::string& where, const std::string& why) {
        // Only the first kProblemsKept messages are kept, while problemCount counts every problem.
        if (table.problems.size() < WorkTable::kProblemsKept) {
          table.problems.push_back(where + ": " + why);
        }
        ++table.problemCount;
      });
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
