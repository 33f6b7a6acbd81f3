// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "run/rows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "calc/text.h"
#include "run/team.h"

namespace quindle {
namespace {

// Small enough that the ranges of a slow stretch of rows spread over the
// threads, large enough that handing them out costs nothing measurable.
constexpr std::size_t kRowsPerRange = 32;
constexpr auto kPollInterval = std::chrono::milliseconds(100);

}  // namespace

RunOutcome MissingCountOutcome(const MissingCounts& missing,
                               const CellNames& names) {
  std::vector<std::string_view> named;
  for (const Cell cell : kWrittenOrder) {
    if (missing[cell]) named.push_back(names[cell]);
  }
  RunOutcome outcome;
  for (FigureText& figure : outcome.figures) {
    figure.change = FigureText::Change::kEmpty;
  }
  for (std::size_t n = 0; n < named.size(); ++n) {
    if (n > 0) outcome.sentence += n + 1 == named.size() ? " and " : ", ";
    outcome.sentence += named[n];
  }
  outcome.sentence += named.size() == 1 ? " is missing." : " are missing.";
  for (const Cell cell : kWrittenOrder) {
    if (missing[cell]) {
      outcome.refused = cell;
      break;
    }
  }
  return outcome;
}

std::string MissingRowsSentence(std::size_t rows,
                                std::string_view zeroArgument) {
  std::string sentence = Plural(rows, "row has a missing count and no figures",
                                "rows have a missing count and no figures");
  sentence += " (its error names the count); ";
  sentence += zeroArgument;
  sentence += " reads a missing count as 0.";
  return sentence;
}

namespace {

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t n = 0; n < items.size(); ++n) {
    if (n > 0) out += n + 1 == items.size() ? " and " : ", ";
    out += items[n];
  }
  return out;
}

}  // namespace

std::string ZeroCountsSentence(std::size_t rows,
                               const std::vector<std::string>& named,
                               const std::vector<std::string>& columns,
                               std::string_view naArgument) {
  std::string sentence = Plural(rows, "row has a missing count, read as 0",
                                "rows have a missing count, read as 0");
  sentence += rows == 1 ? ": row " : ": rows ";
  std::vector<std::string> labels = named;
  if (rows > named.size()) {
    labels.push_back(std::to_string(rows - named.size()) + " more");
  }
  sentence += Listed(labels);
  sentence += " (";
  sentence += Listed(columns);
  sentence += "); ";
  sentence += naArgument;
  sentence += " leaves such a row without figures.";
  return sentence;
}

bool ComputeRows(const RowsRun& run,
                 const std::function<void(std::size_t row)>& compute) {
  if (run.rows == 0) return true;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned threads = run.threads == 0 ? cores : run.threads;
  const auto workers =
      static_cast<unsigned>(std::min<std::size_t>(threads, run.rows));
  // A few rows to a range when there are few rows, so that each thread has
  // its own; what a row splits further goes to the team's helpers.
  const std::size_t perRange =
      std::clamp<std::size_t>(run.rows / (4 * workers), 1, kRowsPerRange);
  const std::size_t ranges = (run.rows + perRange - 1) / perRange;

  Team team(threads);
  std::atomic<std::size_t> nextRange{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable finished;
  unsigned running = workers;
  std::exception_ptr failure;
  const auto work = [&] {
    try {
      const Team::Member member(team);
      for (std::size_t range; !stop && (range = nextRange++) < ranges;) {
        const std::size_t end = std::min(run.rows, (range + 1) * perRange);
        for (std::size_t row = range * perRange; row < end && !stop; ++row) {
          compute(row);
        }
      }
    } catch (const Stopped&) {
      // The interruption below stopped it.
    } catch (...) {
      std::lock_guard lock(mutex);
      if (!failure) failure = std::current_exception();
      stop = true;
      team.Stop();
    }
    std::lock_guard lock(mutex);
    if (--running == 0) finished.notify_all();
  };

  // The calling thread computes too, unless it is to look for a stop: then
  // it looks about ten times a second, even while a single long table is
  // computed.
  const unsigned started = run.interrupted ? workers : workers - 1;
  std::vector<std::thread> pool;
  pool.reserve(started);
  for (unsigned t = 0; t < started; ++t) pool.emplace_back(work);
  bool interrupted = false;
  if (!run.interrupted) {
    work();
  } else {
    std::unique_lock lock(mutex);
    while (
        !finished.wait_for(lock, kPollInterval, [&] { return running == 0; })) {
      lock.unlock();
      if (!interrupted && run.interrupted()) {
        interrupted = true;
        stop = true;
        team.Stop();
      }
      lock.lock();
    }
  }
  for (std::thread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
  return !interrupted;
}

std::string FailedRowsSentence(std::size_t failed, std::size_t rows,
                               std::string_view errorColumn) {
  return std::to_string(failed) + " of " + Plural(rows, "table", "tables") +
         " could not be computed in full; the column " +
         std::string(errorColumn) + " says why.";
}

}  // namespace quindle
