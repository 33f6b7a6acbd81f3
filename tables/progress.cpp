// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tables/progress.h"

#include <cstdio>

namespace quindle::tables {
namespace {

template <typename TimePoint>
double Seconds(TimePoint a, TimePoint b) {
  // The time from a to b in seconds, as a double.
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

void Progress::Update(std::int64_t rows, std::int64_t bytes) {
  if (!shown_) return;
  const auto now = Clock::now();
  const double seconds = Seconds(start_, now);
  // Nothing is drawn in the first second, nor within a quarter second of the last draw. last_
  // starts at start_.
  if (seconds < 1 || Seconds(last_, now) < 0.25) return;
  last_ = now;
  const double rate = rows / seconds;
  char line[160];
  int n = std::snprintf(line, sizeof line, "\r%lld rows, %.0f rows a second",
                        static_cast<long long>(rows), rate);
  if (totalBytes_ > 0 && bytes > 0) {
    // Assumes the rate so far holds. For example, 10 s for 25 MB of 100 MB gives 10 × 75 / 25 = 30
    // s, written 0:30.
    const double left = seconds * (totalBytes_ - bytes) / bytes;
    n += std::snprintf(line + n, sizeof line - n, ", %d:%02d left",
                       static_cast<int>(left) / 60,
                       static_cast<int>(left) % 60);
  }
  // Erases what an earlier, longer line left to the right.
  std::snprintf(line + n, sizeof line - n, "\033[K");
  std::fputs(line, stderr);
  drawn_ = true;
}

void Progress::Reading(std::int64_t bytes, std::int64_t papers,
                       const char* noun) {
  if (!shown_) return;
  const auto now = Clock::now();
  const double seconds = Seconds(start_, now);
  if (seconds < 1 || Seconds(last_, now) < 0.25) return;
  last_ = now;
  char line[200];
  int n = std::snprintf(line, sizeof line, "\r%.1f", bytes / 1e6);
  if (totalBytes_ > 0) {
    n += std::snprintf(line + n, sizeof line - n, " of %.1f",
                       totalBytes_ / 1e6);
  }
  n += std::snprintf(line + n, sizeof line - n, " MB read, %lld %s, %.1f MB/s",
                     static_cast<long long>(papers), noun,
                     bytes / 1e6 / seconds);
  // The estimate is shown only while the bytes read stay within the known size, where it cannot go
  // negative. It is written as hours, minutes and seconds.
  if (totalBytes_ > 0 && bytes > 0 && bytes <= totalBytes_) {
    const double left = seconds * (totalBytes_ - bytes) / bytes;
    n += std::snprintf(line + n, sizeof line - n, ", %d:%02d:%02d left",
                       static_cast<int>(left) / 3600,
                       static_cast<int>(left) / 60 % 60,
                       static_cast<int>(left) % 60);
  }
  std::snprintf(line + n, sizeof line - n, "\033[K");
  std::fputs(line, stderr);
  drawn_ = true;
}

void Progress::Clear() {
  // Returns to the start of the line and erases it.
  if (drawn_) std::fputs("\r\033[K", stderr);
  drawn_ = false;
}

}  // namespace quindle::tables
