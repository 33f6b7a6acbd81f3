// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// What quindle-tables says on standard error, every line beginning with its
// name, and the exit statuses scripts can rely on.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace quindle::tables {

inline constexpr const char* kProgram = "quindle-tables";

inline constexpr int kAllComputed = 0;
inline constexpr int kSomeNotComputed = 1;
inline constexpr int kCannotCarryOut = 2;
// The output's reader went away (`| head`): the status a shell gives a
// program that SIGPIPE ended, for a run where the signal is ignored (as
// Python ignores it) and the write fails instead.
inline constexpr int kOutputClosed = 128 + 13;

// Writes `message` on a line of its own.
void Say(const std::string& message);

// Writes a redraw of the line of progress (see progress.h) as it is.
void DrawProgress(const std::string& text);

// Why a run ends before its end: the exit status and the sentence for
// standard error, none for a run that ends quietly. Not a
// std::runtime_error, so that no catch of the readers' errors rewords it
// on its way to RunTool.
class Failure : public std::exception {
 public:
  Failure(int status, std::string message)
      : status_(status), message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  int status() const { return status_; }
  const std::string& message() const { return message_; }

 private:
  int status_;
  std::string message_;
};

// Ends the run, from any thread, for a call that cannot be carried out:
// throws a Failure with status kCannotCarryOut. RunTool says `message` and
// leaves no partial output file behind.
[[noreturn]] void Fail(const std::string& message);

// Says what was left out of the tables, each on a line of its own while
// there are few; SayTotal says how many in all.
class ProblemReport {
 public:
  ProblemReport() = default;
  ProblemReport(const ProblemReport&) = delete;
  ProblemReport& operator=(const ProblemReport&) = delete;

  void operator()(const std::string& where, const std::string& why);
  std::int64_t count() const { return count_; }
  // The line of the total, when not every problem had a line of its own.
  void SayTotal() const;

 private:
  static constexpr std::int64_t kShown = 100;
  std::int64_t count_ = 0;
};

}  // namespace quindle::tables
