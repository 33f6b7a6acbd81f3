// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// A count of works watched by a package: stopped part way, its line of
// progress, and the same table as an unwatched count.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "papers/openalex.h"
#include "papers/openalex_table.h"
#include "run/progress.h"

namespace quindle::tables {
namespace {

const std::string kData = QUINDLE_TEST_DATA "/openalex/";

// A file of works that never ends: a pipe, named by its path, into which a
// thread writes the same works until the test is over. A count of it ends
// only by being stopped.
class EndlessWorks {
 public:
  EndlessWorks() {
    if (pipe(ends_) != 0) throw std::runtime_error("no pipe");
    fcntl(ends_[1], F_SETFL, O_NONBLOCK);
    writer_ = std::thread([this] {
      const std::string work =
          "{\"id\":\"W1\",\"publication_year\":2020,\"authorships\":[{"
          "\"institutions\":[{\"type\":\"education\"}]}]}\n";
      std::string block;
      while (block.size() < (1 << 16)) block += work;
      std::size_t at = 0;
      while (!done_) {
        const ssize_t n = write(ends_[1], block.data() + at, block.size() - at);
        if (n > 0) {
          at = (at + static_cast<std::size_t>(n)) % block.size();
        } else if (errno == EAGAIN) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
          return;
        }
      }
    });
  }
  ~EndlessWorks() {
    done_ = true;
    writer_.join();
    close(ends_[0]);
    close(ends_[1]);
  }
  std::string path() const {
    return "/proc/self/fd/" + std::to_string(ends_[0]);
  }

 private:
  int ends_[2] = {-1, -1};
  std::atomic<bool> done_{false};
  std::thread writer_;
};

TEST(WorksWatched, StopsWhenTheWatchSaysSoAndSaysItStopped) {
  EndlessWorks works;
  WorkRules rules;
  rules.jobs = 2;
  int asked = 0;
  try {
    CountWorkTable({works.path(), kData + "works.jsonl"}, rules, "x",
                   {false, [&](const std::string& text) {
                      EXPECT_EQ(text, "");  // no line without progress
                      return ++asked < 3;
                    }});
    ADD_FAILURE() << "not stopped";
  } catch (const WorksStopped& stopped) {
    EXPECT_EQ(std::string(stopped.what()).substr(0, 36),
              "the count of works was stopped after");
  }
  EXPECT_EQ(asked, 3);  // never asked again after the stop
}

TEST(WorksWatched, AnExceptionOfTheWatchGoesOnOnceTheReadingStopped) {
  EndlessWorks works;
  WorkRules rules;
  rules.institutions = {works.path()};  // stopped while they are read
  EXPECT_THROW(CountWorkTable({kData + "works.jsonl"}, rules, "x",
                              {false,
                               [](const std::string&) -> bool {
                                 throw std::logic_error("from the watch");
                               }}),
               std::logic_error);
}

TEST(WorksWatched, DrawsTheToolsLineAndTakesItAway) {
  EndlessWorks works;
  std::vector<std::string> texts;
  EXPECT_THROW(CountWorkTable({works.path()}, WorkRules{}, "x",
                              {true,
                               [&](const std::string& text) {
                                 if (!text.empty()) texts.push_back(text);
                                 return texts.empty();
                               }}),
               WorksStopped);
  // Not in the first second; the size of a pipe is not known.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].substr(0, 1), "\r");
  EXPECT_NE(texts[0].find(" MB read, "), std::string::npos);
  EXPECT_NE(texts[0].find(" works, "), std::string::npos);
  EXPECT_EQ(texts[1], "\r" + std::string(texts[0].size() - 1, ' ') + "\r");
}

TEST(WorksWatched, CountsWhatAnUnwatchedCountCounts) {
  WorkRules rules;
  rules.institutions = {kData + "institutions.json"};
  rules.jobs = 2;
  const std::vector<std::string> files = {kData + "works.jsonl",
                                          kData + "works-part1.jsonl",
                                          kData + "works-part2.jsonl"};
  const WorkTable plain = CountWorkTable(files, rules, "x");
  const WorkTable watched = CountWorkTable(
      files, rules, "x", {true, [](const std::string&) { return true; }});
  EXPECT_EQ(watched.summaryText, plain.summaryText);
  ASSERT_EQ(watched.rows.size(), plain.rows.size());
  for (std::size_t r = 0; r < plain.rows.size(); ++r) {
    EXPECT_EQ(watched.rows[r].fields, plain.rows[r].fields);
  }

  rules.by = {"publication_year"};
  EXPECT_THROW(CountWorkTable({kData + "no-such-file.jsonl"}, rules, "x",
                              {true, [](const std::string&) { return true; }}),
               FileError);
}

TEST(WorksWatched, TheLinesWords) {
  EXPECT_EQ(ReadingText(2500000, 0, 12, "works", 2),
            "2.5 MB read, 12 works, 1.2 MB/s");
  EXPECT_EQ(ReadingText(2500000, 10000000, 12, "works", 2),
            "2.5 of 10.0 MB read, 12 works, 1.2 MB/s, 0:00:06 left");
}

}  // namespace
}  // namespace quindle::tables
