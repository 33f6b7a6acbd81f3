// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// OpenAlex works to tables: a work's actors come from the types of the
// institutions of its authorships (authorships[].institutions[].type), and
// it is grouped by its publication year, the countries of its institutions
// or its type. Works come as JSON Lines (one work object a line, as the
// snapshot and download tools give them) or as API responses (an object
// whose `results` array holds works), plain or gzip-compressed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tables/records.h"

namespace quindle::tables {

// What a work may be grouped by.
enum class WorkGroup { kPublicationYear, kCountry, kType };

// "publication_year", "country" or "type"; throws FileError for any other.
WorkGroup WorkGroupNamed(const std::string& name);

struct WorkRules {
  std::vector<WorkGroup> by = {WorkGroup::kPublicationYear};
  ActorMap map = DefaultActorMap();
  // A country code (upper case) and an actor's bit: the actor is present on
  // a work when any of its institutions lies in another country. Empty: no
  // such actor.
  std::string home;
  unsigned foreign = 0;
};

// Reports a work that cannot be counted: its file, its line and why.
using WorkProblem = std::function<void(const std::string& where,
                                       const std::string& why)>;

struct WorkCounts {
  std::int64_t works = 0;     // works read
  std::int64_t problems = 0;  // works or lines that could not be counted
  std::int64_t bytes = 0;     // bytes of JSON read
};

// Counts every work of the file at `path` ("-" for standard input) into
// `tally`. A line that is not JSON, or a work without what `rules.by`
// needs, is reported and counted as unplaced, and the file goes on. A work
// counts once in the table of each of its countries when grouped by
// country (full counting). Throws FileError when the file cannot be read.
WorkCounts CountWorks(const std::string& path, const WorkRules& rules,
                      Tally& tally, const WorkProblem& report);

}  // namespace quindle::tables
