// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// A line on standard error while a long file is computed: rows done, rows a
// second and, for a file of known size, the time left.
#pragma once

#include <chrono>
#include <cstdint>

namespace quindle::tables {

class Progress {
 public:
  // `totalBytes` is the input's size, 0 when it is not known.
  Progress(bool shown, std::int64_t totalBytes)
      : shown_(shown), totalBytes_(totalBytes) {}

  // Redraws the line, at most four times a second and not in the first.
  void Update(std::int64_t rows, std::int64_t bytes);
  // Takes the line away, if it was drawn.
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;
  bool shown_;
  std::int64_t totalBytes_;
  Clock::time_point start_ = Clock::now(), last_ = start_;
  bool drawn_ = false;
};

}  // namespace quindle::tables
