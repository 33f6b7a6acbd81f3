// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// quindle-tables: every table of a file computed, one a row, written back
// with its figures; or papers counted into tables first, and those computed.
#include <unistd.h>

#include <memory>
#include <vector>

#include "tables/counting.h"
#include "tables/messages.h"
#include "tables/options.h"
#include "tables/output.h"
#include "tables/pipeline.h"
#include "tables/progress.h"

using namespace quindle::tables;

int main(int argc, char** argv) {
  Options options;
  if (const std::optional<int> status = ParseOptions(argc, argv, options)) {
    return *status;
  }
  Output out(options.output, options.format);
  const ReadingRules rules = ReadingRulesOf(options);
  const ActorMap map = ActorMapOf(options);
  const bool showProgress = !options.quiet && isatty(STDERR_FILENO);

  if (options.counting()) {
    // Each group's table is computed like a row of a file of tables.
    ProblemReport report;
    const std::unique_ptr<Tally> tally =
        CountPapers(options, rules, map, report);
    Layout layout = tally->RowLayout();
    layout.uncertainty = options.uncertainty;
    std::vector<Record> rows = tally->Rows();
    out.Open(layout);
    Progress progress(showProgress, 0);
    bool given = false;
    const bool allComputed = ComputeAndWrite(
        layout, ReadingRules{}, out, options.jobs,
        [&](std::vector<Record>& next) {
          if (given) return false;
          given = true;
          next = std::move(rows);
          return false;
        },
        progress, [] { return std::int64_t{0}; });
    out.Finish();
    return allComputed && report.count() == 0 ? kAllComputed
                                              : kSomeNotComputed;
  }

  Input in(options.input, EncodingOfName(options.encoding));
  RowSource source(in, rules.delimiter);
  Layout layout;
  try {
    layout = FindCountColumns(source.header());
    layout.uncertainty = options.uncertainty;
  } catch (const FileError& e) {
    Fail(in.name() + ": " + e.what());
  }
  out.Open(layout);
  Progress progress(showProgress, in.size());
  const bool allComputed = ComputeAndWrite(
      layout, rules, out, options.jobs,
      [&](std::vector<Record>& rows) { return source.Next(rows); }, progress,
      [&] { return in.done(); });
  out.Finish();
  return allComputed ? kAllComputed : kSomeNotComputed;
}
