// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// quindle-tables: every table of a file computed, one a row, written back
// with its figures; or papers counted into tables first, and those computed.
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "tables/counting.h"
#include "tables/decimal_comma.h"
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
  ReadingRules rules = ReadingRulesOf(options);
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
  // A sheet saved with decimal commas is read so, as its first rows show: a
  // pipe's first rows to arrive, which are not waited for.
  std::vector<Record> first;
  bool more = !options.decimalComma ? stream.Next(first) : true;
  while (!options.decimalComma && more && stream.size() > 0 &&
         first.size() < kDecimalCommaSample) {
    more = stream.Next(first);
  }
  if (!options.decimalComma &&
      UsesDecimalComma(stream.delimiter(), layout, first)) {
    rules.decimalPoint = ',';
    if (!options.quiet) Say(DecimalCommaNote(stream.name()));
  }
  out.Open(layout, rules.decimalPoint);
  Progress progress(showProgress, stream.size());
  std::int64_t commaRows = 0;
  const bool allComputed = ComputeAndWrite(
      layout, rules, out, options.jobs,
      [&](std::vector<Record>& rows) {
        const auto given = static_cast<std::ptrdiff_t>(rows.size());
        if (!first.empty()) {
          std::move(first.begin(), first.end(), std::back_inserter(rows));
          first.clear();
        } else {
          more = more && stream.Next(rows);
        }
        if (rules.decimalPoint == '.') {
          commaRows += std::count_if(
              rows.begin() + given, rows.end(), [&](const Record& row) {
                return HasDecimalCommaCount(row, layout);
              });
        }
        return more;
      },
      progress, [&] { return stream.done(); });
  if (commaRows > 0) {
    Say(DecimalCommaAdvice(static_cast<std::size_t>(commaRows),
                           "give --decimal-comma"));
  }
  out.Finish();
  return allComputed ? kAllComputed : kSomeNotComputed;
}
