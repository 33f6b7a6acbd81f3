// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// A line on standard error while a long file is computed: rows done, rows a
// second and, for a file of known size, the time left; or, while papers are
// counted, the bytes and papers read. The tool draws it on standard error,
// the packages through a writer of their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quindle::tables {

// The words of the line while papers are read, `seconds` after the start:
// bytes read of the input's (`totalBytes`, 0 when not known), papers
// (works, records) read, the speed and the time left.
std::string ReadingText(std::int64_t bytes, std::int64_t totalBytes,
                        std::int64_t papers, const char* noun, double seconds);

// How far the tables are, `seconds` after the start.
struct ComputingWork {
  std::int64_t computed = 0;  // rows computed, written or not yet
  std::int64_t read = 0;      // rows read, from the input's first `bytes`
  std::int64_t bytes = 0;
};

// The words of the line while tables are computed: rows computed, rows a
// second and, for an input of known size (`totalBytes`), the time left. The
// time left is the work left at the pace of the work done: the rows the
// input holds, foreseen from the rows read in its first bytes, less the
// rows computed. Each row is one table and its resamples, so the rows done
// weigh the work done even while the input is read long before the rows
// are computed (as under --bootstrap).
std::string ComputingText(const ComputingWork& work, std::int64_t totalBytes,
                          double seconds);

// The size of the files together (`-` is standard input), 0 when one of
// them is not a regular file.
std::int64_t FilesSize(const std::vector<std::string>& paths);

class Progress {
 public:
  // Where the line is drawn: each text goes as it is, carriage returns and
  // spaces included.
  using Writer = std::function<void(const std::string& text)>;

  // `totalBytes` is the input's size, 0 when it is not known.
  Progress(bool shown, std::int64_t totalBytes, Writer write)
      : shown_(shown), totalBytes_(totalBytes), write_(std::move(write)) {}

  // Redraws the line (see ComputingText), at most four times a second and
  // not in the first.
  void Update(const ComputingWork& work);
  // Redraws the line while papers are read (see ReadingText).
  void Reading(std::int64_t bytes, std::int64_t papers, const char* noun);
  // Takes the line away, if it was drawn.
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;
  // Whether the line is due to be redrawn; `seconds` since the start.
  bool Due(double& seconds);
  void Draw(const std::string& words);

  bool shown_;
  std::int64_t totalBytes_;
  Writer write_;
  Clock::time_point start_ = Clock::now(), last_ = start_;
  std::size_t drawn_ = 0;  // the length of the line drawn, 0 for none
};

}  // namespace quindle::tables
