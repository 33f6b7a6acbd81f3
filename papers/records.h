// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// From publication records to tables: each paper counts once, in exactly
// one of the eight cells, by which of university (U), industry (I) and
// government (G) appear among its institutions: all three make UIG, two UI,
// UG or IG, one U, I or G, none of them (only other kinds of institution)
// other. A paper with no typed institution at all cannot be placed; it is
// counted as unplaced beside the table, so that nothing is lost silently.
// Papers are grouped (by year, country, ...), and each group is one table.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/types.h"
#include "figures/actors.h"
#include "sheets/table_file.h"

namespace quindle::tables {

// The actors present on a paper, as bits.
inline constexpr unsigned kActorU = 1, kActorI = 2, kActorG = 4;

// The cell of a paper on which `actors` appear.
Cell CellOfActors(unsigned actors);

// Institution types (in lower case) and the actor each stands for; a type
// that maps to no actor, or is not listed, stands for none.
using ActorMap = std::map<std::string, unsigned, std::less<>>;

// OpenAlex's types: education is a university, company industry, government
// government; healthcare, nonprofit, facility, archive, funder and other are
// none of them. With actors named by `letters`, an actor is the bit of its
// letter's place (U, I and G where they stand among them).
ActorMap DefaultActorMap(std::string_view letters = "UIG");

// How a caller names its own arguments in the sentences below: the tool its
// options (these defaults), a package its function's arguments. In each,
// {name} stands for a column's name; in mapEntry {entry} for the mapping as
// given, {type} and {actor} for its two sides.
struct RecordWords {
  std::string byColumn = "given with --by";
  std::string typesColumn = "given with --types";
  std::string typesArgument = "--types";
  std::string mapEntry = "--map {entry}";
  // The actors a mapping may name; empty: TYPE=LETTER for each actor's
  // letter, or TYPE=none.
  std::string actors;
};

// The actors a mapping may name, each in double quotes, for a package's
// sentences: "U", "I", "G" or "none".
std::string QuotedActors(std::string_view letters);

// Adds "TYPE=LETTER" (one of `letters`) or "TYPE=none" to `map`. Throws
// FileError with a sentence in `words` when `mapping` is none of these.
void AddMapping(ActorMap& map, std::string_view mapping,
                std::string_view letters = "UIG",
                const RecordWords& words = {});

// The actors of a list of institution types separated by ';' or '|'
// ("education;company;education"), or nothing when it names no type.
std::optional<unsigned> ActorsOfTypes(std::string_view types,
                                      const ActorMap& map);

// The papers counted by group, each group a table.
class Tally {
 public:
  // Throws FileError when a group is named as a column of the tables (a
  // count, or unplaced). The actors are named by `letters` (ActorLetters),
  // their bits by the letters' places.
  explicit Tally(std::vector<std::string> groupNames,
                 std::string letters = "UIG");

  // One paper of group `group` (one value for each group name): on which
  // actors appear, or nothing when it cannot be placed.
  void Add(const std::vector<std::string>& group,
           std::optional<unsigned> actors);
  // Many papers of group `group` at once: so many on each set of actors
  // (indexed by the actors' bits), and so many unplaced.
  static constexpr std::size_t kSubsetCount = std::size_t{1} << kMaxActors;
  void Add(const std::vector<std::string>& group,
           const std::array<std::int64_t, kSubsetCount>& cells,
           std::int64_t unplaced);

  // The groups as rows of a file of tables: the group's values, the counts
  // (for UIG the eight, UI first; else by the number of actors, other
  // last) and `unplaced`, sorted by the group values (see GroupOrder).
  // RowLayout is for UIG only.
  std::vector<std::string> Header() const;
  Layout RowLayout() const;
  std::vector<Record> Rows() const;

  // Values that compare as numbers where both are numbers, numbers before
  // words, words as text, and empty values last.
  struct GroupOrder {
    bool operator()(const std::vector<std::string>& a,
                    const std::vector<std::string>& b) const;
  };

 private:
  struct Counts {
    std::array<std::int64_t, kSubsetCount> cells{};  // by the actors' bits
    std::int64_t unplaced = 0;
  };
  std::vector<std::string> groupNames_;
  std::string letters_;
  std::vector<unsigned> countOrder_;  // the subsets, in the header's order
  std::map<std::vector<std::string>, Counts, GroupOrder> groups_;
};

// A file of papers, one a row: the actors come from a flag column for each
// actor, named by its letter (1/0, yes/no, true/false, x/blank), or from one
// column that lists the paper's institution types.
class PaperColumns {
 public:
  // Finds the columns in the header row. Throws FileError naming what is
  // missing.
  PaperColumns(const std::vector<std::string>& header,
               const std::optional<std::string>& typesColumn,
               const std::vector<std::string>& groupColumns,
               std::string_view letters = "UIG", const RecordWords& words = {});

  // The group of a paper; a field the row lacks is empty.
  std::vector<std::string> Group(const Record& row) const;

  // The actors of a paper, nothing when it names no institution type; or,
  // through `problem`, why the row cannot be read.
  std::optional<unsigned> Actors(const Record& row, const ActorMap& map,
                                 std::string& problem) const;

  // The columns read, by position: the group columns in their order, the
  // flag columns in the letters' order (none with a types column), and the
  // types column.
  const std::vector<std::size_t>& GroupColumns() const { return group_; }
  const std::vector<std::size_t>& FlagColumns() const { return flags_; }
  std::optional<std::size_t> TypesColumn() const { return types_; }

 private:
  std::size_t fieldCount_;
  std::vector<std::size_t> group_;
  std::optional<std::size_t> types_;
  std::string letters_;
  std::vector<std::size_t> flags_;  // one per actor, in the letters' order
};

// The warning for `papers` papers counted as unplaced because a flag is
// missing from a data frame (NA: unknown); `noArgument` is how the caller
// writes the argument that reads a missing flag as no instead.
std::string MissingFlagsSentence(std::size_t papers,
                                 std::string_view noArgument);

}  // namespace quindle::tables
