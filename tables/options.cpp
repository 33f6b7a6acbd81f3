// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tables/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <thread>

#include "tables/messages.h"

namespace quindle::tables {

// Returns nullopt to carry on, or else the exit status: 0 after --help or --version, and
// kCannotCarryOut for a CLI11 parse error. Inconsistent combinations end the program through Fail.
std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
  CLI::App app{
      "Computes T(uig), I and R, in millibits, for every table of a file, one "
      "table a row.\nThe header row names the eight count columns UI, UG, IG, "
      "UIG, U, I, G and other;\nevery other column is a label, written back "
      "unchanged. With --records or --openalex,\nthe tables are counted from "
      "papers first.",
      kProgram};
  // hardware_concurrency may report 0 when it is unknown, so at least one job is kept.
  options.jobs = std::max(1u, std::thread::hardware_concurrency());
  app.add_option("FILE", options.input,
                 "File of tables (or of papers, with --records), comma, "
                 "semicolon or tab separated (- or none: standard input)")
      ->type_name("FILE");
  app.add_option("-o,--output", options.output,
                 "Write to this file: CSV, or TSV for .tsv, JSON Lines for "
                 ".jsonl, an Excel workbook for .xlsx")
      ->type_name("OUT");
  app.add_option("--format", options.format,
                 "Format on standard output: csv (the default), tsv or jsonl")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"csv", "tsv", "jsonl"}));
  app.add_option("--delimiter", options.delimiter,
                 "Field separator of FILE: , ; or tab (default: found from "
                 "the header row)")
      ->type_name("SEP")
      ->check(CLI::Validator(
          [](std::string& value) {
            // CLI11 takes an empty string as valid. A literal tab is accepted besides "tab", and
            // ReadingRulesOf handles both.
            return value == "," || value == ";" || value == "tab" ||
                           value == "\t"
                       ? std::string()
                       : "the separator is , ; or tab, not " + value;
          },
          ""));
  // Accepted in any letter case.
  app.add_option("--encoding", options.encoding,
                 "Encoding of FILE: utf-8, windows-1252 or latin-1 (default: "
                 "UTF-8, or Windows-1252 for a file that is not UTF-8)")
      ->check(CLI::IsMember({"utf-8", "windows-1252", "latin-1"},
                            CLI::ignore_case));
  app.add_flag("--decimal-comma", options.decimalComma,
               "Counts are written with a comma as the decimal point");
  auto* recordsFlag = app.add_flag(
      "--records", options.records,
      "FILE holds papers, one a row: count them into tables first");
  auto* typesOption =
      app.add_option("--types", options.typesColumn,
                     "With --records: the column listing each paper's "
                     "institution types, separated by ; or | (default: flag "
                     "columns U, I and G)")
          ->type_name("COLUMN");
  // allow_extra_args(false) makes each --map take one value, so a FILE after it stays positional.
  app.add_option("--map", options.mappings,
                 "An institution type and its actor, TYPE=U|I|G|none "
                 "(repeatable; default: education=U, company=I, "
                 "government=G, every other type none)")
      ->type_name("TYPE=ACTOR")
      ->allow_extra_args(false);
  // Values are split on commas, so --by publication_year,country gives two groupings.
  app.add_option("--by", options.by,
                 "Group papers into tables by these columns (with "
                 "--openalex: publication_year, the default, country or "
                 "type)")
      ->type_name("COLUMN[,COLUMN...]")
      ->delimiter(',')
      ->allow_extra_args(false);
  // Takes the files that follow it, which is why a FILE given apart is refused after parsing; it
  // cannot be combined with --records.
  app.add_option("--openalex", options.openalex,
                 "Count OpenAlex works from these files (JSON Lines or "
                 "API responses, plain or .gz) into tables")
      ->type_name("FILE...")
      ->excludes(recordsFlag);
  // --types without --records is a parse error.
  typesOption->needs(recordsFlag);
  app.add_flag("--uncertainty", options.uncertainty.standardErrors,
               "Add how sure T and I are: T_se and I_se (standard errors), "
               "G2 and p (the test of I) and T_mm (T corrected for bias)");
  auto* bootstrap =
      app.add_option("--bootstrap", options.uncertainty.replicates,
                     "Add intervals of T, I and R from B resamples of each "
                     "table: BCa (T_lo ... R_hi), percentile (T_pct_lo ... "
                     "R_pct_hi) and the seed")
          ->type_name("B")
          ->check(CLI::Validator(
              [](std::string& value) {
                // atoll gives 0 for text that is not a number, so such input fails the range check
                // of 100 to 10,000,000.
                const long long b = std::atoll(value.c_str());
                return b >= 100 && b <= 10'000'000
                           ? std::string()
                           : "B is the number of resamples of each table, "
                             "from 100 to 10000000 (2000 is usual), not " +
                                 value;
              },
              ""));
  app.add_option("--level", options.uncertainty.level,
                 "With --bootstrap: the intervals' level (default: 0.95)")
      ->type_name("LEVEL")
      ->check(CLI::Validator(
          [](std::string& value) {
            // The level must lie strictly between 0 and 1: 0.95 passes, while 1 and 0 fail; atof
            // of a non-number gives 0.
            const double level = std::atof(value.c_str());
            return level > 0 && level < 1
                       ? std::string()
                       : "the level is a share between 0 and 1, such as "
                         "0.95, not " + value;
          },
          ""))
      ->needs(bootstrap);
  // Seeds run from 0 to 2^53 - 1, that is 9007199254740991.
  app.add_option("--seed", options.uncertainty.seed,
                 "With --bootstrap: the seed of the resamples, a whole "
                 "number from 0 to 2^53 - 1 (default: 1)")
      ->type_name("N")
      ->check(CLI::Range(std::uint64_t{0}, (std::uint64_t{1} << 53) - 1))
      ->needs(bootstrap);
  // Overrides the one-a-core default set above.
  app.add_option("-j,--jobs", options.jobs,
                 "Threads that compute (default: one a core)")
      ->check(CLI::Range(1u, 1024u));
  app.add_flag("-q,--quiet", options.quiet, "Show no progress line");
  app.set_version_flag("--version",
                       std::string(kProgram) + " " QUINDLE_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help, the version or the error, and returns 0 for help and version
    // requests.
    const int status = app.exit(e);
    return status == 0 ? 0 : kCannotCarryOut;
  }
  // --map and --by apply only when papers are counted, with --records or --openalex.
  if (!options.counting() &&
      (!options.mappings.empty() || !options.by.empty())) {
    Fail(std::string(!options.by.empty() ? "--by" : "--map") +
         " groups or maps papers: use it with --records or --openalex.");
  }
  // With --records, --map needs the column of types named by --types.
  if (options.records && !options.typesColumn && !options.mappings.empty()) {
    Fail("--map maps institution types: with --records, name the column of "
         "types with --types.");
  }
  // A FILE other than "-" beside --openalex is refused, since the files of works follow the
  // option.
  if (!options.openalex.empty() && options.input != "-") {
    Fail("with --openalex, name the files of works after it, not apart: " +
         options.input);
  }
  // The extension of -o's file picks its format, so --format together with -o is refused.
  if (!options.output.empty() && !options.format.empty()) {
    Fail("--format is for standard output; the name given with -o decides "
         "the format of a file.");
  }
  return std::nullopt;
}

// Only a given --delimiter is set, and both "tab" and a literal tab give '\t'. A comma delimiter,
// given or default, rules out --decimal-comma.
ReadingRules ReadingRulesOf(const Options& options) {
  ReadingRules rules;
  if (!options.delimiter.empty()) {
    rules.delimiter = options.delimiter == "tab" ? '\t' : options.delimiter[0];
  }
  if (options.decimalComma) {
    rules.decimalPoint = ',';
    if (rules.delimiter == ',') {
      Fail("--decimal-comma cannot be read from a comma-separated file.");
    }
  }
  return rules;
}

// Mappings are applied in the order given onto the default map; a malformed one ends the program
// with its message.
ActorMap ActorMapOf(const Options& options) {
  ActorMap map = DefaultActorMap();
  try {
    for (const std::string& mapping : options.mappings) {
      AddMapping(map, mapping);
    }
  } catch (const FileError& e) {
    Fail(e.what());
  }
  return map;
}

}  // namespace quindle::tables
