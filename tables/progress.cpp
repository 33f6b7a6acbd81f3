// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tables/progress.h"

#include <cstdio>

namespace quindle::tables {
namespace {

template <typename TimePoint>
double Seconds(TimePoint a, TimePoint b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

void Progress::Update(std::int64_t rows, std::int64_t bytes) {
  if (!shown_) return;
  const auto now = Clock::now();
  const double seconds = Seconds(start_, now);
  if (seconds < 1 || Seconds(last_, now) < 0.25) return;
  last_ = now;
  const double rate = rows / seconds;
  char line[160];
  int n = std::snprintf(line, sizeof line, "\r%lld rows, %.0f rows a second",
                        static_cast<long long>(rows), rate);
  if (totalBytes_ > 0 && bytes > 0) {
    const double left = seconds * (totalBytes_ - bytes) / bytes;
    n += std::snprintf(line + n, sizeof line - n, ", %d:%02d left",
                       static_cast<int>(left) / 60,
                       static_cast<int>(left) % 60);
  }
  std::snprintf(line + n, sizeof line - n, "\033[K");
  std::fputs(line, stderr);
  drawn_ = true;
}

void Progress::Clear() {
  if (drawn_) std::fputs("\r\033[K", stderr);
}

}  // namespace quindle::tables
