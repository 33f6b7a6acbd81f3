// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// What a run noticed, gathered row by row as the rows are written, and the
// sentences that say it on standard error once the run is over: the counts
// that were probably misread, the tables too small to mean much, and the one
// line that closes every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quindle::tables {

// Places in the input, in the order they were found: the first few named,
// the rest only counted.
class Places {
 public:
  void Add(std::string place);
  // Adds `later`'s places after these.
  void Merge(const Places& later);
  std::int64_t count() const { return count_; }
  // The places joined, "3, 7 and 9", "3, 7, 9, 12, 15 and 4 more", after
  // `one` or `many` (as "line", "lines") when those are given; empty when
  // no place has a name.
  std::string Text(const std::string& one = {},
                   const std::string& many = {}) const;

 private:
  static constexpr std::size_t kNamed = 5;
  std::vector<std::string> named_;
  std::int64_t count_ = 0;
};

// A table with a total count below this many units a cell is too small for
// its figures to mean much: the usual rule for the chi-square approximation
// of the likelihood-ratio test (G2) and for standard errors by the delta
// method is about five expected units a cell, so eight cells take 40. Below
// it one unit more or less moves T and I far, and a bootstrap draws from so
// few units that its interval can shrink to a point ([0, 0] for a table of
// one paper) although nothing is certain.
inline constexpr double kUnitsPerCell = 5;

// What the rows of a run showed, in their order.
struct Findings {
  std::int64_t tables = 0, computed = 0;
  Places withError;  // the tables not computed in full, by their place
  Places blank;      // the blank counts, as "UI on line 4"
  Places thousands;  // the counts such as "1.234", as "UI on line 4"
  std::string thousandsExample;  // the first of them as written
  Places tiny;                   // the tables under the threshold
  double tinyBelow = 0;          // the threshold, in units
  std::size_t notResampled = 0;  // tables without bootstrap intervals

  // Adds `later`'s findings after these.
  void Merge(const Findings& later);
};

// How a source names its tables' places: "line"/"lines", or "group"/"groups"
// for tables of papers counted.
struct PlaceNouns {
  std::string one = "line", many = "lines";
};

// The sentences on what the rows showed, each a line of its own for
// standard error, without the program's name; none when there is nothing to
// say. Counts probably misread (blank counts, counts that may group
// thousands in a sheet separated by `delimiter`) are always said; with
// `notes`, which --quiet turns off, the tables too small to mean much too.
std::vector<std::string> FindingsSentences(const Findings& findings,
                                           const PlaceNouns& nouns,
                                           char delimiter, bool notes);

// The line that closes a run: what the source read (`read`, empty for files
// of tables), then what became of the tables.
std::string SummaryLine(const std::string& read, const Findings& findings,
                        const PlaceNouns& nouns);

}  // namespace quindle::tables
