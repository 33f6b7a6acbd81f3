// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Papers counted into tables, group by group, from a file of papers
// (--records) or from OpenAlex works (--openalex), as the options ask.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "papers/records.h"
#include "run/progress.h"
#include "tool/messages.h"
#include "tool/options.h"

namespace quindle::tables {

struct Counted {
  std::unique_ptr<Tally> tally;
  // Whether every paper read was counted and placed (see WorkSummary).
  bool complete = true;
  // What was read and done, for standard error at the end; may be empty.
  std::string summary;
};

// The bytes of the files the papers are read from, 0 when not known (for
// standard input).
std::int64_t TotalSize(const Options& options);

// Every paper counted; a paper that cannot be is reported to `report`, and
// `progress` shows the reading. A file that cannot be read ends the program
// with the reason.
Counted CountPapers(const Options& options, const ReadingRules& rules,
                    const ActorMap& map, ProblemReport& report,
                    Progress& progress);

}  // namespace quindle::tables
