// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The command line of quindle-tables: what was asked, as given. A new option
// is a row in option_table.cpp, a field here and a line in ParseOptions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "papers/records.h"
#include "sheets/table_file.h"

namespace quindle::tables {

struct Options {
  // The files of tables, of papers (--records) or of works (--openalex);
  // none or "-": standard input.
  std::vector<std::string> files;
  std::string output;  // -o; empty: standard output
  bool force = false;  // --force: -o may replace a write-protected file
  std::string format;  // --format, as given
  char delimiter = 0;  // --delimiter; 0: found from the header row
  bool decimalComma = false;
  std::string outputDelimiter = ",";  // --output-delimiter
  std::string encoding;               // --encoding, as given
  bool quiet = false;
  bool records = false;
  std::optional<std::string> typesColumn;
  std::vector<std::string> mappings;  // --map, TYPE=ACTOR each
  std::vector<std::string> by;
  bool openalex = false;
  std::vector<std::string> institutions;  // files of institution records
  bool keepDuplicates = false;
  bool noXpac = false;
  unsigned jobs = 1;
  std::string actors = "UIG";  // --actors, checked and in capitals
  bool longForm = false;       // --long
  std::string foreign;         // --foreign, in capitals; empty: none

  // Whether the tables are written with the figures of N actors rather
  // than the window's four.
  bool manyActors() const { return actors != "UIG" || longForm; }
  // --uncertainty, and --bootstrap with --level and --seed.
  UncertaintyRequest uncertainty;

  // Whether papers are counted into tables first.
  bool counting() const { return records || openalex; }
};

// Fills `options` from the command line. Returns the exit status when the
// program ends here: after --help or --version, or with the reason on
// standard error for a call that cannot be carried out.
std::optional<int> ParseOptions(int argc, char** argv, Options& options);

// How the input is read, and how institution types map to actors, as the
// options ask. Both end the program with the reason when they cannot be
// carried out.
ReadingRules ReadingRulesOf(const Options& options);
ActorMap ActorMapOf(const Options& options);

}  // namespace quindle::tables
