// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "run/progress.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

namespace quindle::tables {
namespace {

template <typename TimePoint>
double Seconds(TimePoint a, TimePoint b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

std::string ReadingText(std::int64_t bytes, std::int64_t totalBytes,
                        std::int64_t papers, const char* noun, double seconds) {
  char line[200];
  // Sizes are in millions of bytes: 1,500,000 bytes of 3,000,000 start the line as "1.5 of 3.0",
  // and with no known total as "1.5" alone.
  int n = std::snprintf(line, sizeof line, "%.1f", bytes / 1e6);
  if (totalBytes > 0) {
    n += std::snprintf(line + n, sizeof line - n, " of %.1f", totalBytes / 1e6);
  }
  n += std::snprintf(line + n, sizeof line - n, " MB read, %lld %s, %.1f MB/s",
                     static_cast<long long>(papers), noun,
                     seconds > 0 ? bytes / 1e6 / seconds : 0.0);
  // The time left assumes the rest of the input goes at the pace so far. For example, 10 seconds
  // for 1 MB of 4 gives 10 * 3 / 1 = 30 seconds, shown as "0:00:30". The guard keeps out a zero
  // divisor and a negative time when more was read than the total.
  if (totalBytes > 0 && bytes > 0 && bytes <= totalBytes) {
    const double left = seconds * (totalBytes - bytes) / bytes;
    std::snprintf(line + n, sizeof line - n, ", %d:%02d:%02d left",
                  static_cast<int>(left) / 3600,
                  static_cast<int>(left) / 60 % 60,
                  static_cast<int>(left) % 60);
  }
  return line;
}

std::int64_t FilesSize(const std::vector<std::string>& paths) {
  std::int64_t total = 0;
  for (const std::string& path : paths) {
    struct stat status {};
    // A single "-" or non-regular file makes the whole size unknown (0), never a partial sum, so
    // no time left is shown from a wrong total.
    if (path == "-" || stat(path.c_str(), &status) != 0 ||
        !S_ISREG(status.st_mode)) {
      return 0;
    }
    total += status.st_size;
  }
  return total;
}

bool Progress::Due(double& seconds) {
  if (!shown_) return false;
  const auto now = Clock::now();
  seconds = Seconds(start_, now);
  // Nothing is drawn in the first second, and then at most once per quarter second. last_ moves
  // only when a line is due, so skipped calls do not push the next drawing back.
  if (seconds < 1 || Seconds(last_, now) < 0.25) return false;
  last_ = now;
  return true;
}

std::string ComputingText(const ComputingWork& work, std::int64_t totalBytes,
                          double seconds) {
  const double rate = seconds > 0 ? work.computed / seconds : 0.0;
  char line[160];
  int n = std::snprintf(line, sizeof line, "%lld rows, %.0f rows a second",
                        static_cast<long long>(work.computed), rate);
  if (totalBytes > 0 && work.bytes > 0 && work.computed > 0) {
    // The rows the whole input holds are projected from the rows read so far. For example, 1000
    // rows from the first 2 MB of 8 MB give 4000 rows. With 500 computed in 10 s, that leaves 10 *
    // 3500 / 500 = 70 s, shown as "1:10".
    const double rows = static_cast<double>(work.read) *
                        static_cast<double>(totalBytes) /
                        static_cast<double>(work.bytes);
    const double left =
        std::max(0.0, seconds * (rows - work.computed) / work.computed);
    std::snprintf(line + n, sizeof line - n, ", %d:%02d left",
                  static_cast<int>(left) / 60, static_cast<int>(left) % 60);
  }
  return line;
}

void Progress::Update(const ComputingWork& work) {
  double seconds = 0;
  if (!Due(seconds)) return;
  Draw(ComputingText(work, totalBytes_, seconds));
}

void Progress::Reading(std::int64_t bytes, std::int64_t papers,
                       const char* noun) {
  double seconds = 0;
  if (!Due(seconds)) return;
  Draw(ReadingText(bytes, totalBytes_, papers, noun, seconds));
}

// Spaces over what is left of a longer line before, rather than a terminal's
// escape, so that consoles that are no terminals show it alike.
void Progress::Draw(const std::string& words) {
  std::string text(1, '\r');
  text += words;
  // Each draw starts at the line's beginning, and spaces cover the tail of a longer earlier line.
  if (drawn_ > words.size()) text.append(drawn_ - words.size(), ' ');
  write_(text);
  drawn_ = words.size();
}

void Progress::Clear() {
  if (drawn_ == 0) return;
  // The drawn_ spaces between two carriage returns blank the line and leave the cursor at its
  // start for whatever is written next.
  std::string text(drawn_ + 2, ' ');
  text.front() = text.back() = '\r';
  write_(text);
  drawn_ = 0;
}

}  // namespace quindle::tables
