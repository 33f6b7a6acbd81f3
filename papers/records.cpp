// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "papers/records.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "calc/text.h"
namespace quindle::tables {
namespace {

// Strips only spaces, tabs, carriage returns and line feeds from both ends; other whitespace
// stays.
std::string_view Trimmed(std::string_view text) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
  };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<double> Number(std::string_view text) {
  text = Trimmed(text);
  double value = 0;
  // The whole trimmed text must be one finite number: "2020" and " 3.5 " give values, while "",
  // "2020a" or "1e999" give nothing.
  const auto [end, error] =
      fast_float::from_chars(text.data(), text.data() + text.size(), value);
  // "nan" and "inf" are words here: a group value that compares with no
  // number would fold its papers into a neighbouring group.
  if (text.empty() || error != std::errc() ||
      end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// Whether a flag says the actor is present: 1, yes, true or x; 0, no, false
// or nothing say it is not.
std::optional<bool> Flag(std::string_view text) {
  // Empty text is false, so a blank flag means the actor is absent; any other word, such as "2",
  // returns nothing, which Actors turns into a problem for the row.
  const std::string word = NameKey(text);
  if (word == "1" || word == "yes" || word == "true" || word == "x")
    return true;
  if (word.empty() || word == "0" || word == "no" || word == "false")
    return false;
  return std::nullopt;
}

std::size_t ColumnNamed(const std::vector<std::string>& header,
                        std::string_view name, std::string_view what) {
  const std::string key = NameKey(name);
  // Header names and the wanted name are compared through NameKey, and the first match wins when
  // two headers share a key.
  for (std::size_t c = 0; c < header.size(); ++c) {
    if (NameKey(header[c]) == key) return c;
  }
  throw FileError("no column is named " + std::string(name) + " (" +
                  std::string(what) + ").");
}

// `pattern` with each {key} replaced by its value.
std::string Filled(
    std::string pattern,
    std::initializer_list<std::pair<std::string_view, std::string_view>>
        values) {
  // Each key is replaced everywhere; the search resumes after the inserted value, so a value
  // containing its own key is not filled again. Keys go in order, so a key inside an earlier value
  // is replaced too.
  for (const auto& [key, value] : values) {
    for (std::size_t at = 0; (at = pattern.find(key, at)) != std::string::npos;
         at += value.size()) {
      pattern.replace(at, key.size(), value);
    }
  }
  return pattern;
}

}  // namespace

Cell CellOfActors(unsigned actors) {
  return CellOf((actors & kActorU) != 0, (actors & kActorI) != 0,
                (actors & kActorG) != 0);
}

ActorMap DefaultActorMap(std::string_view letters) {
  ActorMap map;
  for (const auto& [type, letter] :
       {std::pair{"education", 'U'}, {"company", 'I'}, {"government", 'G'}}) {
    // An actor's bit is its letter's place in letters: with "GU", government is 1 and education 2,
    // and company, lacking an I, is left out and so stands for none.
    const std::size_t at = letters.find(letter);
    if (at != std::string_view::npos) map[type] = 1u << at;
  }
  return map;
}

std::string QuotedActors(std::string_view letters) {
  std::string out;
  for (const char letter : letters) {
    out += '"';
    out += letter;
    out += "\", ";
  }
  // Cuts the last comma and space before the final choice: "UIG" gives "U", "I", "G" or "none".
  if (!out.empty()) out.erase(out.size() - 2);
  return out + " or \"none\"";
}

void AddMapping(ActorMap& map, std::string_view mapping,
                std::string_view letters, const RecordWords& words) {
  // The mapping splits at its first '='; without one, the type is the whole text and the actor
  // empty, which is refused below.
  const std::size_t equals = mapping.find('=');
  const auto refused = [&](const std::string& choices) {
    const std::string_view given = mapping.substr(0, equals);
    const std::string_view wanted =
        equals == std::string_view::npos ? "" : mapping.substr(equals + 1);
    return FileError(
        Filled(words.mapEntry,
               {{"{entry}", mapping}, {"{type}", given}, {"{actor}", wanted}}) +
        ": write " + choices + ".");
  };
  const std::string type =
      NameKey(mapping.substr(0, std::min(equals, mapping.size())));
  const std::string actor = equals == std::string_view::npos
                                ? std::string()
                                : NameKey(mapping.substr(equals + 1));
  // Without words.actors the choices are built from letters: for UIG, "TYPE=U, TYPE=I, TYPE=G or
  // TYPE=none".
  std::string choices = words.actors;
  if (choices.empty()) {
    for (const char letter : letters) {
      choices += "TYPE=" + std::string(1, letter) + ", ";
    }
    choices.erase(choices.size() - 2);
    choices += " or TYPE=none";
  }
  unsigned bits = 0;
  // An empty type, as in "=U", is refused.
  if (type.empty()) throw refused(choices);
  // One letter picks its place's bit, its case made irrelevant by UpperLetter: "company=g" with
  // UIG gives 4. The word none gives 0, so the type stands for no actor. A type mapped again takes
  // the later actor.
  if (actor.size() == 1) {
    const char letter = UpperLetter(actor[0]);
    const std::size_t at = letters.find(letter);
    if (at == std::string_view::npos) throw refused(choices);
    bits = 1u << at;
  } else if (actor != "none") {
    throw refused(choices);
  }
  map[type] = bits;
}

std::optional<unsigned> ActorsOfTypes(std::string_view types,
                                      const ActorMap& map) {
  bool any = false;
  unsigned actors = 0;
  // Pieces between ';' or '|' are trimmed and empty ones skipped. An unmapped type still counts as
  // a type, so "hospital" gives 0 (other) while "" or ";;" give nothing (unplaced);
  // "education;company;education" gives U|I, 3.
  while (!types.empty()) {
    const std::size_t end = types.find_first_of(";|");
    const std::string_view type = Trimmed(types.substr(0, end));
    types.remove_prefix(end == std::string_view::npos ? types.size() : end + 1);
    if (type.empty()) continue;
    any = true;
    if (const auto found = map.find(NameKey(type)); found != map.end()) {
      actors |= found->second;
    }
  }
  if (!any) return std::nullopt;
  return actors;
}

bool Tally::GroupOrder::operator()(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b) const {
  // Positions are compared in turn: empty last, numbers by value ("9" before "10", unlike text),
  // numbers before words, then text. When every shared position ties, the shorter group comes
  // first.
  for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) {
    // Papers without a value (no year, no country) come last.
    if (a[k].empty() != b[k].empty()) return b[k].empty();
    const std::optional<double> x = Number(a[k]), y = Number(b[k]);
    // Equal numbers written differently, "2020" and "2020.0", fall through to the text comparison
    // and stay two groups, which keeps the order strict.
    if (x && y && *x != *y) return *x < *y;
    if (x.has_value() != y.has_value()) return x.has_value();
    if (a[k] != b[k]) return a[k] < b[k];
  }
  return a.size() < b.size();
}

Tally::Tally(std::vector<std::string> groupNames, std::string letters)
    : groupNames_(std::move(groupNames)), letters_(std::move(letters)) {
  const int n = static_cast<int>(letters_.size());
  // UIG takes the written order of the eight cells; other letters list the subsets SubsetsOfSize
  // gives for each size from one actor to all, with the empty subset (other) last.
  if (letters_ == "UIG") {
    for (const Cell cell : kWrittenOrder) {
      countOrder_.push_back(SubsetNamed(letters_, kCellNames[cell]).value());
    }
  } else {
    for (int size = 1; size <= n; ++size) {
      for (const unsigned s : SubsetsOfSize(n, size)) countOrder_.push_back(s);
    }
    countOrder_.push_back(0);
  }
  for (const std::string& name : groupNames_) {
    const std::string key = NameKey(name);
    // A group named "unplaced" or like a subset of the actors, such as "UI", would clash with a
    // count column of the same name.
    const bool taken = key == "unplaced" || SubsetNamed(letters_, key);
    if (taken) {
      throw FileError("papers cannot be grouped by a column named " + name +
                      ": the tables have a column of that name for their "
                      "counts.");
    }
  }
}

void Tally::Add(const std::vector<std::string>& group,
                std::optional<unsigned> actors) {
  // operator[] starts a new group at zero; actors indexes cells by its bits, so 0 (no known actor)
  // is the other cell, kept apart from unplaced.
  Counts& counts = groups_[group];
  if (actors) {
    ++counts.cells[*actors];
  } else {
    ++counts.unplaced;
  }
}

void Tally::Add(const std::vector<std::string>& group,
                const std::array<std::int64_t, kSubsetCount>& cells,
                std::int64_t unplaced) {
  Counts& counts = groups_[group];
  // Adds each subset's count and the unplaced count to the group's totals, creating the group at
  // zero when it is new.
  for (std::size_t s = 0; s < cells.size(); ++s) counts.cells[s] += cells[s];
  counts.unplaced += unplaced;
}

std::vector<std::string> Tally::Header() const {
  std::vector<std::string> header = groupNames_;
  for (const unsigned s : countOrder_)
    header.push_back(SubsetName(letters_, s));
  header.emplace_back("unplaced");
  return header;
}

Layout Tally::RowLayout() const {
  const std::vector<std::string> header = Header();
  Layout layout = FindCountColumns(header);
  // The last header column is unplaced, added as a number column beside the counts
  // FindCountColumns found.
  layout.numberColumns.push_back(header.size() - 1);
  return layout;
}

std::vector<Record> Tally::Rows() const {
  // Rows come out in GroupOrder; each is padded or cut to the header's width and numbered from 2,
  // as if after a header line.
  const std::size_t width = groupNames_.size() + countOrder_.size() + 1;
  std::vector<Record> rows;
  for (const auto& [group, counts] : groups_) {
    Record row;
    row.fields = group;
    for (const unsigned s : countOrder_)
      row.fields.push_back(std::to_string(counts.cells[s]));
    row.fields.push_back(std::to_string(counts.unplaced));
    row.fields.resize(width);
    row.line = static_cast<std::int64_t>(rows.size()) + 2;
    rows.push_back(std::move(row));
  }
  return rows;
}

PaperColumns::PaperColumns(const std::vector<std::string>& header,
                           const std::optional<std::string>& typesColumn,
                           const std::vector<std::string>& groupColumns,
                           std::string_view letters, const RecordWords& words)
    : fieldCount_(header.size()), letters_(letters) {
  for (const std::string& name : groupColumns) {
    group_.push_back(
        ColumnNamed(header, name, Filled(words.byColumn, {{"{name}", name}})));
  }
  // A types column replaces the flags, so flags_ stays empty.
  if (typesColumn) {
    types_ = ColumnNamed(header, *typesColumn,
                         Filled(words.typesColumn, {{"{name}", *typesColumn}}));
    return;
  }
  std::string flags;
  for (std::size_t f = 0; f < letters_.size(); ++f) {
    flags += f == 0 ? "" : f + 1 == letters_.size() ? " and " : ", ";
    flags += letters_[f];
  }
  for (const char letter : letters_) {
    flags_.push_back(ColumnNamed(
        header, std::string(1, letter),
        "the flags " + flags +
            " say which actors a paper has; or name a column of institution "
            "types with " +
            words.typesArgument));
  }
}

std::vector<std::string> PaperColumns::Group(const Record& row) const {
  std::vector<std::string> group;
  for (const std::size_t c : group_) {
    group.push_back(c < row.fields.size() ? row.fields[c] : std::string());
  }
  return group;
}

std::optional<unsigned> PaperColumns::Actors(const Record& row,
                                             const ActorMap& map,
                                             std::string& problem) const {
  // A row's own read problem comes first, then a field count unlike the header's; that check also
  // keeps the column indexes below in range.
  if (!row.problem.empty()) {
    problem = row.problem;
    return std::nullopt;
  }
  if (row.fields.size() != fieldCount_) {
    problem = "it has " + Plural(row.fields.size(), "field", "fields") +
              " where the header row has " + std::to_string(fieldCount_);
    return std::nullopt;
  }
  // With a types column, a row naming no type is unplaced with no problem set.
  if (types_) return ActorsOfTypes(row.fields[*types_], map);
  unsigned actors = 0;
  // Flag f sets bit 1 << f, its letter's place; the first unreadable flag stops the row with a
  // problem naming the letter and its text.
  for (std::size_t f = 0; f < flags_.size(); ++f) {
    const std::optional<bool> present = Flag(row.fields[flags_[f]]);
    if (!present) {
      problem = "the flag " + std::string(1, letters_[f]) + " is \"" +
                row.fields[flags_[f]] +
                "\"; write 1 or 0, yes or no, true or false, x or nothing";
      return std::nullopt;
    }
    if (*present) actors |= 1u << f;
  }
  return actors;
}

std::string MissingFlagsSentence(std::size_t papers,
                                 std::string_view noArgument) {
  // 3 papers give "3 papers have a missing flag and are counted as unplaced; ...", and 1 paper the
  // singular.
  return std::to_string(papers) +
         (papers == 1 ? " paper has a missing flag and is"
                      : " papers have a missing flag and are") +
         " counted as unplaced; " + std::string(noArgument) +
         " reads a missing flag as no.";
}

}  // namespace quindle::tables
