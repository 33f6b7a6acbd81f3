// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tool/summary.h"

#include <algorithm>

#include "calc/text.h"

namespace quindle::tables {

// Only the first kNamed places are kept for the text, but every call counts, so count() includes
// places past the fifth.
void Places::Add(std::string place) {
  if (named_.size() < kNamed) named_.push_back(std::move(place));
  ++count_;
}

// Fills only the slots these places leave free, in later's order, yet adds later's whole count, so
// the unnamed places are still said as "and N more".
void Places::Merge(const Places& later) {
  for (const std::string& place : later.named_) {
    if (named_.size() == kNamed) break;
    named_.push_back(place);
  }
  count_ += later.count_;
}

std::string Places::Text(const std::string& one,
                         const std::string& many) const {
  // An empty named list also passes this test, so places that were only counted give an empty
  // text.
  if (std::all_of(named_.begin(), named_.end(),
                  [](const std::string& p) { return p.empty(); })) {
    return {};
  }
  const std::int64_t more = count_ - static_cast<std::int64_t>(named_.size());
  std::string text = count_ == 1 ? one : many;
  if (!text.empty()) text += ' ';
  for (std::size_t i = 0; i < named_.size(); ++i) {
    if (i > 0) text += i + 1 == named_.size() && more == 0 ? " and " : ", ";
    text += named_[i];
  }
  if (more > 0) text += " and " + std::to_string(more) + " more";
  return text;
}

// Counts add up and places append after these; the example stays the earliest one seen, and the
// larger threshold is kept.
void Findings::Merge(const Findings& later) {
  tables += later.tables;
  computed += later.computed;
  withError.Merge(later.withError);
  blank.Merge(later.blank);
  if (thousandsExample.empty()) thousandsExample = later.thousandsExample;
  thousands.Merge(later.thousands);
  tiny.Merge(later.tiny);
  tinyBelow = std::max(tinyBelow, later.tinyBelow);
  notResampled += later.notResampled;
}

namespace {

std::string Units(double units) {
  // The threshold is a whole number of units (5 a cell).
  return std::to_string(static_cast<long long>(units));
}

// Any delimiter but a tab is named as ';' here.
std::string DelimiterName(char delimiter) {
  return delimiter == '\t' ? "tabs" : "';'";
}

}  // namespace

std::vector<std::string> FindingsSentences(const Findings& f,
                                           const PlaceNouns& nouns,
                                           char delimiter, bool notes) {
  std::vector<std::string> said;
  // Each finding adds one sentence, in this order: blank counts, counts that may group thousands,
  // then small tables.
  if (f.blank.count() > 0) {
    said.push_back(
        Plural(f.blank.count(), "blank count was", "blank counts were") +
        " read as 0: " + f.blank.Text() +
        ". If a blank cell is a count not known rather than none, fill it "
        "in.");
  }
  if (f.thousands.count() > 0) {
    const std::int64_t n = f.thousands.count();
    said.push_back(
        (n == 1
             ? "A count, \"" + f.thousandsExample + "\" (" +
                   f.thousands.Text() + "), was"
             : std::to_string(n) + " counts such as \"" + f.thousandsExample +
                   "\" (" + f.thousands.Text() + ") were") +
        " read with '.' as the decimal point, as a fraction; in a sheet "
        "separated by " +
        DelimiterName(delimiter) +
        ", as spreadsheets in many European locales save it, the point "
        "groups thousands (\"1.234\" for 1234). If it does here, save the "
        "sheet with its counts unformatted (no thousands separator), or "
        "remove the points, and run again.");
  }
  // Small tables are said only with notes; where is empty when their places have no names, and the
  // parentheses are then left out.
  if (notes && f.tiny.count() > 0) {
    const std::string where = f.tiny.Text(nouns.one, nouns.many);
    said.push_back(
        Plural(f.tiny.count(), "table has", "tables have") +
        " a total count under " + Units(f.tinyBelow) +
        (where.empty() ? "" : " (" + where + ")") +
        ": with so few units, T, I and R and any interval around them say "
        "little (an interval of [0, 0] is not certainty).");
  }
  return said;
}

std::string SummaryLine(const std::string& read, const Findings& f,
                        const PlaceNouns& nouns) {
  // An empty read starts the line with the tables themselves, with no leading "; ".
  std::string line = read.empty() ? std::string() : read + "; ";
  // Tables with an error are those counted but not computed: 10 tables with 8 computed give 2, and
  // only then are their places named.
  const std::int64_t failed = f.tables - f.computed;
  if (failed == 0) {
    line += Plural(f.tables, "table", "tables") + " computed";
  } else {
    const std::string where = f.withError.Text(nouns.one, nouns.many);
    line += Plural(f.tables, "table", "tables") + ": " +
            std::to_string(f.computed) + " computed, " +
            std::to_string(failed) + " with an error" +
            (where.empty() ? "" : " (" + where + ")");
  }
  // Each later part is appended only when its count is above zero; the line always ends with one
  // period.
  if (f.blank.count() > 0) {
    line += "; " + Plural(f.blank.count(), "blank count", "blank counts") +
            " read as 0";
  }
  if (f.thousands.count() > 0) {
    line += "; " + Plural(f.thousands.count(), "count", "counts") +
            " that may group thousands";
  }
  if (f.tiny.count() > 0) {
    line += "; " + Plural(f.tiny.count(), "table", "tables") + " under " +
            Units(f.tinyBelow) + " units";
  }
  return line + ".";
}

}  // namespace quindle::tables
