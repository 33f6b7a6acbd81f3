// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "papers/openalex_table.h"

#include <algorithm>
#include <cstddef>

#include "calc/text.h"
#include "run/progress.h"

namespace quindle::tables {
namespace {

// Refuses a count in which works were read but none had a value at the
// paths of `rules.by`.
void RefuseUngrouped(const WorkTable& table, const WorkRules& rules) {
  // Returns unless the count looks like misspelt paths: works were read, none was counted, there
  // is exactly one row, and at least one problem exists to quote in the sentence.
  const std::size_t named = rules.by.size();
  if (table.summary.worksRead == 0 || table.summary.counted > 0 ||
      table.rows.size() != 1 || table.problems.empty()) {
    return;
  }
  const std::vector<std::string>& fields = table.rows.front().fields;
  // Only a row whose group values are all empty is refused; the count fields after the first
  // rules.by.size() are not looked at.
  if (!std::all_of(fields.begin(),
                   fields.begin() + static_cast<std::ptrdiff_t>(named),
                   [](const std::string& value) { return value.empty(); })) {
    return;
  }
  std::string argument = rules.words.by;
  // With one path the sentence names it: words.byPath "--by {path}" with path "publication_yaer"
  // gives "--by publication_yaer"; with several paths, the bare words.by.
  if (named == 1) {
    argument = rules.words.byPath;
    if (const auto at = argument.find("{path}"); at != std::string::npos) {
      argument.replace(at, 6, rules.by.front());
    }
  }
  throw FileError(argument + ": none of the " +
                  std::to_string(table.summary.worksRead) +
                  " works read has a group (" + table.problems.front() +
                  "); name a field as OpenAlex's works do, such as "
                  "publication_year, type or "
                  "primary_topic.field.display_name.");
}

std::string ProblemsWarning(const WorkTable& table) {
  if (table.problemCount == 0) return {};
  std::string warning =
      Plural(table.problemCount, "text could not", "texts could not") +
      " be counted in full and " + (table.problemCount == 1 ? "is" : "are") +
      " counted as unplaced:";
  // problems holds at most kProblemsKept while problemCount counts every one, so at most ten are
  // named; with 25 problems, ten lines follow and then "and 15 more."
  const std::size_t named =
      std::min(table.problems.size(), WorkTable::kProblemsNamed);
  for (std::size_t n = 0; n < named; ++n) {
    warning += "\n" + table.problems[n];
  }
  if (table.problemCount > static_cast<std::int64_t>(named)) {
    warning +=
        "\nand " +
        std::to_string(table.problemCount - static_cast<std::int64_t>(named)) +
        " more.";
  }
  return warning;
}

}  // namespace

std::string WorkActors(std::string actors, bool foreign) {
  // F is added once whatever its case: "UIG" with foreign gives "UIGF", while "UIGf" is left as it
  // is.
  if (foreign && actors.find_first_of("Ff") == std::string::npos) {
    actors += 'F';
  }
  return actors;
}

std::string HomeCountry(std::string_view code, std::string_view argument) {
  std::string upper(code);
  for (char& c : upper) c = UpperLetter(c);
  // Letters are upper-cased before the check, so "nl" returns "NL", while "NLD" or "N1" are
  // refused.
  if (upper.size() == 2 && std::all_of(upper.begin(), upper.end(), [](char c) {
        return c >= 'A' && c <= 'Z';
      })) {
    return upper;
  }
  std::string named(argument);
  // Only the first {code} is replaced, by the code as given rather than upper-cased.
  if (const auto at = named.find("{code}"); at != std::string::npos) {
    named.replace(at, 6, code);
  }
  throw FileError(named + ": give a country's two-letter code, as NL.");
}

WorkTable CountWorkTable(const std::vector<std::string>& files,
                         const WorkRules& rules, const std::string& caller,
                         const WorkWatch& watch, const std::string& letters) {
  WorkTable table;
  Tally tally(rules.by, letters);
  // Keeps the first kProblemsKept sentences but counts every problem, so memory stays bounded
  // however many texts fail.
  const auto problem = [&](const std::string& where, const std::string& why) {
    if (table.problems.size() < WorkTable::kProblemsKept) {
      table.problems.push_back(where + ": " + why);
    }
    ++table.problemCount;
  };
  if (!watch.watch) {
    table.summary = CountWorks(files, rules, tally, problem);
  } else {
    // The progress line's total includes the institution files, because the byte count passed to
    // progress covers their records too.
    std::vector<std::string> read = files;
    read.insert(read.end(), rules.institutions.begin(),
                rules.institutions.end());
    std::string text;
    Progress line(watch.progress, FilesSize(read),
                  [&](const std::string& redrawn) { text += redrawn; });
    // line.Clear may write, through the callback, the text that erases a drawn line; watch is
    // called only when there is such text, and its answer is dropped.
    const auto clear = [&] {
      text.clear();
      line.Clear();
      if (!text.empty()) watch.watch(text);
    };
    try {
      table.summary = CountWorks(files, rules, tally, problem,
                                 [&](std::int64_t bytes, std::int64_t works) {
                                   text.clear();
                                   line.Reading(bytes, works, "works");
                                   return watch.watch(text);
                                 });
    } catch (...) {
      clear();
      throw;
    }
    clear();
  }
  table.summaryText = SummaryText(table.summary, rules, caller);
  table.layout = tally.RowLayout();
  table.rows = tally.Rows();
  // Must come after Rows, since it inspects the rows and the problems kept during the count.
  RefuseUngrouped(table, rules);
  table.problemsWarning = ProblemsWarning(table);
  table.complete = table.summary.Complete();
  // Figures are computed only for UIG; with other letters the loop breaks at once, outcomes stays
  // empty and completeness rests on the summary alone. A row whose outcome carries a sentence
  // makes the table incomplete.
  for (const Record& row : table.rows) {
    if (letters != "UIG") break;
    table.outcomes.push_back(ComputeRow(row, table.layout, ReadingRules{}));
    table.complete = table.complete && table.outcomes.back().sentence.empty();
  }
  return table;
}

}  // namespace quindle::tables
