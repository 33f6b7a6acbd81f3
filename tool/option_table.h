// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Every option of quindle-tables, written once: CLI11 is set up from these
// rows (and --help comes from them), and at build time option_texts makes
// from the same rows the manual page's OPTIONS and the bash, zsh and fish
// completions. A new option is a row here, a field in Options and a line in
// ParseOptions; the rest follows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quindle::tables {

// What an option's value is, which decides how a shell completes it.
enum class ValueKind {
  kNone,    // a flag
  kFile,    // a path: the shell offers files
  kNumber,  // a number; `values` may suggest one
  kText,    // a word, a list or a code; `values` may suggest some
  kChoice,  // one of `values` and nothing else
};

struct OptionRow {
  // As CLI11 takes them ("-o,--output"); for the files, the positional
  // argument's name.
  std::string names = {};
  // The value's name in --help and after the option in the manual page;
  // empty for a flag.
  std::string value = {};
  ValueKind kind = ValueKind::kNone;
  // kChoice: the values taken, in --help's order. Otherwise: values a
  // shell offers after the option.
  std::vector<std::string> values = {};
  // The value in a word or two, as zsh shows it while completing.
  std::string valueWords = {};
  std::string help = {};   // its line in --help
  std::string brief = {};  // its description in the completions, capitalized
  // The value as the manual page shows it, where it says more than `value`
  // (the choices, say); punctuation is set in roman, the rest in italics.
  std::string manValue = {};
  // Its paragraph in the manual page, in roff.
  std::string man = {};
  bool repeatable = false;    // may be given more than once
  std::string excludes = {};  // the long name of an option it cannot go with
  bool alone = false;         // answers and ends the program (help, version)
  bool positional = false;    // the files, not an option

  // "--output" of "-o,--output"; the name itself for the files.
  std::string_view longName() const;
  // "-o" of "-o,--output"; empty when there is none.
  std::string_view shortName() const;
};

// The files first, then the options in --help's order.
const std::vector<OptionRow>& OptionTable();

// The end of --help: three calls a newcomer can copy, each of a different
// mode (the docs' test runs them on the tests' files, so they stay true).
std::string_view HelpExamples();

// The row of an option by its long name (or of the files by "FILE"). The
// name must be in the table: it is one the program's own code gives.
const OptionRow& OptionNamed(std::string_view longName);

}  // namespace quindle::tables
