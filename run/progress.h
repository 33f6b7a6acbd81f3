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

  // Redraws the line, at most four times a second and not in the first.
  void Update(std::int64_t rows, std::int64_t bytes);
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
