// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Papers counted into tables, group by group, from a file of papers
// (--records) or from OpenAlex works (--openalex), as the options ask.
#pragma once

#include <memory>

#include "tables/messages.h"
#include "tables/options.h"
#include "tables/records.h"

namespace quindle::tables {

// Every paper counted; a paper that cannot be is reported to `report`. A
// file that cannot be read ends the program with the reason.
std::unique_ptr<Tally> CountPapers(const Options& options,
                                   const ReadingRules& rules,
                                   const ActorMap& map, ProblemReport& report);

}  // namespace quindle::tables
