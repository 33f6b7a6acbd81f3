// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "run/run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "form/form.h"
#include "run/progress.h"
#include "run/rows.h"
#include "run/team.h"

namespace quindle {
namespace {

using Change = FigureText::Change;

// Each figure as "T=text" (shown), "T=" (emptied) or nothing (kept), in the
// order they are written.
std::string Shown(const RunOutcome& r) {
  static constexpr const char* kNames[] = {"T", "convergence", "I", "R"};
  std::string shown;
  for (int f = 0; f < kFigureCount; ++f) {
    if (r.figures[f].change == Change::kKeep) continue;
    shown += std::string(kNames[f]) + "=" + r.figures[f].text + " ";
  }
  return shown;
}

TEST(RunTable, ACompletedRunShowsTheFourFigures) {
  const RunOutcome r =
      RunTable({"50", "60", "70", "10", "20", "30", "40", "80"});
  EXPECT_EQ(Shown(r),
            "T=-67.85 convergence=9.71660562031074e-07 I=68.21 "
            "R=0.359999999999999 ");
  EXPECT_EQ(r[Figure::kR].value, 0.35999999999999943);
  EXPECT_EQ(r.iterations, 3);
  EXPECT_EQ(r.sentence, "");
  EXPECT_FALSE(r.refused);
}

TEST(RunTable, FilesAndPackagesShowRWithTheTwoDecimalsItHas) {
  // T + I of two-decimal figures, not exact in binary: the window shows the
  // sum's digits, files and packages its two decimals and their double.
  struct Case {
    CountTexts counts;
    const char* sum;
    const char* shown;
    double value;
  };
  const Case cases[] = {
      {{"50", "60", "70", "10", "20", "30", "40", "80"},
       "0.359999999999999",
       "0.36",
       0.36},
      {{"7", "4", "4", "7", "11", "11", "5", "7"},
       "0.689999999999998",
       "0.69",
       0.69},
      {{"4", "9", "8", "9", "8", "10", "6", "12"},
       "-0.170000000000002",
       "-0.17",
       -0.17},
  };
  for (const Case& c : cases) {
    const RunOutcome window = RunTable(c.counts);
    const RunOutcome file =
        RunTable(c.counts, kCellNames, '.', RShown::kTwoDecimals);
    EXPECT_EQ(window[Figure::kR].text, c.sum);
    EXPECT_EQ(file[Figure::kR].text, c.shown);
    EXPECT_EQ(file[Figure::kR].value, c.value);
    EXPECT_EQ(file[Figure::kT].text, window[Figure::kT].text);
    EXPECT_EQ(file[Figure::kI].text, window[Figure::kI].text);
  }
}

TEST(RunTable, ARefusalKeepsEveryFigureAndNamesTheCountByTheCallersName) {
  const RunOutcome text = RunTable(
      {"50", "60", "70", "10", "20", "1,5", "40", "80"}, form::kCellCaptions);
  EXPECT_EQ(Shown(text), "");
  EXPECT_EQ(text.refused, kIG);
  EXPECT_EQ(text.sentence,
            "# of industry-government relations (IG): \"1,5\" is not a "
            "number. Use '.' as the decimal point.");

  CellNames names = kCellNames;
  names[kIG] = "IG on line 7";
  EXPECT_EQ(RunTable({"", "", "", "", "", "x", "", ""}, names).sentence,
            "IG on line 7: \"x\" is not a number.");

  const RunOutcome total = RunTable({"", "", " ", "", "", "", "", ""});
  EXPECT_EQ(Shown(total), "");
  EXPECT_FALSE(total.refused);
  EXPECT_FALSE(total.sentence.empty());
}

// The window asks for entries in its fields; a file or a frame gets the same
// refusals said as what to write, a file's where the table is, and a table
// of blank counts is said to be one. The window's own sentences are pinned
// in calculation_test.cpp.
TEST(RunTable, ARefusalIsSaidInTheCallersWords) {
  const CountWords file = {
      .where = "line 12", .blank = "empty", .enter = "Write", .type = "Write"};
  const CountWords frame = {
      .blank = "missing", .enter = "Write", .type = "Write"};
  const std::string zero =
      "he counts add up to 0, so no shares can be formed: at least one count "
      "must be other than 0, and the counts must not cancel out.";
  struct Case {
    CountTexts texts;
    CountWords words;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {{"", " ", "", "", "\t", "", "", ""},
       file,
       "line 12: every count is empty."},
      // A frame's sentence sits in its row: no place to name.
      {{"", "", "", "", "", "", "", ""}, frame, "Every count is missing."},
      {{"0", "", "", "", "", "", "", ""}, file, "line 12: t" + zero},
      {{"1", "-1", "", "", "", "", "", ""}, frame, "T" + zero},
      // The window asks for a count.
      {{"", "", "", "", "", "", "", ""},
       kWindowWords,
       "The counts add up to 0, so no shares can be formed. Enter at least "
       "one count, and counts that do not cancel out."},
      {{"3e38", "3e38", "", "", "", "", "", ""},
       file,
       "line 12: the counts add up to more than the largest number this "
       "program can hold (about 3.4e38): write smaller counts, for example in "
       "thousands."},
      // Sentences that ask nothing of the window keep their words after the
      // place, begun in small letters.
      {{"-1", "-1", "", "", "", "1", "", ""},
       file,
       "line 12: the fitting repeats the same values every 1 iteration from "
       "iteration 4 on, so its convergence value can never fall to one "
       "millionth; the last one was 0.5. Negative counts can do this."},
      // A count's refusal names the count, not the place.
      {{"5%", "", "", "", "", "", "", ""},
       file,
       "U: \"5%\" is not a number. Write the count itself, not a percentage: "
       "the program forms the shares."},
      {{"\u0661", "", "", "", "", "", "", ""},
       frame,
       "U: \"\u0661\" is not a number. Write the digits as 0 to 9."},
      {{"1 2", "", "", "", "", "", "", ""},
       file,
       "U: \"1 2\" is not a number. Write one count per field."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    const RunOutcome r =
        RunTable(c.texts, kCellNames, '.', RShown::kSum, c.words);
    EXPECT_EQ(r.sentence, c.sentence);
    EXPECT_NE(r[Figure::kI].change, Change::kShow);
  }
}

// The I and R of an earlier run must not stand beside the new T.
TEST(RunTable, AFittingThatCannotSettleShowsTAndConvergenceAndEmptiesIAndR) {
  const RunOutcome r = RunTable({"-1", "-1", "", "", "", "1", "", ""});
  EXPECT_EQ(r[Figure::kT].change, Change::kShow);
  EXPECT_EQ(r[Figure::kConvergence].change, Change::kShow);
  EXPECT_GT(r[Figure::kConvergence].value, 1e-6);
  EXPECT_EQ(r[Figure::kI].change, Change::kEmpty);
  EXPECT_EQ(r[Figure::kR].change, Change::kEmpty);
  EXPECT_GT(r.iterations, 0);
  EXPECT_FALSE(r.refused);
  EXPECT_NE(r.sentence.find("repeats the same values"), std::string::npos);
}

}  // namespace
}  // namespace quindle

namespace quindle {
namespace {

// A number given as a count reads as the float nearest to it, exactly as if
// its text had been typed; what no count can hold is refused by the reading.
TEST(CountTextOf, ReadsAsTheNearestFloatOrIsRefused) {
  struct Row {
    double number;
    const char* text;
  } rows[] = {
      {12, "12"},
      {16777215, "16777215"},
      {16777217, "16777216"},  // between two floats: the even one
      {0.1, "0.1"},
      {-0.0, "-0"},
      {1e-40, "1e-40"},  // a float below the normal range still holds it
      {3.4028235677973366e38, "3.4028235677973366e+38"},
      {1e-50, "1e-50"},
      {1e39, "1e+39"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(CountTextOf(row.number), row.text) << row.number;
  }
  for (const double unusable :
       {1e39, -1e39, 1e-50, std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_THROW(ReadCount(CountTextOf(unusable), kU, "U"), RunFailure)
        << unusable;
  }
  EXPECT_EQ(ReadCount(CountTextOf(0.1), kU, "U"), 0.1f);
}

}  // namespace
}  // namespace quindle

TEST(ComputeRows, EveryRowOnceOnAnyNumberOfThreads) {
  for (const unsigned threads : {0u, 1u, 2u, 7u}) {
    for (const std::size_t rows :
         {std::size_t{0}, std::size_t{1}, std::size_t{31}, std::size_t{1000}}) {
      std::vector<std::atomic<int>> seen(rows);
      EXPECT_TRUE(quindle::ComputeRows({rows, threads, {}},
                                       [&](std::size_t row) { ++seen[row]; }));
      for (std::size_t row = 0; row < rows; ++row) {
        ASSERT_EQ(seen[row], 1) << "row " << row << ", threads " << threads;
      }
    }
  }
}

TEST(ComputeRows, TheFirstExceptionComesBackAndStopsTheRest) {
  for (const unsigned threads : {1u, 2u}) {
    std::atomic<std::size_t> computed{0};
    EXPECT_THROW(quindle::ComputeRows({100000, threads, {}},
                                      [&](std::size_t row) {
                                        ++computed;
                                        if (row == 40) {
                                          throw std::runtime_error("row 40");
                                        }
                                      }),
                 std::runtime_error);
    EXPECT_LT(computed, 100000u);
  }
}

TEST(ComputeRows, AnInterruptionStopsSoonAndSaysSo) {
  for (const unsigned threads : {1u, 2u}) {
    std::atomic<std::size_t> computed{0};
    const bool done = quindle::ComputeRows(
        {10000000, threads, [&] { return computed > 1000; }}, [&](std::size_t) {
          ++computed;
          std::this_thread::sleep_for(std::chrono::microseconds(10));
        });
    EXPECT_FALSE(done);
    EXPECT_LT(computed, 10000000u);
  }
}

// The pieces of a row, on teams of any size and on a thread of none: each
// piece once; the first failure comes back, the pieces not yet begun
// passed over.
TEST(TeamPieces, EachPieceOnceAndTheFirstFailureComesBack) {
  for (const unsigned threads : {0u, 1u, 2u, 3u}) {
    std::optional<quindle::Team> team;
    std::optional<quindle::Team::Member> member;
    if (threads > 0) {
      team.emplace(threads);
      member.emplace(*team);
    }
    std::vector<std::atomic<int>> seen(500);
    quindle::Team::Pieces pieces(seen.size(),
                                 [&](std::size_t p) { ++seen[p]; });
    pieces.Finish();
    for (std::size_t p = 0; p < seen.size(); ++p) {
      ASSERT_EQ(seen[p], 1) << "piece " << p << ", threads " << threads;
    }
    std::atomic<std::size_t> begun{0};
    quindle::Team::Pieces failing(100000, [&](std::size_t p) {
      ++begun;
      if (p == 10) throw std::runtime_error("piece 10");
    });
    EXPECT_THROW(failing.Finish(), std::runtime_error) << threads;
    EXPECT_LT(begun, 100000u) << threads;
  }
}

// A row of one long computation is shared with the team's other thread:
// the first piece waits until a piece has run on another thread, which
// only a helper can give while the one row holds the only worker.
TEST(TeamPieces, OneLongRowUsesEveryThread) {
  std::mutex mutex;
  std::condition_variable seenAnother;
  std::set<std::thread::id> threads;
  const bool done = quindle::ComputeRows({1, 2, {}}, [&](std::size_t) {
    quindle::Team::Pieces pieces(64, [&](std::size_t p) {
      std::unique_lock lock(mutex);
      threads.insert(std::this_thread::get_id());
      seenAnother.notify_all();
      if (p == 0) {
        seenAnother.wait_for(lock, std::chrono::seconds(60),
                             [&] { return threads.size() > 1; });
      }
    });
    pieces.Finish();
  });
  EXPECT_TRUE(done);
  EXPECT_EQ(threads.size(), 2u);
}

// A stop asked for while one row computes ends the row at its next look,
// not after it: this row would never end by itself.
TEST(ComputeRows, AnInterruptionStopsWithinALongRow) {
  for (const unsigned threads : {1u, 2u}) {
    std::atomic<bool> started{false};
    const bool done = quindle::ComputeRows(
        {3, threads, [&] { return started.load(); }}, [&](std::size_t) {
          started = true;
          for (;;) {
            quindle::StopIfAsked();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        });
    EXPECT_FALSE(done) << threads;
  }
}

TEST(MissingCount, NoFigureAndASentenceNamingEveryMissingCount) {
  quindle::MissingCounts missing{};
  missing[quindle::kOther] = missing[quindle::kUI] = true;
  const quindle::RunOutcome outcome =
      quindle::MissingCountOutcome(missing, quindle::kCellNames);
  EXPECT_EQ(outcome.sentence, "UI and other are missing.");
  EXPECT_EQ(outcome.refused, quindle::kUI);
  for (const quindle::FigureText& figure : outcome.figures) {
    EXPECT_EQ(figure.change, quindle::FigureText::Change::kEmpty);
  }
  EXPECT_EQ(quindle::MissingRowsSentence(1, "missing=\"zero\""),
            "1 row has a missing count and no figures (its error names the "
            "count); missing=\"zero\" reads a missing count as 0.");
}

// Rows whose missing counts were read as 0: how many, the first few as the
// caller labels them, and the count columns.
TEST(Rows, ZeroCountsSentenceNamesRowsAndColumns) {
  struct Case {
    std::size_t rows;
    std::vector<std::string> named, columns;
    std::string sentence;
  };
  const std::string tail = "; na leaves such a row without figures.";
  const Case cases[] = {
      {1, {"3"}, {"UI"}, "1 row has a missing count, read as 0: row 3 (UI)"},
      {2,
       {"'a'", "'b'"},
       {"UI", "G"},
       "2 rows have a missing count, read as 0: rows 'a' and 'b' (UI and G)"},
      {12,
       {"1", "2", "3", "4", "5"},
       {"U", "I", "other"},
       "12 rows have a missing count, read as 0: rows 1, 2, 3, 4, 5 and 7 "
       "more (U, I and other)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quindle::ZeroCountsSentence(c.rows, c.named, c.columns, "na"),
              c.sentence + tail);
  }
}

TEST(Progress, TheTimeLeftIsTheWorkLeftAtThePaceOfTheWorkDone) {
  // A file read long before its rows are computed (slow rows, as under
  // --bootstrap) is not nearly done: the rows computed say how far it is.
  struct Case {
    quindle::tables::ComputingWork work;
    std::int64_t totalBytes;
    double seconds;
    const char* line;
  };
  const Case cases[] = {
      // 40 rows, all read, 4 computed in 1 s: 36 left at 4 a second.
      {{4, 40, 1000}, 1000, 1, "4 rows, 4 rows a second, 0:09 left"},
      // Half the file read holds 20 rows, so 40 in all; 10 done in 2 s.
      {{10, 20, 500}, 1000, 2, "10 rows, 5 rows a second, 0:06 left"},
      // Every row computed.
      {{40, 40, 1000}, 1000, 5, "40 rows, 8 rows a second, 0:00 left"},
      // Nothing computed yet, or an input of unknown size: no guess.
      {{0, 40, 1000}, 1000, 3, "0 rows, 0 rows a second"},
      {{64, 100, 5000}, 0, 2, "64 rows, 32 rows a second"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quindle::tables::ComputingText(c.work, c.totalBytes, c.seconds),
              c.line);
  }
}
