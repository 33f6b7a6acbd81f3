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
#include "calc/text.h"
#include "figures/actors.h"
#include "figures/uncertainty_columns.h"
#include "tool/messages.h"
#include "tool/option_table.h"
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

// An option as its row in the table names and describes it; what it checks
// and what it needs are the caller's.
template <typename T>
CLI::Option* Add(CLI::App& app, std::string_view longName, T& variable) {
  const OptionRow& row = OptionNamed(longName);
  CLI::Option* option =
      row.kind == ValueKind::kNone
          ? app.add_flag(row.names, variable, row.help)
          : app.add_option(row.names, variable, row.help)->type_name(row.value);
  if (!row.excludes.empty()) option->excludes(row.excludes);
  return option;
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
  app.footer(std::string(HelpExamples()));
  app.failure_message(FailureMessage);
  options.jobs = std::max(1u, std::thread::hardware_concurrency());
  Add(app, "FILE", options.files);
  Add(app, "--output", options.output);
  Add(app, "--force", options.force);
  Add(app, "--format", options.format)
      ->transform(
          CLI::IsMember(OptionNamed("--format").values, CLI::ignore_case));
  std::string delimiter;
  Add(app, "--delimiter", delimiter)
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
  Add(app, "--encoding", options.encoding)
      ->check(
          CLI::IsMember(OptionNamed("--encoding").values, CLI::ignore_case));
  Add(app, "--decimal-comma", options.decimalComma);
  Add(app, "--output-delimiter", options.outputDelimiter)
      ->check(CLI::IsMember(OptionNamed("--output-delimiter").values));
  auto* recordsFlag = Add(app, "--records", options.records);
  auto* typesOption = Add(app, "--types", options.typesColumn);
  Add(app, "--map", options.mappings)->allow_extra_args(false);
  Add(app, "--by", options.by)->delimiter(',')->allow_extra_args(false);
  auto* openalexFlag = Add(app, "--openalex", options.openalex);
  Add(app, "--institutions", options.institutions)
      ->allow_extra_args(false)
      ->needs(openalexFlag);
  Add(app, "--keep-duplicates", options.keepDuplicates)->needs(openalexFlag);
  Add(app, "--no-xpac", options.noXpac)->needs(openalexFlag);
  typesOption->needs(recordsFlag);
  Add(app, "--uncertainty", options.uncertainty.standardErrors);
  auto* bootstrap =
      Add(app, "--bootstrap", options.uncertainty.replicates)
          ->transform(ValueRule(ReplicatesProblem, kValueWords.bootstrap));
  Add(app, "--level", options.uncertainty.level)
      ->transform(ValueRule(LevelProblem, kValueWords.level))
      ->needs(bootstrap);
  Add(app, "--seed", options.uncertainty.seed)
      ->transform(ValueRule(SeedProblem, kValueWords.seed))
      ->needs(bootstrap);
  Add(app, "--jobs", options.jobs)->check(CLI::Range(1u, 1024u));
  Add(app, "--actors", options.actors);
  Add(app, "--foreign", options.foreign);
  Add(app, "--long", options.longForm);
  Add(app, "--quiet", options.quiet);
  const OptionRow& version = OptionNamed("--version");
  app.set_version_flag(
      version.names, std::string(kProgram) + " " QUINDLE_VERSION, version.help);
  const OptionRow& help = OptionNamed("--help");
  app.set_help_flag(help.names, help.help);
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
    for (char& c : options.foreign) c = UpperLetter(c);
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
