// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// quindle-tables-texts: the texts that describe quindle-tables' options,
// made at build time from the table its --help comes from, so that none of
// them can leave an option out or tell it otherwise.
//
//   quindle-tables-texts PAGE_IN PAGE COMPLETIONS_FOLDER
//     writes the manual page PAGE, which is PAGE_IN with the options'
//     entries in place of the line kMarker, and the bash, zsh and fish
//     completions into COMPLETIONS_FOLDER;
//   quindle-tables-texts --list
//     prints the table for the tests, one option a line, its fields
//     separated by the character 0x1F: names, value, kind, values (separated
//     by spaces), value in the manual page.
//
// The same table gives the same bytes: nothing of the machine, the time or
// the paths goes into them.
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tool/option_table.h"

using namespace quindle::tables;

namespace {

// The line of docs/quindle-tables.1.in that the entries replace.
constexpr std::string_view kMarker =
    ".\\\" OPTIONS: each option's entry, made from tool/option_table.cpp";

// The completions carry the licence of the program they come with.
// REUSE-IgnoreStart
constexpr std::string_view kHeader =
    "# SPDX-FileCopyrightText: The Quindle developers\n"
    "# SPDX-License-Identifier: MIT\n";
// REUSE-IgnoreEnd

std::string Replaced(std::string_view text, std::string_view from,
                     std::string_view to) {
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t next = text.find(from, at);
    out += text.substr(at, next - at);
    if (next == std::string_view::npos) return out;
    out += to;
    at = next + from.size();
  }
}

std::vector<std::string_view> NamesOf(const OptionRow& row) {
  std::vector<std::string_view> names;
  if (!row.shortName().empty()) names.push_back(row.shortName());
  names.push_back(row.longName());
  return names;
}

std::string Joined(const std::vector<std::string>& words,
                   std::string_view between) {
  std::string text;
  for (const std::string& word : words) {
    text += (text.empty() ? "" : std::string(between)) + word;
  }
  return text;
}

// --- The manual page --------------------------------------------------------

std::string RoffName(std::string_view name) {
  return Replaced(name, "-", "\\-");
}

// A value in the italics of .BI's second argument, its punctuation in roman:
// TYPE\fR=\fPU for TYPE=U.
std::string RoffValue(std::string_view value) {
  auto inWord = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= '0' && c <= '9') || c == '_' || c == '-';
  };
  std::string out;
  std::size_t i = 0;
  while (i < value.size()) {
    const bool word = inWord(value[i]);
    std::size_t end = i;
    while (end < value.size() && inWord(value[end]) == word) ++end;
    const std::string run = RoffName(value.substr(i, end - i));
    if (word) {
      out += run;
    } else {
      out += "\\fR" + run + (end < value.size() ? "\\fP" : "");
    }
    i = end;
  }
  return out;
}

// The tag of an entry: -o OUT, --output OUT.
std::string ManTag(const OptionRow& row) {
  const std::string name = RoffName(row.longName());
  const std::string shortName = RoffName(row.shortName());
  if (row.value.empty()) {
    return shortName.empty() ? ".B " + name
                             : ".BR " + shortName + " \", \" " + name;
  }
  const std::string value =
      RoffValue(row.manValue.empty() ? row.value : row.manValue);
  if (shortName.empty()) return ".BI " + name + " \" " + value + "\"";
  return ".BI " + shortName + " \" " + value + "\" \"\\fR, \\fP" + name +
         " \" \"" + value + "\"";
}

std::string ManEntries() {
  std::string out;
  for (const OptionRow& row : OptionTable()) {
    if (row.positional) continue;
    out += ".TP\n" + ManTag(row) + "\n" + row.man + "\n";
  }
  return out;
}

std::string ManPage(const std::string& page) {
  std::string out;
  std::istringstream lines(page);
  int found = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line == kMarker) {
      out += ManEntries();
      ++found;
    } else {
      out += line + "\n";
    }
  }
  if (found != 1) {
    throw std::runtime_error("the page holds the line of the options " +
                             std::to_string(found) + " times, not once");
  }
  return out;
}

// --- The completions ---------------------------------------------------------

// "the files hold papers" for zsh, which writes its descriptions so.
std::string Uncapitalized(std::string text) {
  std::size_t end = text.find(' ');
  if (end == std::string::npos) end = text.size();
  bool capitals = false;
  for (std::size_t i = 1; i < end; ++i) {
    capitals = capitals || (text[i] >= 'A' && text[i] <= 'Z');
  }
  if (!capitals && !text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

// Within '...' in bash and zsh.
std::string ShellQuoted(std::string_view text) {
  return "'" + Replaced(text, "'", "'\\''") + "'";
}

// Whether a word is letters, digits and `punctuation` alone, which a shell
// takes as they are.
bool Plain(std::string_view word, std::string_view punctuation) {
  for (const char c : word) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9');
    if (!letter && punctuation.find(c) == std::string_view::npos) return false;
  }
  return true;
}

// A word of compgen -W's list, which the shell expands.
std::string CompgenWord(const std::string& word) {
  return Plain(word, "_.,;=-") ? word : "'" + word + "'";
}

std::string Bash() {
  std::string names;
  std::vector<std::string> files, quiet, cases;
  for (const OptionRow& row : OptionTable()) {
    if (row.positional) continue;
    std::string pattern;
    for (const std::string_view name : NamesOf(row)) {
      // Appended piece by piece: GCC 12 warns falsely on "" + string here.
      if (!names.empty()) names += ' ';
      names += name;
      if (!pattern.empty()) pattern += " | ";
      pattern += name;
    }
    if (row.kind == ValueKind::kFile) {
      files.push_back(pattern);
    } else if (!row.values.empty()) {
      std::vector<std::string> words;
      for (const std::string& value : row.values) {
        words.push_back(CompgenWord(value));
      }
      cases.push_back(
          "    " + pattern + ")\n      mapfile -t COMPREPLY < <(compgen -W \"" +
          Joined(words, " ") + "\" -- \"$current\")\n      return ;;\n");
    } else if (row.kind != ValueKind::kNone) {
      quiet.push_back(pattern);
    }
  }
  // The list of options, wrapped.
  std::string wrapped, line = "  local options=\"";
  std::istringstream words(names);
  for (std::string word; words >> word;) {
    if (line.size() + word.size() + 1 > 78) {
      wrapped += line + "\n";
      line = "    ";
    } else if (line.back() != '"') {
      line += " ";
    }
    line += word;
  }
  wrapped += line + "\"\n";

  std::string out = std::string(kHeader) +
                    "# bash completion for quindle-tables, made from "
                    "tool/option_table.cpp.\n\n"
                    "_quindle_tables() {\n"
                    "  local current=${COMP_WORDS[COMP_CWORD]}\n"
                    "  local previous=${COMP_WORDS[COMP_CWORD - 1]}\n" +
                    wrapped +
                    "  COMPREPLY=()\n"
                    "  case $previous in\n";
  if (!files.empty()) {
    out += "    " + Joined(files, " | ") +
           ")\n      mapfile -t COMPREPLY < <(compgen -f -- \"$current\")\n"
           "      return ;;\n";
  }
  for (const std::string& each : cases) out += each;
  if (!quiet.empty()) {
    out += "    " + Joined(quiet, " | ") + ")\n      return ;;\n";
  }
  out +=
      "  esac\n"
      "  if [[ $current == -* ]]; then\n"
      "    mapfile -t COMPREPLY < <(compgen -W \"$options\" -- "
      "\"$current\")\n"
      "  else\n"
      "    mapfile -t COMPREPLY < <(compgen -f -- \"$current\")\n"
      "  fi\n"
      "}\n"
      "complete -o filenames -F _quindle_tables quindle-tables\n";
  return out;
}

// An _arguments description, within [...].
std::string ZshDescription(const std::string& text) {
  std::string out;
  for (const char c : Uncapitalized(text)) {
    if (c == '[' || c == ']' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string Zsh() {
  std::string out = "#compdef quindle-tables\n" + std::string(kHeader) +
                    "# zsh completion for quindle-tables, made from "
                    "tool/option_table.cpp.\n\n"
                    "_arguments -s \\\n";
  std::string files;
  for (const OptionRow& row : OptionTable()) {
    std::string action;
    if (row.kind == ValueKind::kFile) {
      action = ":" + row.valueWords + ":_files";
    } else if (!row.values.empty()) {
      action = ":" + row.valueWords + ":(" + Joined(row.values, " ") + ")";
    } else if (row.kind != ValueKind::kNone) {
      action = ":" + row.valueWords + ":";
    }
    if (row.positional) {
      files = "  " + ShellQuoted((row.repeatable ? "*" : "") + action) + "\n";
      continue;
    }
    const std::vector<std::string_view> names = NamesOf(row);
    std::vector<std::string> excluded;
    if (row.alone) {
      excluded = {"-", "*"};
    } else {
      if (names.size() > 1) excluded.assign(names.begin(), names.end());
      if (!row.excludes.empty()) excluded.push_back(row.excludes);
      for (const OptionRow& other : OptionTable()) {
        if (other.excludes == row.longName()) {
          excluded.emplace_back(other.longName());
        }
      }
    }
    std::string prefix;
    if (!excluded.empty()) prefix += "(" + Joined(excluded, " ") + ")";
    if (row.repeatable) prefix += "*";
    const std::string rest = "[" + ZshDescription(row.brief) + "]" + action;
    if (names.size() > 1) {
      out += "  " + (prefix.empty() ? "" : ShellQuoted(prefix)) + "{" +
             std::string(names[0]) + "," + std::string(names[1]) + "}" +
             ShellQuoted(rest);
    } else {
      out += "  " + ShellQuoted(prefix + std::string(names[0]) + rest);
    }
    out += " \\\n";
  }
  return out + files;
}

// A word of fish script, as it is or within "...".
std::string FishWord(const std::string& word) {
  if (Plain(word, "_.,=-")) return word;
  return "\"" +
         Replaced(Replaced(Replaced(word, "\\", "\\\\"), "\"", "\\\""), "$",
                  "\\$") +
         "\"";
}

// Within '...' in fish, which takes \' and \\ there.
std::string FishQuoted(std::string_view text) {
  return "'" + Replaced(Replaced(text, "\\", "\\\\"), "'", "\\'") + "'";
}

std::string Fish() {
  std::string out = std::string(kHeader) +
                    "# fish completion for quindle-tables, made from "
                    "tool/option_table.cpp.\n\n";
  for (const OptionRow& row : OptionTable()) {
    if (row.positional) continue;
    std::string line = "complete -c quindle-tables";
    if (!row.shortName().empty()) {
      line += " -s " + std::string(row.shortName().substr(1));
    }
    line += " -l " + std::string(row.longName().substr(2));
    if (row.kind == ValueKind::kFile) {
      line += " -r -F";
    } else if (row.kind != ValueKind::kNone) {
      line += " -x";
      if (!row.values.empty()) {
        // fish reads -a's words as script: ; and | quoted within.
        std::vector<std::string> words;
        for (const std::string& value : row.values) {
          words.push_back(FishWord(value));
        }
        line += " -a " + FishQuoted(Joined(words, " "));
      }
    }
    out += line + " -d " + FishQuoted(row.brief) + "\n";
  }
  return out;
}

std::string_view KindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::kNone:
      return "none";
    case ValueKind::kFile:
      return "file";
    case ValueKind::kNumber:
      return "number";
    case ValueKind::kText:
      return "text";
    case ValueKind::kChoice:
      return "choice";
  }
  return "";
}

std::string List() {
  std::string out;
  const char unit = '\x1f';
  for (const OptionRow& row : OptionTable()) {
    if (row.positional) continue;
    out += row.names + unit + row.value + unit +
           std::string(KindName(row.kind)) + unit + Joined(row.values, " ") +
           unit + row.manValue + "\n";
  }
  return out;
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--list") {
      std::cout << List();
      return std::cout.flush() ? 0 : 1;
    }
    if (args.size() != 3) {
      std::cerr << "usage: quindle-tables-texts PAGE_IN PAGE "
                   "COMPLETIONS_FOLDER | --list\n";
      return 2;
    }
    std::ifstream in(args[0], std::ios::binary);
    std::stringstream page;
    page << in.rdbuf();
    if (!in) throw std::runtime_error("cannot read " + args[0]);
    Write(args[1], ManPage(page.str()));
    Write(args[2] + "/quindle-tables.bash", Bash());
    Write(args[2] + "/_quindle-tables", Zsh());
    Write(args[2] + "/quindle-tables.fish", Fish());
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "quindle-tables-texts: " << e.what() << "\n";
    return 1;
  }
}
