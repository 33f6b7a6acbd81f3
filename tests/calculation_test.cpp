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

using ::testing::MatchesRegex;

// The eight texts fill U, I, G, UI, UG, IG, UIG and other in that order, so each distinct value
// shows which field reached which cell.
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

  // A field of spaces only reads as 0 in its own cell and shifts none of the fields after it.
  const RelationCounts blankIG =
      ReadCounts({"1", "2", "3", "4", "5", "  ", "7", "8"});
  EXPECT_EQ(blankIG.IG, 0);
  EXPECT_EQ(blankIG.UIG, 7);
  EXPECT_EQ(blankIG.UG, 5);
}

// Each row spoils one field, and the refusal must name that field both in its message and through
// cell(). A decimal comma or two counts in one field add a hint, and "1e39" lies past the largest
// count, about 3.4e38.
TEST(ReadCounts, NamesTheFieldThatDoesNotRead) {
  struct Row {
    CountTexts texts;
    Cell cell;
    const char* message;
  } rows[] = {
      {{"x", "", "", "", "", "", "", ""}, kU, "U: \"x\" is not a number."},
      {{"", "", "1,5", "", "", "", "", ""},
       kG,
       "G: \"1,5\" is not a number."
       " Use '.' as the decimal point."},
      {{"", "", "", "", "", "", "1 2", "x"},
       kUIG,
       "UIG: \"1 2\" is not a number."
       " Enter one count per field."},
      {{"", "", "", "", "", "", "", "1e39"},
       kOther,
       "other: \"1e39\" is beyond the range of numbers a count can hold."},
  };
  for (const auto& row : rows) {
    try {
      ReadCounts(row.texts);
      // Reached only when no RunFailure was thrown; the expected message labels the failure.
      ADD_FAILURE() << row.message;
    } catch (const RunFailure& failure) {
      EXPECT_STREQ(failure.what(), row.message);
      EXPECT_EQ(failure.cell(), row.cell) << row.message;
    }
  }
}

// Parses and then forms shares, so a test sees a RunFailure from either step.
CellProbabilities Probabilities(const CountTexts& texts) {
  return FormProbabilities(ReadCounts(texts));
}

// Each share is count / total in float. Eight ones give exactly 1/8. The second table adds up to
// 100, so U is 5/100 = 0.05f, which widens to 0.05000000074505806.
TEST(FormProbabilities, DividesEachCountByTheFloatTotal) {
  for (const float p :
       Probabilities({"1", "1", "1", "1", "1", "1", "1", "1"})) {
    EXPECT_EQ(p, 0.125f);
  }

  const auto p = Probabilities({"5", "7", "3", "20", "4", "6", "2", "53"});
  EXPECT_EQ(double{p[kU]}, 0.05000000074505806);
  EXPECT_EQ(double{p[kOther]}, 0.5299999713897705);

  // Blank fields count as 0, so three ones share a total of 3 and each gets 1/3 in float.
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
  // The total stays at 2^24, so U is exactly 1 and other is 2^-24, about 5.96e-8.
  EXPECT_EQ(p[kU], 1.0f);
  EXPECT_EQ(double{p[kOther]}, 5.960464477539063e-08);

  const auto q = Probabilities({"16777216", "1", "", "", "", "", "", "1"});
  EXPECT_EQ(q[kU], 1.0f);
  EXPECT_EQ(q[kI], 0x1p-24f);
}

// A failure about the total names no field, so cell() stays empty. The rows are nothing entered,
// counts that cancel, two counts whose float sum overflows, and 0.001 left over beside 3e38 -
// 3e38.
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
      EXPECT_FALSE(failure.cell().has_value()) << row.message;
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

// Equal counts, or UIG alone, give 0 for every figure. One count each in UIG and other gives T = R
// = 1000 and I = 0.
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

// The run with a single count shares a sink with the repeat, so any state carried over from it
// would show as a change in T, I, R or convergence.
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

// A field that does not read, a zero total and an overflowing total are each refused before T is
// reported, so the sink records no call.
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

TEST(RunCalculation, EndsAFittingThatRepeatsItself) {
  // Negative counts can make the fitted values cycle: from some iteration on
  // they repeat bit for bit, and the convergence value never falls to one
  // millionth. Such a fitting ends at the first repetition, not after
  // seconds, with T and every convergence value so far reported.
  struct Row {
    const char* name;
    CountTexts texts;
    const char* message;
  } rows[] = {
      {"simplest",
       {"-1", "-1", "", "", "", "1", "", ""},
       "The fitting repeats the same values every 1 iteration from iteration "
       "4 on, so its convergence value can never fall to one millionth; the "
       "last one was 0.5. Negative counts can do this."},
      {"subnormal fitted values",
       {"12", "1", "13", "2", "11", "4", "-1", ""},
       ""},
  };
  for (const auto& row : rows) {
    RecordingSink sink;
    try {
      RunCalculation(row.texts, sink);
      ADD_FAILURE() << row.name << ": the fitting settled";
    } catch (const RunFailure& failure) {
      // An empty message, as in the second row, skips the exact comparison and leaves only the
      // pattern check.
      if (*row.message) {
        EXPECT_STREQ(failure.what(), row.message) << row.name;
      }
      EXPECT_THAT(
          failure.what(),
          MatchesRegex("The fitting repeats the same values every [0-9]+ "
                       "iterations? from iteration [0-9]+ on, .*"));
      EXPECT_FALSE(failure.cell().has_value());
    }
    EXPECT_EQ(sink.calls, "TC") << row.name;
    // Fewer than 100,000 convergence values shows the run stopped at the repetition, while its
    // last value is still above one millionth.
    EXPECT_LT(sink.convergence.size(), 100'000u) << row.name;
    EXPECT_GT(sink.convergence.back(), 1e-6) << row.name;
  }
}

TEST(RunCalculation, SaysWhereALateCycleStartsAndWhenAFittingGivesUp) {
  // Tables whose fitting runs for millions of iterations, most of them with
  // subnormal fitted values. The iteration named, the number of convergence
  // values reported and the last of them are those of replaying every
  // iteration from the first.
  struct CountingSink final : ResultSink {
    std::string calls;
    // Counts convergence reports without keeping their values, since these runs report millions of
    // them.
    long reports = 0;
    void ReportTransmission(double) override { calls += 'T'; }
    void ReportConvergence(double) override {
      // reports++ yields the count before the increment, so only the first report adds C.
      if (reports++ == 0) calls += 'C';
    }
    void ReportDivergence(double) override { calls += 'I'; }
    void ReportR(double) override { calls += 'R'; }
  };
  struct Row {
    CountTexts texts;
    long reports;
    const char* message;
  } rows[] = {
      {{"6", "555556", "", "", "14", "-51", "-5", ""},
       8'388'609,
       "The fitting repeats the same values every 1 iteration from iteration "
       "7778545 on, so its convergence value can never fall to one "
       "millionth; the last one was 0.000100806448244839. Negative counts "
       "can do this."},
      {{"", "-555556", "-41", "-3", "-1", "555", "49", "-40"},
       1'048'578,
       "The fitting repeats the same values every 2 iterations from "
       "iteration 731514 on, so its convergence value can never fall to one "
       "millionth; the last one was 0.000999933341128689. Negative counts "
       "can do this."},
      {{"6", "55", "1", "-11", "", "", "", ""},
       10'000'000,
       "The fitting did not settle after 10,000,000 iterations; the last "
       "convergence value was 0.215686278480832. Negative counts can keep "
       "it from settling."},
  };
  for (const auto& row : rows) {
    CountingSink sink;
    try {
      RunCalculation(row.texts, sink);
      ADD_FAILURE() << row.message;
    } catch (const RunFailure& failure) {
      EXPECT_STREQ(failure.what(), row.message);
    }
    EXPECT_EQ(sink.calls, "TC") << row.message;
    EXPECT_EQ(sink.reports, row.reports) << row.message;
  }
}

// Stops a run after a number of convergence reports, so that random tables
// that fit slowly or never settle do not take seconds each.
struct ImpatientSink : RecordingSink {
  // Thrown out of a run to cut it short. It is no RunFailure, so tests catch it separately.
  struct Enough {};
  void ReportConvergence(double value) override {
    // The 2001st report throws before it is recorded, so a run keeps at most 2000 convergence
    // values.
    if (++reports > 2000) throw Enough{};
    RecordingSink::ReportConvergence(value);
  }
  int reports = 0;
};

TEST(RunCalculation, AnyTextGivesResultsOrARefusal) {
  // A fixed seed makes the 5000 tables the same on every run of the test.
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
    // One text in ten is zero to two spaces, so it can be empty. One in ten is one to six
    // characters from kSlips. The rest are numbers with an optional sign, fraction and exponent.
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
        // The inner pick(2) chooses between integers below 100 and below 100000.
        std::string t =
            kSigns[pick(6)] + std::to_string(pick(pick(2) ? 100 : 100000));
        // A quarter of the numbers get a fractional part of one or two digits.
        if (pick(4) == 0) t += "." + std::to_string(pick(100));
        // The exponents reach past the largest float with e39 and toward the smallest floats with
        // E-45.
        return t + kExponents[pick(9)];
      }
    }
  };
  // Counts runs that finished and runs that were refused. Runs cut short by ImpatientSink count as
  // neither.
  int completed = 0, refused = 0;
  for (int run = 0; run < 5000; ++run) {
    const CountTexts texts{text(), text(), text(), text(),
                           text(), text(), text(), text()};
    ImpatientSink sink;
    try {
      const RunResults r = RunCalculation(texts, sink);
      EXPECT_EQ(sink.calls, "TCIR");
      // Every completed run reports all four figures, and R is exactly the double sum of T and I.
      EXPECT_EQ(r.R, r.T + r.I);
      ++completed;
    } catch (const RunFailure& failure) {
      EXPECT_NE(std::string(failure.what()), "");
      // A refusal comes either before any report, or after T and convergence values, as with a
      // cycle or a fitting that gives up.
      EXPECT_TRUE(sink.calls == "" || sink.calls == "TC");
      ++refused;
    } catch (const ImpatientSink::Enough&) {
    }
  }
  // Both outcomes must be common, or the texts test little.
  EXPECT_GT(completed, 100);
  EXPECT_GT(refused, 100);
}

TEST(RunCalculation, NeverReportsAFigureThatIsNotFinite) {
  // Finite shares whose 32-bit margin sums overflow: the entropies would be
  // infinite and T not a number.
  RecordingSink sink;
  try {
    // The float total is 1e-38, and shares such as 2 / 1e-38 = 2e38 are finite. The run must still
    // be refused with kNotFinite before T.
    RunCalculation({"2", "-2", "", "2", "-2", "", "", "1e-38"}, sink);
    ADD_FAILURE() << "reported T = " << sink.T;
  } catch (const RunFailure& failure) {
    EXPECT_STREQ(failure.what(), kNotFinite);
  }
  EXPECT_EQ(sink.calls, "");

  // Random extreme and negative counts: a run ends with results or a
  // refusal, and every value it reported is finite.
  std::mt19937 random(8);
  // Each count is a signed digit from 1 to 9 times a power of ten from 1e-45 to 1e38, so shares
  // and their sums can overflow or vanish.
  auto count = [&random]() -> std::string {
    std::uniform_int_distribution<> sign(0, 1), exponent(-45, 38), digit(1, 9);
    return (sign(random) ? "-" : "") + std::to_string(digit(random)) + "e" +
           std::to_string(exponent(random));
  };
  for (int run = 0; run < 3000; ++run) {
    CountTexts t{count(), count(), count(), count(),
                 count(), count(), count(), count()};
    ImpatientSink extreme;
    try {
      RunCalculation(t, extreme);
    } catch (const RunFailure&) {
    } catch (const ImpatientSink::Enough&) {
    }
    EXPECT_TRUE(std::isfinite(extreme.T) && std::isfinite(extreme.I) &&
                std::isfinite(extreme.R))
        << t.U << ' ' << t.I << ' ' << t.G << ' ' << t.UI << ' ' << t.UG << ' '
        << t.IG << ' ' << t.UIG << ' ' << t.other;
    // ASSERT ends the test at the first non-finite convergence value rather than report each one.
    for (const double c : extreme.convergence) ASSERT_TRUE(std::isfinite(c));
  }
}

}  // namespace
}  // namespace quindle
