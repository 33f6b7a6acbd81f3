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

namespace {

Layout LayoutOf(const TableStream& stream) {
  try {
    return FindCountColumns(stream.header());
  } catch (const FileError& e) {
    Fail(stream.name() + ": " + e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const std::optional<int> status = ParseOptions(argc, argv, options)) {
    return *status;
  }
  const ReadingRules rules = ReadingRulesOf(options);
  const ActorMap map = ActorMapOf(options);
  Output out(options.output, options.format);
  // JSON Lines and a workbook write a label column whose every value is a
  // number (a year) as numbers, which takes a look at every row first.
  const bool typed =
      out.format().workbook || out.format().text == Format::kJsonLines;
  const bool showProgress = !options.quiet && isatty(STDERR_FILENO);

  if (options.counting()) {
    // Each group's table is computed like a row of a file of tables.
    ProblemReport report;
    const std::unique_ptr<Tally> tally =
        CountPapers(options, rules, map, report);
    Layout layout = tally->RowLayout();
    std::vector<Record> rows = tally->Rows();
    if (typed) {
      NumberColumns numbers(layout);
      for (const Record& row : rows) numbers.Add(row);
      numbers.MarkIn(layout);
    }
    out.Open(layout, '.');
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

  InputFiles files(options.files);
  const std::optional<Encoding> encoding = EncodingOfName(options.encoding);
  Layout layout;
  if (typed) {
    files.MakeRereadable();
    TableStream first(files, encoding, rules.delimiter, false);
    layout = LayoutOf(first);
    NumberColumns numbers(layout);
    std::vector<Record> rows;
    while (first.Next(rows)) {
      for (const Record& row : rows) numbers.Add(row);
      rows.clear();
    }
    numbers.MarkIn(layout);
  }
  TableStream stream(files, encoding, rules.delimiter);
  if (!typed) layout = LayoutOf(stream);
  out.Open(layout, rules.decimalPoint);
  Progress progress(showProgress, stream.size());
  const bool allComputed = ComputeAndWrite(
      layout, rules, out, options.jobs,
      [&](std::vector<Record>& rows) { return stream.Next(rows); }, progress,
      [&] { return stream.done(); });
  out.Finish();
  return allComputed ? kAllComputed : kSomeNotComputed;
}
