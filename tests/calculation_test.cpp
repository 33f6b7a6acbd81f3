// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "calc/calculation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "recording_sink.h"

namespace quindle {
namespace {

using ::testing::HasSubstr;

const std::string_view kUI = "# of university-industry relations (UI)";

TEST(ReadCount, ReadsDecimalNumbers) {
  struct Row {
    const char* text;
    float count;
  } rows[] = {
      {"", 0},
      {"   ", 0},
      {"5", 5},
      {"  53 ", 53},
      {"+5", 5},
      {"-4", -4},
      {"2.5", 2.5f},
      {".5", 0.5f},
      {"5.", 5},
      {"2.5e3", 2500},
      {"1E-2", 0.01f},
      {"16777217", 16777216},
      // Just above the halfway point between 1 and the next float, but so
      // close that a double rounds it onto that point, from where it would
      // round to even: read straight into a float, it rounds up.
      {"1.0000000596046447753906251", 1.00000012f},
      {"3.4028235e38", 3.4028235e38f},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ReadCount(row.text, kUI), row.count) << '"' << row.text << '"';
  }
  EXPECT_TRUE(std::signbit(ReadCount("-0", kUI)));
  EXPECT_FALSE(std::signbit(ReadCount(" ", kUI)));
}

TEST(ReadCount, RefusesWhatIsNotOneNumber) {
  for (const char* text : {"12a",
                           "1,5",
                           "1,000",
                           "0x10",
                           "inf",
                           "-inf",
                           "nan",
                           "infinity",
                           "1 2",
                           "e5",
                           "+-5",
                           "--5",
                           "- 5",
                           "++5",
                           ".",
                           "-",
                           "+",
                           "1e",
                           "1e+",
                           "\t5",
                           "5\n",
                           "\xC2\xA0"
                           "5",
                           "\xD9\xA5"}) {
    try {
      ReadCount(text, kUI);
      ADD_FAILURE() << '"' << text << "\" was read";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.what(),
                std::string(kUI) + ": \"" + text + "\" is not a number.");
    }
  }
}

TEST(ReadCount, RefusesNumbersBeyondTheRangeOfAFloat) {
  for (const char* text : {"1e39", "-3.5e38", "1e-50", "1e400"}) {
    EXPECT_THROW(
        try { ReadCount(text, "other"); } catch (const RunFailure& failure) {
          EXPECT_EQ(failure.what(), "other: \"" + std::string(text) +
                                        "\" is beyond the range of numbers a "
                                        "count can hold.");
          throw;
        },
        RunFailure);
  }
}

TEST(ReadCount, ShortensALongTextInItsMessage) {
  struct Row {
    std::string pasted, shown;
  } rows[] = {
      {std::string(1000, 'x'), std::string(40, 'x')},
      // "\xC3\xA9" is one character in two bytes, the 40th and 41st: it is
      // not cut in half.
      {std::string(39, 'x') + "\xC3\xA9" + std::string(100, 'x'),
       std::string(39, 'x')},
  };
  for (const auto& row : rows) {
    try {
      ReadCount(row.pasted, "other");
      ADD_FAILURE() << "read";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.what(),
                "other: \"" + row.shown + "...\" is not a number.");
    }
  }
}

TEST(ReadCounts, PutsEachFieldInItsOwnCell) {
  const RelationCounts c = ReadCounts({"1", "2", "3", "4", "5", "6", "7", "8"});
  EXPECT_EQ(c.U, 1);
  EXPECT_EQ(c.I, 2);
  EXPECT_EQ(c.G, 3);
  EXPECT_EQ(c.UI, 4);
  EXPECT_EQ(c.UG, 5);
  EXPECT_EQ(c.IG, 6);
  EXPECT_EQ(c.UIG, 7);
  EXPECT_EQ(c.other, 8);

  const RelationCounts blankIG =
      ReadCounts({"1", "2", "3", "4", "5", "  ", "7", "8"});
  EXPECT_EQ(blankIG.IG, 0);
  EXPECT_EQ(blankIG.UIG, 7);
  EXPECT_EQ(blankIG.UG, 5);
}

TEST(ReadCounts, NamesTheFieldThatDoesNotRead) {
  struct Row {
    CountTexts texts;
    const char* message;
  } rows[] = {
      {{"x", "", "", "", "", "", "", ""},
       "# of university units without relations (U): \"x\" is not a number."},
      {{"", "", "1,5", "", "", "", "", ""},
       "# of governmental units without relations (G): \"1,5\" is not a "
       "number."},
      {{"", "", "", "", "", "", "1 2", ""},
       "# of university-industry government relations (UIG): \"1 2\" is not a "
       "number."},
  };
  for (const auto& row : rows) {
    try {
      ReadCounts(row.texts);
      ADD_FAILURE() << row.message;
    } catch (const RunFailure& failure) {
      EXPECT_STREQ(failure.what(), row.message);
    }
  }
}

CellProbabilities Probabilities(const CountTexts& texts) {
  return FormProbabilities(ReadCounts(texts));
}

TEST(FormProbabilities, DividesEachCountByTheFloatTotal) {
  for (const float p :
       Probabilities({"1", "1", "1", "1", "1", "1", "1", "1"})) {
    EXPECT_EQ(p, 0.125f);
  }

  const auto p = Probabilities({"5", "7", "3", "20", "4", "6", "2", "53"});
  EXPECT_EQ(double{p[kU]}, 0.05000000074505806);
  EXPECT_EQ(double{p[kOther]}, 0.5299999713897705);

  const auto thirds = Probabilities({"1", "", "1", "", "", "", "", "1"});
  EXPECT_EQ(double{thirds[kU]}, 0.3333333432674408);
  EXPECT_EQ(thirds[kG], thirds[kU]);
  EXPECT_EQ(thirds[kOther], thirds[kU]);
  EXPECT_EQ(thirds[kI], 0);

  const auto fractional =
      Probabilities({"2.5", "-4", "", "", "", "", "", "9.5"});
  EXPECT_EQ(fractional[kU], 2.5f / 8.0f);
  EXPECT_EQ(fractional[kI], -0.5f);
}

TEST(FormProbabilities, AddsTheCountsInFieldOrderInFloat) {
  // 2^24 + 1 rounds back to 2^24: the ones are lost one by one. Adding the
  // two ones first would keep them.
  const auto p = Probabilities({"16777216", "", "", "", "", "", "", "1"});
  EXPECT_EQ(p[kU], 1.0f);
  EXPECT_EQ(double{p[kOther]}, 5.960464477539063e-08);

  const auto q = Probabilities({"16777216", "1", "", "", "", "", "", "1"});
  EXPECT_EQ(q[kU], 1.0f);
  EXPECT_EQ(q[kI], 0x1p-24f);
}

TEST(FormProbabilities, RefusesTotalsThatGiveNoShares) {
  struct Row {
    CountTexts texts;
    const char* message;
  } rows[] = {
      {{"", "", " ", "", "", "", "", ""},
       "The counts add up to 0, so no shares can be formed. Enter at least one "
       "count, and counts that do not cancel out."},
      {{"1", "-1", "", "", "", "", "", ""},
       "The counts add up to 0, so no shares can be formed. Enter at least one "
       "count, and counts that do not cancel out."},
      {{"3e38", "", "", "", "", "", "", "3e38"},
       "The counts add up to more than the largest number this program can "
       "hold (about 3.4e38). Enter smaller counts, for example in thousands."},
      {{"3e38", "-3e38", "", "", "", "", "", "0.001"},
       "The counts add up to 0.001, too little beside the counts themselves "
       "for their shares to be held. Check the signs of the counts."},
  };
  for (const auto& row : rows) {
    try {
      Probabilities(row.texts);
      ADD_FAILURE() << row.message;
    } catch (const RunFailure& failure) {
      EXPECT_STREQ(failure.what(), row.message);
    }
  }
}

TEST(RunCalculation, ReportsEachResultOnceInOrder) {
  RecordingSink sink;
  const RunResults r =
      RunCalculation({"50", "60", "70", "10", "20", "30", "40", "80"}, sink);
  EXPECT_EQ(sink.calls, "TCIR");
  EXPECT_EQ(sink.convergence.size(), 3u);

  EXPECT_EQ(r.T, -67.85);
  EXPECT_EQ(r.I, 68.21);
  EXPECT_EQ(r.R, 0.35999999999999943);
  EXPECT_EQ(r.convergence, 9.716605620310736e-07);
  EXPECT_EQ(sink.T, r.T);
  EXPECT_EQ(sink.I, r.I);
  EXPECT_EQ(sink.R, r.R);
  EXPECT_EQ(sink.convergence.back(), r.convergence);
}

TEST(RunCalculation, ReproducesPublishedTables) {
  struct Row {
    const char* name;
    CountTexts texts;
    double T, I, R;
  } rows[] = {
      {"equal counts", {"1", "1", "1", "1", "1", "1", "1", "1"}, 0, 0, 0},
      {"one empty cell",
       {"100", "80", "60", "30", "20", "10", "5", "0"},
       -248.98,
       92.31,
       -156.67},
      {"only UIG", {"", "", "", "", "", "", "7", ""}, 0, 0, 0},
      {"UIG and other", {"", "", "", "", "", "", "1", "1"}, 1000, 0, 1000},
  };
  for (const auto& row : rows) {
    RecordingSink sink;
    const RunResults r = RunCalculation(row.texts, sink);
    EXPECT_EQ(r.T, row.T) << row.name;
    EXPECT_EQ(r.I, row.I) << row.name;
    EXPECT_EQ(r.R, row.R) << row.name;
    EXPECT_EQ(sink.calls, "TCIR") << row.name;
  }
}

TEST(RunCalculation, KeepsNothingBetweenRuns) {
  const CountTexts texts{"100", "80", "60", "30", "20", "10", "5", ""};
  RecordingSink first, second;
  const RunResults a = RunCalculation(texts, first);
  RunCalculation({"1", "", "", "", "", "", "", ""}, second);
  const RunResults b = RunCalculation(texts, second);
  EXPECT_EQ(a.T, b.T);
  EXPECT_EQ(a.I, b.I);
  EXPECT_EQ(a.R, b.R);
  EXPECT_EQ(a.convergence, b.convergence);
}

TEST(RunCalculation, RefusesBeforeTheFirstReport) {
  for (const CountTexts& texts : {
           CountTexts{"1", "2", "3", "4", "5", "6", "7", "8x"},
           CountTexts{"", "", " ", "", "", "", "", ""},
           CountTexts{"3e38", "3e38", "", "", "", "", "", ""},
       }) {
    RecordingSink sink;
    EXPECT_THROW(RunCalculation(texts, sink), RunFailure);
    EXPECT_EQ(sink.calls, "");
  }
}

TEST(RunCalculation, EndsAFittingThatNeverSettles) {
  RecordingSink sink;
  try {
    RunCalculation({"-1", "-1", "", "", "", "1", "", ""}, sink);
    ADD_FAILURE() << "the fitting settled";
  } catch (const RunFailure& failure) {
    EXPECT_THAT(failure.what(),
                HasSubstr("did not settle after 10,000,000 iterations"));
    EXPECT_THAT(failure.what(), HasSubstr("Negative counts"));
  }
  EXPECT_EQ(sink.calls, "TC");
  EXPECT_EQ(sink.convergence.size(), 10'000'000u);
  EXPECT_GT(sink.convergence.back(), 1e-6);
}

// Stops a run after a number of convergence reports, so that random tables
// that fit slowly or never settle do not take seconds each.
struct ImpatientSink : RecordingSink {
  struct Enough {};
  void ReportConvergence(double value) override {
    if (++reports > 2000) throw Enough{};
    RecordingSink::ReportConvergence(value);
  }
  int reports = 0;
};

TEST(RunCalculation, AnyTextGivesResultsOrARefusal) {
  std::mt19937 random(20261212);
  auto pick = [&](int n) {
    return std::uniform_int_distribution<>(0, n - 1)(random);
  };
  // Mostly numbers as a researcher types them, some negative, fractional or
  // huge; now and then a blank field or a slip of the keyboard.
  auto text = [&] {
    static const char* const kSigns[] = {"", "", "", "-", "+", " "};
    static const char* const kExponents[] = {"",    "",    "",    "",    "e3",
                                             "e-7", "e38", "e39", "E-45"};
    static const std::string kSlips = "0123456789.-+eE ,x";
    switch (pick(10)) {
      case 0:
        return std::string(pick(3), ' ');
      case 1: {
        std::string t;
        for (int i = pick(6) + 1; i > 0; --i)
          t += kSlips[pick(static_cast<int>(kSlips.size()))];
        return t;
      }
      default: {
        std::string t =
            kSigns[pick(6)] + std::to_string(pick(pick(2) ? 100 : 100000));
        if (pick(4) == 0) t += "." + std::to_string(pick(100));
        return t + kExponents[pick(9)];
      }
    }
  };
  int completed = 0, refused = 0;
  for (int run = 0; run < 5000; ++run) {
    const CountTexts texts{text(), text(), text(), text(),
                           text(), text(), text(), text()};
    ImpatientSink sink;
    try {
      const RunResults r = RunCalculation(texts, sink);
      EXPECT_EQ(sink.calls, "TCIR");
      EXPECT_EQ(r.R, r.T + r.I);
      ++completed;
    } catch (const RunFailure& failure) {
      EXPECT_NE(std::string(failure.what()), "");
      EXPECT_TRUE(sink.calls == "" || sink.calls == "TC");
      ++refused;
    } catch (const ImpatientSink::Enough&) {
    }
  }
  // Both outcomes must be common, or the texts test little.
  EXPECT_GT(completed, 100);
  EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace quindle
