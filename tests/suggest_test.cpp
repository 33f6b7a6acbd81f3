// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// "Did you mean": the distance it is found by, and where a likeness is close
// enough to be named and where it would be a guess.
#include "tool/suggest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quindle::tables::DidYouMean;
using quindle::tables::EditDistance;
using quindle::tables::Suggestions;

TEST(EditDistance, CountsEachSlipOnce) {
  struct Case {
    const char *a, *b;
    std::size_t distance;
  };
  const std::vector<Case> cases = {
      {"", "", 0},
      {"", "abc", 3},
      {"abc", "", 3},
      {"output", "output", 0},
      {"OUTPUT", "output", 0},   // letter case is no edit
      {"ouput", "output", 1},    // a letter left out
      {"outtput", "output", 1},  // one too many
      {"oxtput", "output", 1},   // one wrong
      {"jsnol", "jsonl", 1},     // two neighbours swapped: one slip
      {"ab", "ba", 1},
      {"abc", "ca", 3},  // a swap is of neighbours, edited no further
      {"kitten", "sitting", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(EditDistance(c.a, c.b), c.distance);
    EXPECT_EQ(EditDistance(c.b, c.a), c.distance);
  }
}

TEST(Suggestions, NamesOnlyWhatWasProbablyMeant) {
  const std::vector<std::string> options = {
      "--output",  "-o",      "--output-delimiter",
      "--format",  "--by",    "--bootstrap",
      "--version", "-V",      "--quiet",
      "-q",        "--level", "--long"};
  struct Case {
    const char* given;
    std::vector<std::string> meant;
  };
  const std::vector<Case> cases = {
      {"--ouput", {"--output"}},
      {"--OUTPUT", {"--output"}},  // letter case alone wins outright
      {"-v", {"-V"}},
      {"-O", {"-o"}},
      // The start of a few: all of them.
      {"--out", {"--output", "--output-delimiter"}},
      {"--boot", {"--bootstrap"}},
      // One letter is near every other letter: no guess.
      {"-x", {}},
      {"-", {}},
      {"", {}},
      // Two edits in a short name is another name, not a slip.
      {"--bz", {"--by"}},
      {"--fx", {}},
      {"--lxng", {"--long"}},
      {"--levlong", {}},
      {"--frobnicate", {}},
      // A long name takes one edit in four.
      {"--output-delimitr", {"--output-delimiter"}},
      {"--outptu-delimitr", {"--output-delimiter"}},
      {"--otpt-dlmtr", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(Suggestions(c.given, options), c.meant);
  }
  EXPECT_EQ(DidYouMean("--lvel", {"--level", "--long"}),
            "did you mean --level?");
  // Equally near: each, in the candidates' order.
  EXPECT_EQ(DidYouMean("--lng", {"--long", "--lang"}),
            "did you mean --long or --lang?");
  EXPECT_EQ(DidYouMean("--x", {"--long"}), "");
}

}  // namespace
