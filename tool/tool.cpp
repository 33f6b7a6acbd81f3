// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// quindle-tables: every table of a file computed, one a row, written back
// with its figures; or papers counted into tables first, and those computed.
// The tool's main() and the packages' libraries both call RunTool.
#include "tool/tool.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>

#include "tool/counting.h"
#include "tool/messages.h"
#include "tool/options.h"
#include "tool/output.h"
#include "tool/output_file.h"
#include "tool/pipeline.h"
#include "tool/table_files.h"

namespace quindle::tables {
namespace {

int Run(int argc, char** argv) {
  Options options;
  if (const std::optional<int> status = ParseOptions(argc, argv, options)) {
    return *status;
  }
  const ReadingRules rules = ReadingRulesOf(options);
  const ActorMap map = ActorMapOf(options);
  Output out(options.output, options.format, options.force);
  if (options.outputDelimiter == ";") out.UseSemicolons();
  if (options.manyActors() && out.format().workbook) {
    Fail(
        "with --actors or --long the output is CSV, TSV or JSON Lines, "
        "plain or gzip-compressed.");
  }
  // The one place that knows every kind of input.
  std::unique_ptr<RowSource> source;
  if (options.openalex) {
    source = std::make_unique<CountedWorks>(options, map);
  } else if (options.records) {
    source = std::make_unique<CountedRecords>(options, rules, map);
  } else {
    source = std::make_unique<TableFiles>(options, rules);
  }
  const bool showProgress = !options.quiet && isatty(STDERR_FILENO);
  return RunTables(*source, options, out, showProgress);
}

}  // namespace

int RunTool(int argc, char** argv) {
  // A run in a process that ran the tool before starts as the first did:
  // an earlier run's closed pipe leaves no error behind on the streams.
  std::clearerr(stdout);
  std::cout.clear();
  try {
    return Run(argc, argv);
  } catch (const Failure& failure) {
    if (!failure.message().empty()) Say(failure.message());
    std::fflush(stderr);
    RemoveUncommittedOutput();
    return failure.status();
  } catch (const std::exception& error) {
    // A fault of the tool's own rather than of the call; said all the same.
    Say(error.what());
    std::fflush(stderr);
    RemoveUncommittedOutput();
    return kCannotCarryOut;
  }
}

}  // namespace quindle::tables
