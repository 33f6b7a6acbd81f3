// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// An output file that appears whole or not at all: everything is written to
// a temporary file beside it, which takes the file's name only once it is
// complete and on disk. An error, Ctrl-C or SIGTERM removes the temporary
// file and leaves an earlier file of the name untouched. A file replaced
// keeps its permissions.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>

namespace quindle::tables {

class OutputFile {
 public:
  // Throws std::runtime_error, with a sentence naming the file, when no file
  // can be made in the file's folder.
  explicit OutputFile(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The temporary file as a stream to write text to.
  std::FILE* stream() { return stream_; }
  // Its name, for a writer that opens the file itself; the stream is then
  // left unused.
  const std::string& temporaryPath() const { return temporary_; }

  // Puts the complete file in place. Throws std::runtime_error, and removes
  // the temporary file, when it cannot be written out in full.
  void Commit();

 private:
  // Gives the signals back to whatever handled them before: a program
  // that runs the tool in-process goes on after it.
  void RestoreSignals();

  std::string path_, temporary_;
  std::FILE* stream_ = nullptr;
  bool committed_ = false;
  struct sigaction before_[3] = {};
  bool signalsTaken_ = false;
};

// While it lives, a signal that ends the run (Ctrl-C, SIGTERM, SIGHUP)
// first says on standard error that standard output stops mid-file: unlike
// a file, what was written there cannot be taken back, and a reader of it
// would otherwise not know that rows are missing. Signals that something
// else handles (or ignores) are left to it.
class InterruptNote {
 public:
  InterruptNote();
  ~InterruptNote();
  InterruptNote(const InterruptNote&) = delete;
  InterruptNote& operator=(const InterruptNote&) = delete;

 private:
  struct sigaction before_[3] = {};
};

// Removes the temporary file of an output that was not committed; safe to
// call from a signal handler. A run calls it before it ends on an error.
void RemoveUncommittedOutput();

}  // namespace quindle::tables
