// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// quindle-tables: every table of a file computed, one a row, written back
// with its figures; or papers counted into tables first, and those computed.
// The Python package runs the same tool from its library, which is built
// with QUINDLE_NO_MAIN and calls RunTool.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "run/progress.h"
#include "sheets/actor_file.h"
#include "sheets/decimal_comma.h"
#include "tool/counting.h"
#include "tool/messages.h"
#include "tool/options.h"
#include "tool/output.h"
#include "tool/pipeline.h"
#include "tool/tool.h"

using namespace quindle::tables;

namespace {

Layout LayoutOf(const TableStream& stream) {
  try {
    return FindCountColumns(stream.header());
  } catch (const FileError& e) {
    Fail(stream.name() + ": " + e.what());
  }
}

// A sheet saved with decimal commas is read so, as its first rows show: a
// pipe's first rows to arrive, which are not waited for. Reads those rows
// into `first`; returns whether more may follow.
bool ReadFirstRows(TableStream& stream, const Options& options,
                   std::span<const std::size_t> counts, ReadingRules& rules,
                   std::vector<Record>& first) {
  if (options.decimalComma) return true;
  bool more = stream.Next(first);
  while (more && stream.size() > 0 && first.size() < kDecimalCommaSample) {
    more = stream.Next(first);
  }
  if (UsesDecimalComma(stream.delimiter(), counts, first)) {
    rules.decimalPoint = ',';
    if (!options.quiet) Say(DecimalCommaNote(stream.name()));
  }
  return more;
}

// The next rows: those read first, then the stream's; counts in
// `commaRows` those read with '.' whose counts hold a decimal comma.
bool NextRows(TableStream& stream, std::vector<Record>& first, bool& more,
              std::vector<Record>& rows, const ReadingRules& rules,
              std::span<const std::size_t> counts, std::int64_t& commaRows) {
  const auto given = static_cast<std::ptrdiff_t>(rows.size());
  if (!first.empty()) {
    std::move(first.begin(), first.end(), std::back_inserter(rows));
    first.clear();
  } else {
    more = more && stream.Next(rows);
  }
  if (rules.decimalPoint == '.') {
    commaRows += std::count_if(
        rows.begin() + given, rows.end(),
        [&](const Record& row) { return HasDecimalCommaCount(row, counts); });
  }
  return more;
}

void SayCommaAdvice(std::int64_t commaRows) {
  if (commaRows > 0) {
    Say(DecimalCommaAdvice(static_cast<std::size_t>(commaRows),
                           "give --decimal-comma"));
  }
}

}  // namespace

int quindle::tables::RunTool(int argc, char** argv) {
  Options options;
  if (const std::optional<int> status = ParseOptions(argc, argv, options)) {
    return *status;
  }
  ReadingRules rules = ReadingRulesOf(options);
  const ActorMap map = ActorMapOf(options);
  Output out(options.output, options.format);
  if (options.outputDelimiter == ";") out.UseSemicolons();
  // JSON Lines and a workbook write a label column whose every value is a
  // number (a year) as numbers, which takes a look at every row first.
  const bool typed =
      out.format().workbook || out.format().text == Format::kJsonLines;
  const bool showProgress = !options.quiet && isatty(STDERR_FILENO);

  if (options.manyActors() && out.format().workbook) {
    Fail(
        "with --actors or --long the output is CSV, TSV or JSON Lines, "
        "plain or gzip-compressed.");
  }

  if (options.counting()) {
    // Each group's table is computed like a row of a file of tables.
    ProblemReport report;
    Progress reading(showProgress, TotalSize(options), DrawProgress);
    const Counted counted = CountPapers(options, rules, map, report, reading);
    const Tally& tally = *counted.tally;
    std::vector<Record> rows = tally.Rows();
    Progress progress(showProgress, 0, DrawProgress);
    bool given = false;
    const auto next = [&](std::vector<Record>& more) {
      if (given) return false;
      given = true;
      more = std::move(rows);
      return false;
    };
    const auto noBytes = [] { return std::int64_t{0}; };
    bool allComputed = false;
    if (options.manyActors()) {
      const ActorLayout layout =
          FindActorColumns(tally.Header(), options.actors, options.uncertainty);
      out.Open(Layout{}, '.');
      allComputed = ComputeAndWrite(layout, options.longForm, ReadingRules{},
                                    out, options.jobs, next, progress, noBytes);
    } else {
      Layout layout = tally.RowLayout();
      layout.uncertainty = options.uncertainty;
      NameWrittenColumns(layout);
      if (typed) {
        NumberColumns numbers(layout);
        for (const Record& row : rows) numbers.Add(row);
        numbers.MarkIn(layout);
      }
      out.Open(layout, '.');
      allComputed = ComputeAndWrite(layout, ReadingRules{}, out, options.jobs,
                                    next, progress, noBytes);
    }
    out.Finish();
    std::fputs(counted.summary.c_str(), stderr);
    return allComputed && report.count() == 0 && counted.complete
               ? kAllComputed
               : kSomeNotComputed;
  }

  InputFiles files(options.files);
  const std::optional<Encoding> encoding = EncodingOfName(options.encoding);
  if (options.manyActors()) {
    TableStream stream(files, encoding, rules.delimiter);
    ActorLayout layout;
    try {
      layout = FindActorColumns(stream.header(), options.actors,
                                options.uncertainty);
    } catch (const FileError& e) {
      Fail(stream.name() + ": " + e.what());
    }
    if (const std::string note = CountLikeLabelsNote(layout, "with --actors");
        !note.empty()) {
      Say(stream.name() + ": " + note);
    }
    std::vector<Record> first;
    bool more =
        ReadFirstRows(stream, options, layout.countColumn, rules, first);
    out.Open(Layout{}, rules.decimalPoint);
    Progress progress(showProgress, stream.size(), DrawProgress);
    std::int64_t commaRows = 0;
    const bool allComputed = ComputeAndWrite(
        layout, options.longForm, rules, out, options.jobs,
        [&](std::vector<Record>& rows) {
          return NextRows(stream, first, more, rows, rules, layout.countColumn,
                          commaRows);
        },
        progress, [&] { return stream.done(); });
    SayCommaAdvice(commaRows);
    out.Finish();
    return allComputed ? kAllComputed : kSomeNotComputed;
  }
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
  layout.uncertainty = options.uncertainty;
  NameWrittenColumns(layout);
  std::vector<Record> first;
  bool more = ReadFirstRows(stream, options, layout.countColumn, rules, first);
  out.Open(layout, rules.decimalPoint);
  Progress progress(showProgress, stream.size(), DrawProgress);
  std::int64_t commaRows = 0;
  const bool allComputed = ComputeAndWrite(
      layout, rules, out, options.jobs,
      [&](std::vector<Record>& rows) {
        return NextRows(stream, first, more, rows, rules, layout.countColumn,
                        commaRows);
      },
      progress, [&] { return stream.done(); }, &files);
  SayCommaAdvice(commaRows);
  out.Finish();
  return allComputed ? kAllComputed : kSomeNotComputed;
}

#ifndef QUINDLE_NO_MAIN
int main(int argc, char** argv) { return RunTool(argc, argv); }
#endif
