// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// A line on standard error while a long file is computed: rows done, rows a
// second and, for a file of known size, the time left; or, while papers are
// counted, the bytes and papers read.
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
  // Redraws the line while papers are read: bytes read of the input's,
  // papers (works, records) read and the time left.
  void Reading(std::int64_t bytes, std::int64_t papers, const char* noun);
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
