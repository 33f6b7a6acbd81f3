// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tool/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "calc/number_text.h"
#include "figures/actors.h"
#include "figures/uncertainty_columns.h"
#include "tool/messages.h"
#include "tool/output.h"

namespace quindle::tables {
namespace {

// Every error CLI11 finds, said as the tool's other messages are.
std::string FailureMessage(const CLI::App*, const CLI::Error& error) {
  return std::string(kProgram) + ": " + error.what() + "\n" + kProgram +
         ": see " + kProgram + " --help.\n";
}

// The help as it reads best: its usage line in the words of the options.
class Help : public CLI::Formatter {
 public:
  Help() {
    column_width(26);
    label("Positionals", "Files");
  }
  std::string make_usage(const CLI::App*, std::string) const override {
    return std::string("\nUsage: ") + kProgram + " [OPTIONS] [FILE...]\n";
  }
  // An option's value by its name alone: what it takes is in its text.
  std::string make_option_opts(const CLI::Option* option) const override {
    const std::string type = option->get_type_name();
    if (option->get_type_size() == 0 || type.empty()) return {};
    return " " + type.substr(0, type.find(':'));
  }
};

// B, the level or the seed held to the rule every front-end shares, and
// written back as digits CLI11 reads as the same value (1e3 as 1000).
CLI::Validator ValueRule(std::string (*problem)(const GivenNumber&,
                                                std::string_view),
                         std::string_view word) {
  return CLI::Validator(
      [problem, word](std::string& text) {
        const GivenNumber given = GivenNumber::FromText(text);
        std::string sentence = problem(given, word);
        if (sentence.empty()) {
          text = given.value == std::floor(given.value)
                     ? std::to_string(static_cast<std::uint64_t>(given.value))
                     : ShortestText(given.value);
        }
        return sentence;
      },
      "");
}

}  // namespace

std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
  CLI::App app{
      "Computes T(uig), I and R, in millibits, for every table of a file, one "
      "table a row.\nThe header row names the eight count columns UI, UG, IG, "
      "UIG, U, I, G and other;\nevery other column is a label, written back "
      "unchanged. With --records or --openalex,\nthe tables are counted from "
      "papers first. Several files are read one after another,\nas one.",
      kProgram};
  app.formatter(std::make_shared<Help>());
  app.failure_message(FailureMessage);
  options.jobs = std::max(1u, std::thread::hardware_concurrency());
  std::string formats;
  std::vector<std::string> formatNames;
  for (const std::string_view name : kFormatNames) {
    formats += (formats.empty() ? "" : ", ") + std::string(name);
    formatNames.emplace_back(name);
  }
  app.add_option("FILE", options.files,
                 "Files of tables (of papers with --records, of works with "
                 "--openalex), read as one; none or -: standard input")
      ->type_name("");
  app.add_option("-o,--output", options.output,
                 "Write to OUT: a file is replaced whole once written (a link "
                 "is followed); a device, FIFO or socket is written to; -: "
                 "standard output. The format is OUT's extension: " +
                     formats)
      ->type_name("OUT");
  app.add_option("--format", options.format,
                 "Write this format whatever OUT's name: " + formats +
                     " (default: from OUT's name, or csv)")
      ->type_name("FORMAT")
      ->transform(CLI::IsMember(formatNames, CLI::ignore_case));
  std::string delimiter;
  app.add_option("--delimiter", delimiter,
                 "Field separator of the files: any one character, tab or \\t "
                 "(default: , ; or tab, found from the header row)")
      ->type_name("SEP")
      ->check(CLI::Validator(
          [](std::string& value) {
            const bool one = value.size() == 1 && value != "\"" &&
                             value != "\n" && value != "\r";
            return one || value == "tab" || value == "\\t"
                       ? std::string()
                       : "the separator is one character other than a quote "
                         "or a line break, or tab, not " +
                             value;
          },
          ""));
  app.add_option("--encoding", options.encoding,
                 "Encoding of the files: utf-8, windows-1252 or latin-1 "
                 "(default: UTF-8, or Windows-1252 for a file that is not)")
      ->type_name("NAME")
      ->check(CLI::IsMember({"utf-8", "windows-1252", "latin-1"},
                            CLI::ignore_case));
  app.add_flag("--decimal-comma", options.decimalComma,
               "Counts are written with a comma as the decimal point");
  app.add_option("--output-delimiter", options.outputDelimiter,
                 "Field separator of CSV output: , (default) or ; (then the "
                 "figures have a decimal comma when the counts are read "
                 "with one)")
      ->type_name("SEP")
      ->check(CLI::IsMember({",", ";"}));
  auto* recordsFlag = app.add_flag(
      "--records", options.records,
      "The files hold papers, one a row: count them into tables first");
  auto* typesOption =
      app.add_option("--types", options.typesColumn,
                     "With --records: the column listing each paper's "
                     "institution types, separated by ; or | (default: flag "
                     "columns U, I and G)")
          ->type_name("COLUMN");
  app.add_option("--map", options.mappings,
                 "An institution type and its actor, TYPE=U|I|G|none, or "
                 "another of --actors' letters "
                 "(repeatable; default: education=U, company=I, "
                 "government=G, every other type none)")
      ->type_name("TYPE=ACTOR")
      ->allow_extra_args(false);
  app.add_option("--by", options.by,
                 "Group papers into tables by these columns (with "
                 "--openalex: dotted paths to fields of a work, such as "
                 "publication_year, the default, type, country or "
                 "primary_topic.field.display_name)")
      ->type_name("COLUMN[,COLUMN...]")
      ->delimiter(',')
      ->allow_extra_args(false);
  auto* openalexFlag =
      app.add_flag("--openalex", options.openalex,
                   "The files hold OpenAlex works (JSON Lines, API pages, "
                   "arrays of works, plain or gzip): count them into tables "
                   "first")
          ->excludes(recordsFlag);
  app.add_option("--institutions", options.institutions,
                 "With --openalex: a file of OpenAlex institution records "
                 "that types every institution it holds, over the works' own "
                 "types (repeatable)")
      ->type_name("FILE")
      ->allow_extra_args(false)
      ->needs(openalexFlag);
  app.add_flag("--keep-duplicates", options.keepDuplicates,
               "With --openalex: count a work as often as it appears (no "
               "set of ids in memory)")
      ->needs(openalexFlag);
  app.add_flag("--no-xpac", options.noXpac,
               "With --openalex: leave out works marked is_xpac")
      ->needs(openalexFlag);
  typesOption->needs(recordsFlag);
  app.add_flag("--uncertainty", options.uncertainty.standardErrors,
               "Add how sure T and I are: T_se and I_se (standard errors), "
               "G2 and p (the test of I) and T_mm (T corrected for bias); "
               "with --actors, for each triad");
  auto* bootstrap =
      app.add_option("--bootstrap", options.uncertainty.replicates,
                     "Add intervals of T, I and R from B resamples of each "
                     "table: BCa (T_lo ... R_hi), percentile (T_pct_lo ... "
                     "R_pct_hi) and the seed")
          ->type_name("B")
          ->transform(ValueRule(ReplicatesProblem, kValueWords.bootstrap));
  app.add_option("--level", options.uncertainty.level,
                 "With --bootstrap: the intervals' level (default: 0.95)")
      ->type_name("LEVEL")
      ->transform(ValueRule(LevelProblem, kValueWords.level))
      ->needs(bootstrap);
  app.add_option("--seed", options.uncertainty.seed,
                 "With --bootstrap: the seed of the resamples, a whole "
                 "number from 0 to 2^53 - 1 (default: 1)")
      ->type_name("N")
      ->transform(ValueRule(SeedProblem, kValueWords.seed))
      ->needs(bootstrap);
  app.add_option("-j,--jobs", options.jobs,
                 "Threads that compute, and files of works read at once "
                 "(default: one a core)")
      ->type_name("N")
      ->check(CLI::Range(1u, 1024u));
  app.add_option("--actors", options.actors,
                 "The actors, 3 to 6 letters (default UIG); count columns are "
                 "named by their letters, as UIGP names UI, UP, ..., other")
      ->type_name("LETTERS");
  app.add_option("--foreign", options.foreign,
                 "With --openalex: the actor F is present on a work with an "
                 "institution outside this country (ISO code, as NL)")
      ->type_name("CC");
  app.add_flag("--long", options.longForm,
               "One row a table and figure (labels, measure, subset, value)");
  app.add_flag("-q,--quiet", options.quiet, "Show no progress line");
  app.set_version_flag("-V,--version",
                       std::string(kProgram) + " " QUINDLE_VERSION,
                       "Show the version and end");
  app.set_help_flag("-h,--help", "Show this help and end");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? 0 : kCannotCarryOut;
  }
  if (!options.foreign.empty()) {
    if (!options.openalex) {
      Fail("--foreign tells works from abroad: use it with --openalex.");
    }
    const std::string code = options.foreign;
    if (code.size() != 2 || !std::all_of(code.begin(), code.end(), [](char c) {
          return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        })) {
      Fail("--foreign " + code + ": give a country's two-letter code, as NL.");
    }
    for (char& c : options.foreign) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (options.actors.find_first_of("Ff") == std::string::npos) {
      options.actors += 'F';
    }
  }
  try {
    options.actors = quindle::ActorLetters(options.actors);
  } catch (const std::invalid_argument& e) {
    Fail(std::string("--actors: ") + e.what());
  }
  if (!delimiter.empty()) {
    options.delimiter =
        delimiter == "tab" || delimiter == "\\t" ? '\t' : delimiter[0];
  }
  if (!options.counting() &&
      (!options.mappings.empty() || !options.by.empty())) {
    Fail(std::string(!options.by.empty() ? "--by" : "--map") +
         " groups or maps papers: use it with --records or --openalex.");
  }
  if (options.records && !options.typesColumn && !options.mappings.empty()) {
    Fail(
        "--map maps institution types: with --records, name the column of "
        "types with --types.");
  }
  return std::nullopt;
}

ReadingRules ReadingRulesOf(const Options& options) {
  ReadingRules rules;
  rules.delimiter = options.delimiter;
  if (options.decimalComma) {
    rules.decimalPoint = ',';
    if (rules.delimiter == ',') {
      Fail("--decimal-comma cannot be read from a comma-separated file.");
    }
  }
  return rules;
}

ActorMap ActorMapOf(const Options& options) {
  ActorMap map = DefaultActorMap(options.actors);
  try {
    for (const std::string& mapping : options.mappings) {
      AddMapping(map, mapping, options.actors);
    }
  } catch (const FileError& e) {
    Fail(e.what());
  }
  return map;
}

}  // namespace quindle::tables
