// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// What quindle-tables says on standard error, every line beginning with its
// name, and the exit statuses scripts can rely on.
#pragma once

#include <cstdint>
#include <string>

namespace quindle::tables {

inline constexpr const char* kProgram = "quindle-tables";

inline constexpr int kAllComputed = 0;
inline constexpr int kSomeNotComputed = 1;
inline constexpr int kCannotCarryOut = 2;

// Writes `message` on a line of its own.
void Say(const std::string& message);

// Writes a redraw of the line of progress (see progress.h) as it is.
void DrawProgress(const std::string& text);

// Ends the program for a call that cannot be carried out, from any thread,
// without leaving a partial output file behind.
[[noreturn]] void Fail(const std::string& message);

// Says what was left out of the tables, each on a line of its own while
// there are few, then how many in all.
class ProblemReport {
 public:
  ProblemReport() = default;
  ProblemReport(const ProblemReport&) = delete;
  ProblemReport& operator=(const ProblemReport&) = delete;
  ~ProblemReport();

  void operator()(const std::string& where, const std::string& why);
  std::int64_t count() const { return count_; }

 private:
  static constexpr std::int64_t kShown = 100;
  std::int64_t count_ = 0;
};

}  // namespace quindle::tables
