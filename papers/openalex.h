// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// OpenAlex works to tables: a work's actors come from the types of the
// institutions of its authorships (authorships[].institutions[].type), and
// it is grouped by any of its fields. Works come in every shape the snapshot,
// the API and the tools around them give (see json_stream.h), plain or gzip.
//
// Each work counts once, known by its id. An institution typed `funder`, or
// not typed at all, takes the type its id has elsewhere in the run's input
// (the most frequent; a tie goes to the one seen first in the order of the
// files), the same wherever it appears; files of institution records type
// every institution they hold, over the works' own types. So that a type
// learnt late reaches the works read early, the few works that hold such an
// institution wait, compactly, until every file is read.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "papers/records.h"

namespace quindle::tables {

// How the caller names its arguments in the sentences about works: the
// tool's options, or a package's arguments. {path} stands for a path given
// to group by.
struct WorkWords {
  std::string byPath = "--by {path}";
  std::string by = "--by";
  std::string noXpac = "--no-xpac";
  std::string institutions = "--institutions";
  std::string institutionsFile = "--institutions FILE";
  std::string mapFunder = "--map funder=U|I|G|none";
};

struct WorkRules {
  // Dotted paths to fields of a work, one group column each:
  // "publication_year", "primary_topic.field.display_name",
  // "authorships.countries". Where a path passes through a list, each
  // distinct value found is a group of its own. "country" stands for
  // "authorships.institutions.country_code".
  std::vector<std::string> by = {"publication_year"};
  ActorMap map = DefaultActorMap();
  // Files of OpenAlex institution records whose types override the works'.
  std::vector<std::string> institutions;
  // Counts a work as often as it appears, with no set of ids in memory.
  bool keepDuplicates = false;
  // Leaves out works marked is_xpac.
  bool leaveOutXpac = false;
  unsigned jobs = 1;  // files read at once
  // A country code (upper case) and an actor's bit: the actor is present on
  // a work when any of its institutions lies in another country. Empty: no
  // such actor.
  std::string home;
  unsigned foreign = 0;
  WorkWords words;
};

// Throws FileError, naming the caller's argument (words.byPath), when
// `path` is not a dotted path to a field.
void CheckWorkPath(const std::string& path, const WorkWords& words = {});

// Reports a text that cannot be counted: its file, its line and why. Called
// from one thread at a time.
using WorkProblem =
    std::function<void(const std::string& where, const std::string& why)>;

// Bytes of the files read so far (works and institution records) and works
// read so far. Asked on the calling thread about ten times a second while
// the files are read on threads of their own; answers whether to go on.
using WorkProgress =
    std::function<bool(std::int64_t bytes, std::int64_t works)>;

// Thrown by CountWorks when its progress answered to stop, after every
// thread has stopped; nothing is counted.
class WorksStopped : public std::runtime_error {
 public:
  explicit WorksStopped(const std::string& why) : std::runtime_error(why) {}
};

// What a run read and did, for the researcher to report.
struct WorkSummary {
  std::int64_t files = 0;
  std::vector<std::string> cutShort;  // "FILE: why", for each file cut short
  std::int64_t worksRead = 0;
  std::int64_t duplicates = 0;   // works seen before, passed over
  std::int64_t xpac = 0;         // works marked is_xpac among those read
  std::int64_t xpacLeftOut = 0;  // of them, left out
  std::int64_t counted = 0;      // works placed in a cell
  std::int64_t unplaced = 0;     // works with no typed institution or group
  std::int64_t notWorks = 0;     // texts named as not works
  // Institutions (each time one appears on a work) whose country_code is
  // the home country of WorkRules::home.
  std::int64_t homeInstitutions = 0;
  std::int64_t institutionRecords = 0;       // read from the files of them
  std::int64_t retypedFromWorks = 0;         // funder or untyped, resolved
  std::int64_t retypedFromInstitutions = 0;  // typed otherwise in works
  struct Institution {
    std::string id;
    std::string name;
    std::string type;  // as the works give it; empty for none
    std::int64_t works = 0;
  };
  // The funder-typed and untyped institutions left unresolved: how many,
  // and the ten on most counted works.
  std::int64_t unresolved = 0;
  std::vector<Institution> mostUnresolved;

  // Whether every work read was counted and placed: nothing passed over,
  // unplaced, cut short or unread.
  bool Complete() const;
};

// Counts the works of `files` ("-" for standard input) into `tally`, whose
// group names are `rules.by`. Throws FileError when a file cannot be read,
// WorksStopped when `progress` answered to stop, and whatever `progress`
// threw, each once every thread has stopped. Without `progress`, the calling
// thread reads files too.
WorkSummary CountWorks(const std::vector<std::string>& files,
                       const WorkRules& rules, Tally& tally,
                       const WorkProblem& report,
                       const WorkProgress& progress = {});

// The summary as lines for standard error, each ending in a line break,
// with `program: ` before each; the unresolved institutions and how to type
// them follow when there are any.
std::string SummaryText(const WorkSummary& summary, const WorkRules& rules,
                        const std::string& program);

// The pieces of the summary, for a caller that words its own: what was read
// ("2 files, 12 works read: ..."), how institutions were retyped, each
// without a period; and the lines on the unresolved institutions, as in
// SummaryText (empty when there are none).
std::string WorksReadText(const WorkSummary& summary, const WorkRules& rules);
std::string RetypedText(const WorkSummary& summary, const WorkRules& rules);
std::string UnresolvedText(const WorkSummary& summary, const WorkRules& rules,
                           const std::string& program);

}  // namespace quindle::tables
