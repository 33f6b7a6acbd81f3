// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tool/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "calc/number_text.h"
#include "calc/text.h"
#include "figures/actors.h"
#include "figures/uncertainty_columns.h"
#include "sheets/encoding.h"
#include "tool/messages.h"
#include "tool/option_table.h"
#include "tool/output.h"
#include "tool/suggest.h"

namespace quindle::tables {
namespace {

// Threads enough for any machine the tool runs on; more is a slip.
constexpr int kMaxJobs = 1024;

// A refusal of the command line that the framework lets through, in the
// tool's words; said with where to read how to call the program.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value as a refusal quotes it: quoted where it is punctuation alone,
// which would read as the sentence's own.
std::string Shown(std::string_view value) {
  const bool word = std::any_of(value.begin(), value.end(), [](char c) {
    return (c >= '0' && c <= '9') || LowerLetter(c) != UpperLetter(c) ||
           static_cast<unsigned char>(c) >= 0x80;
  });
  return word ? std::string(value) : "'" + std::string(value) + "'";
}

// "a, b or c", each shown as a refusal shows a value.
std::string Choices(const std::vector<std::string>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += i + 1 == values.size() ? " or " : ", ";
    text += Shown(values[i]);
  }
  return text;
}

// `sentence`, and the suggestion when there is one.
std::string WithSuggestion(const std::string& sentence,
                           const std::string& suggestion) {
  return suggestion.empty() ? sentence + "." : sentence + "; " + suggestion;
}

// Every name of every option, for "did you mean".
std::vector<std::string> OptionNames() {
  std::vector<std::string> names;
  for (const OptionRow& row : OptionTable()) {
    if (row.positional) continue;
    names.emplace_back(row.longName());
    if (!row.shortName().empty()) names.emplace_back(row.shortName());
  }
  return names;
}

// One of the row's choices, letter case ignored, written back as the table
// spells it; anything else is refused with the choices and the nearest.
CLI::Validator OneOf(std::string_view longName) {
  const OptionRow& row = OptionNamed(longName);
  return CLI::Validator(
      [&row](std::string& value) {
        for (const std::string& choice : row.values) {
          if (Lower(choice) == Lower(value)) {
            value = choice;
            return std::string();
          }
        }
        return WithSuggestion(
            Shown(value) + " is not one of " + Choices(row.values),
            DidYouMean(value, row.values));
      },
      "");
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
  return option;
}

// The framework's refusal said in the tool's words. Its texts name the
// option first ("--output: ..."); the option's row says the rest.
std::string Reworded(const CLI::ParseError& error) {
  const std::string what = error.what();
  // Every check is the tool's own, worded after the option's name.
  if (dynamic_cast<const CLI::ValidationError*>(&error)) return what;
  const OptionRow* row = nullptr;
  for (const OptionRow& each : OptionTable()) {
    const std::string_view name = each.longName();
    const std::size_t at = what.find(name);
    if (!each.positional && at != std::string::npos &&
        (at + name.size() == what.size() ||
         what.find_first_of(" :=", at + name.size()) == at + name.size()) &&
        (!row || name.size() > row->longName().size())) {
      row = &each;
    }
  }
  if (row) {
    const std::string name(row->longName());
    if (row->kind == ValueKind::kNone) return name + " takes no value.";
    if (what.ends_with(" missing")) {
      return name + " needs a value: " + row->value + ".";
    }
    if (what.find("At Most") != std::string::npos) {
      return name + " is given more than once: give it once.";
    }
  }
  return "the command line cannot be read: " + what;
}

// What the framework lets through: options that are no option of the
// tool's, and options given without the one they go with or with one they
// cannot go with.
void CheckUsage(
    const CLI::App& app,
    const std::vector<std::pair<const CLI::Option*, const CLI::Option*>>&
        needs) {
  for (const std::string& extra : app.remaining()) {
    const std::string name = extra.substr(0, extra.find('='));
    if (name.starts_with('-') && name != "-") {
      throw UsageError(WithSuggestion(name + " is not an option",
                                      DidYouMean(name, OptionNames())));
    }
    throw UsageError(Shown(extra) + " is not expected here.");
  }
  for (const OptionRow& row : OptionTable()) {
    if (row.excludes.empty()) continue;
    const std::string name(row.longName());
    if (app.get_option(name)->count() > 0 &&
        app.get_option(row.excludes)->count() > 0) {
      throw UsageError(name + " and " + row.excludes +
                       " cannot be given together: give one or the other.");
    }
  }
  for (const auto& [option, needed] : needs) {
    if (option->count() > 0 && needed->count() == 0) {
      throw UsageError(option->get_name() + " goes with " + needed->get_name() +
                       ": give " + needed->get_name() + " too, or leave " +
                       option->get_name() + " out.");
    }
  }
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
  options.jobs = std::max(1u, std::thread::hardware_concurrency());
  Add(app, "FILE", options.files);
  Add(app, "--output", options.output);
  Add(app, "--force", options.force);
  Add(app, "--format", options.format)->transform(OneOf("--format"));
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
  // Any spelling Python or iconv takes; the name is read again later.
  Add(app, "--encoding", options.encoding)
      ->check(CLI::Validator(
          [](std::string& value) {
            if (EncodingOfName(value)) return std::string();
            const std::vector<std::string>& names =
                OptionNamed("--encoding").values;
            // The nearest of the spellings taken, said as the table
            // spells its encoding ("utf9": utf-8).
            const std::vector<std::string> spellings = {
                "utf-8",   "utf8",   "windows-1252", "cp1252",
                "latin-1", "latin1", "iso-8859-1"};
            std::vector<std::string> near;
            for (const std::string& spelling : Suggestions(value, spellings)) {
              for (const std::string& name : names) {
                if (EncodingOfName(name) == EncodingOfName(spelling) &&
                    std::find(near.begin(), near.end(), name) == near.end()) {
                  near.push_back(name);
                }
              }
            }
            return WithSuggestion(
                Shown(value) +
                    " is not an encoding this program reads: " + Choices(names),
                DidYouMean(near));
          },
          ""));
  Add(app, "--decimal-comma", options.decimalComma);
  Add(app, "--output-delimiter", options.outputDelimiter)
      ->check(CLI::Validator(
          [](std::string& value) {
            const std::vector<std::string>& values =
                OptionNamed("--output-delimiter").values;
            return std::find(values.begin(), values.end(), value) !=
                           values.end()
                       ? std::string()
                       : "CSV output is separated by " + Choices(values) +
                             ", not " + Shown(value);
          },
          ""));
  auto* recordsFlag = Add(app, "--records", options.records);
  auto* typesOption = Add(app, "--types", options.typesColumn);
  Add(app, "--map", options.mappings)->allow_extra_args(false);
  Add(app, "--by", options.by)->delimiter(',')->allow_extra_args(false);
  auto* openalexFlag = Add(app, "--openalex", options.openalex);
  // Checked once the whole line is read, and said in the tool's words.
  std::vector<std::pair<const CLI::Option*, const CLI::Option*>> needs;
  needs.emplace_back(
      Add(app, "--institutions", options.institutions)->allow_extra_args(false),
      openalexFlag);
  needs.emplace_back(Add(app, "--keep-duplicates", options.keepDuplicates),
                     openalexFlag);
  needs.emplace_back(Add(app, "--no-xpac", options.noXpac), openalexFlag);
  needs.emplace_back(typesOption, recordsFlag);
  Add(app, "--uncertainty", options.uncertainty.standardErrors);
  auto* bootstrap =
      Add(app, "--bootstrap", options.uncertainty.replicates)
          ->transform(ValueRule(ReplicatesProblem, kValueWords.bootstrap));
  needs.emplace_back(
      Add(app, "--level", options.uncertainty.level)
          ->transform(ValueRule(LevelProblem, kValueWords.level)),
      bootstrap);
  needs.emplace_back(Add(app, "--seed", options.uncertainty.seed)
                         ->transform(ValueRule(SeedProblem, kValueWords.seed)),
                     bootstrap);
  Add(app, "--jobs", options.jobs)
      ->transform(CLI::Validator(
          [](std::string& value) {
            const bool digits =
                !value.empty() && value.size() <= 4 &&
                std::all_of(value.begin(), value.end(),
                            [](char c) { return c >= '0' && c <= '9'; });
            const int n = digits ? std::stoi(value) : 0;
            if (n >= 1 && n <= kMaxJobs) {
              value = std::to_string(n);
              return std::string();
            }
            return "N is the number of threads, a whole number from 1 to " +
                   std::to_string(kMaxJobs) + ", not " + Shown(value);
          },
          ""));
  Add(app, "--actors", options.actors);
  Add(app, "--foreign", options.foreign);
  Add(app, "--long", options.longForm);
  Add(app, "--quiet", options.quiet);
  const OptionRow& version = OptionNamed("--version");
  app.set_version_flag(
      version.names, std::string(kProgram) + " " QUINDLE_VERSION, version.help);
  const OptionRow& help = OptionNamed("--help");
  app.set_help_flag(help.names, help.help);
  // Options that are none of the tool's are kept, to be named with the
  // nearest of its own.
  app.allow_extras();
  try {
    app.parse(argc, argv);
    CheckUsage(app, needs);
  } catch (const CLI::ParseError& e) {
    // --help and --version end here, with their text on standard output.
    if (e.get_exit_code() == 0) return app.exit(e);
    Say(Reworded(e));
    Say(std::string("see ") + kProgram + " --help.");
    return kCannotCarryOut;
  } catch (const UsageError& e) {
    Say(e.what());
    Say(std::string("see ") + kProgram + " --help.");
    return kCannotCarryOut;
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
