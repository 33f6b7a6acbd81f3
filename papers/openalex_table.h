// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// OpenAlex works counted into tables and every table computed, in one call:
// what a package returns for a call such as quindle_openalex(files, by) in R
// or quindle.openalex(files, by=...) in Python, with the same rules as
// quindle-tables --openalex.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "papers/openalex.h"
#include "run/run.h"
#include "sheets/table_file.h"

namespace quindle::tables {

struct WorkTable {
  // The group columns (named as rules.by names them), the counts of the
  // actors (the eight of U, I and G) and unplaced; one row a group, as
  // quindle-tables writes them.
  Layout layout;
  std::vector<Record> rows;
  // Each row's figures; none for actors other than U, I and G, whose
  // figures the caller computes from the counts.
  std::vector<RunOutcome> outcomes;
  WorkSummary summary;
  // The summary as quindle-tables says it, each line beginning with the
  // caller's name.
  std::string summaryText;
  // "FILE:LINE: why" for each text or work that could not be counted, the
  // first kProblemsKept of them; problemCount says how many in all.
  std::vector<std::string> problems;
  std::int64_t problemCount = 0;
  static constexpr std::size_t kProblemsKept = 1000;
  // One warning for all of them, naming the first kProblemsNamed; empty
  // when there are none.
  std::string problemsWarning;
  static constexpr std::size_t kProblemsNamed = 10;
  // Whether every work read was counted and placed and every row computed:
  // the tool's exit status 0.
  bool complete = true;
};

// How a package shows how far a count is and lets it be stopped.
struct WorkWatch {
  // Whether to draw the tool's line of progress, through `watch`.
  bool progress = false;
  // Asked on the calling thread about ten times a second while the files
  // are read, with the text to write to standard error to redraw the line
  // (empty when there is nothing to redraw); answers whether to go on. Once
  // the reading has ended, given the text that takes the line away, if it
  // was drawn, and its answer is not heeded. Empty: the count cannot be
  // stopped, and the calling thread reads files too.
  std::function<bool(const std::string& text)> watch;
};

// Throws FileError, with a sentence naming the caller's option, when a file
// cannot be read, a path is not one, or works were read but none has a
// value at the paths (one group of nothing but unplaced works is no table,
// and a path misspelt its likely cause); WorksStopped when `watch` answered
// to stop, and whatever it threw, once every thread has stopped. The
// actors are named by `letters` (ActorLetters), as rules.map and
// rules.foreign name them.
WorkTable CountWorkTable(const std::vector<std::string>& files,
                         const WorkRules& rules, const std::string& caller,
                         const WorkWatch& watch = {},
                         const std::string& letters = "UIG");

// The actors of a count of works, as given (not yet checked), with F added
// when a home country is given and they lack it.
std::string WorkActors(std::string actors, bool foreign);

// The code of a home country, two letters, in capitals; FileError naming
// `argument` (in which {code} stands for the code given) for anything else.
std::string HomeCountry(std::string_view code, std::string_view argument);

// Why a build made without simdjson, the JSON reader, cannot count works,
// and what to do: `rebuild` says how to build it again.
inline std::string NoWorkReader(const std::string& rebuild) {
  return "this build of Quindle cannot read OpenAlex works: it was made "
         "without the JSON reader simdjson. Install simdjson and zlib "
         "(Debian: apt-get install libsimdjson-dev zlib1g-dev), then " +
         rebuild + ".";
}

}  // namespace quindle::tables
