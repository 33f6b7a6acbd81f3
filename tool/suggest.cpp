// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tool/suggest.h"

#include <algorithm>
#include <limits>

#include "calc/text.h"

namespace quindle::tables {
namespace {

// Strips leading dashes only; a word of dashes alone gives an empty view, so Suggestions answers
// it with nothing.
std::string_view WithoutDashes(std::string_view word) {
  const std::size_t start = word.find_first_not_of('-');
  return start == std::string_view::npos ? std::string_view()
                                         : word.substr(start);
}

}  // namespace

std::size_t EditDistance(std::string_view a, std::string_view b) {
  const std::string x = Lower(a), y = Lower(b);
  // Three rows of the table of distances between prefixes: the one before
  // the last is needed for a swap.
  std::vector<std::size_t> before(y.size() + 1), last(y.size() + 1),
      row(y.size() + 1);
  // Turning an empty prefix of x into the first j letters of y takes j insertions.
  for (std::size_t j = 0; j <= y.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t change = x[i - 1] == y[j - 1] ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
      // A swap of neighbours costs one edit: for "ab" against "ba" this cell becomes before[0] + 1
      // = 1, not the 2 of two substitutions.
      if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1]) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    std::swap(before, last);
    std::swap(last, row);
  }
  // The swaps rotate the rows without copying, so after the last pass `last` holds the distances
  // from all of x.
  return last[y.size()];
}

std::vector<std::string> Suggestions(
    std::string_view given, const std::vector<std::string>& candidates) {
  const std::string_view word = WithoutDashes(given);
  std::vector<std::string> found;
  if (word.empty()) return found;
  for (const std::string& candidate : candidates) {
    if (Lower(WithoutDashes(candidate)) == Lower(word)) return {candidate};
  }
  if (word.size() >= 2) {
    for (const std::string& candidate : candidates) {
      if (Lower(WithoutDashes(candidate)).starts_with(Lower(word))) {
        found.push_back(candidate);
      }
    }
    // "--out": --output or --output-delimiter, but not every option.
    if (!found.empty() && found.size() <= 3) return found;
    // Many prefix matches say too little, so they are dropped for the nearest by edits.
    found.clear();
  }
  std::size_t best = std::numeric_limits<std::size_t>::max();
  for (const std::string& candidate : candidates) {
    const std::string_view name = WithoutDashes(candidate);
    if (name.size() < 2 || word.size() < 2) continue;
    const std::size_t distance = EditDistance(word, name);
    // Allowed edits grow with the shorter name: one up to seven letters, two from eight; "output"
    // against "outptu" allows 1, and the swap costs 1.
    const std::size_t allowed =
        std::max<std::size_t>(1, std::min(word.size(), name.size()) / 4);
    if (distance > allowed || distance > best) continue;
    // Only the nearest candidates stay: an equal distance joins them, a smaller one clears them.
    if (distance < best) found.clear();
    best = distance;
    found.push_back(candidate);
  }
  return found;
}

std::string DidYouMean(std::string_view given,
                       const std::vector<std::string>& candidates) {
  return DidYouMean(Suggestions(given, candidates));
}

std::string DidYouMean(const std::vector<std::string>& found) {
  if (found.empty()) return {};
  std::string text = "did you mean ";
  for (std::size_t i = 0; i < found.size(); ++i) {
    // Three suggestions read "X, Y or Z": commas between, " or " before the last.
    if (i > 0) text += i + 1 == found.size() ? " or " : ", ";
    text += found[i];
  }
  return text + "?";
}

}  // namespace quindle::tables
