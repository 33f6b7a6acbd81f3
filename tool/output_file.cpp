// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tool/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace quindle::tables {
namespace {

// The temporary file's name where a signal handler can read it. One output
// file is written at a time, so one name is enough.
char gTemporary[4096];
volatile std::sig_atomic_t gHaveTemporary = 0;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnTerminatingSignal(int signal) {
  RemoveUncommittedOutput();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

constexpr char kStopsMidFile[] =
    "quindle-tables: stopped before the end: standard output stops mid-file, "
    "after the rows written so far; run again for them all.\n";

extern "C" void OnInterruptedOutput(int signal) {
  // write(2) alone: it is safe in a signal handler.
  [[maybe_unused]] const ssize_t said =
      write(STDERR_FILENO, kStopsMidFile, sizeof kStopsMidFile - 1);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

std::runtime_error Failure(const std::string& what, const std::string& path) {
  return std::runtime_error("cannot write " + path + ": " + what);
}

}  // namespace

void RemoveUncommittedOutput() {
  if (gHaveTemporary) {
    gHaveTemporary = 0;
    unlink(gTemporary);
  }
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name =
      slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) throw Failure("it names a folder, not a file", path);
  struct stat existing {};
  const bool exists = stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    throw Failure("it is a folder", path);
  }
  temporary_ = folder + "." + name + ".partial-XXXXXX";
  if (temporary_.size() >= sizeof gTemporary) {
    throw Failure("the name is too long", path);
  }
  std::strcpy(gTemporary, temporary_.c_str());
  const int fd = mkstemp(gTemporary);
  if (fd < 0) throw Failure(std::strerror(errno), path);
  temporary_ = gTemporary;
  gHaveTemporary = 1;
  // A signal that was ignored when the program started (Ctrl-C for a
  // command run in the background) stays ignored, as the shell intended.
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], nullptr, &before_[i]);
    if (before_[i].sa_handler == SIG_IGN) continue;
    struct sigaction taken {};
    taken.sa_handler = OnTerminatingSignal;
    sigemptyset(&taken.sa_mask);
    sigaction(kSignals[i], &taken, nullptr);
  }
  signalsTaken_ = true;
  // The permissions of the file replaced, as for a file written in place;
  // otherwise those a new file of the name would have. Never set-id bits,
  // which a file written by someone else must not gain.
  if (exists && S_ISREG(existing.st_mode)) {
    fchmod(fd, existing.st_mode & 0777);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    const int error = errno;
    close(fd);
    RemoveUncommittedOutput();
    RestoreSignals();
    throw Failure(std::strerror(error), path);
  }
}

OutputFile::~OutputFile() {
  if (stream_) std::fclose(stream_);
  if (!committed_) RemoveUncommittedOutput();
  RestoreSignals();
}

void OutputFile::RestoreSignals() {
  if (!signalsTaken_) return;
  signalsTaken_ = false;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], &before_[i], nullptr);
  }
}

void OutputFile::Commit() {
  // Written out and on disk before it takes the name, so that a crash
  // cannot leave a short file under it.
  bool ok = std::fflush(stream_) == 0 && fsync(fileno(stream_)) == 0;
  int error = ok ? 0 : errno;
  if (std::fclose(stream_) != 0 && ok) {
    ok = false;
    error = errno;
  }
  stream_ = nullptr;
  if (ok && rename(temporary_.c_str(), path_.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    RemoveUncommittedOutput();
    RestoreSignals();
    throw Failure(std::strerror(error), path_);
  }
  gHaveTemporary = 0;
  committed_ = true;
  RestoreSignals();
}

InterruptNote::InterruptNote() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], nullptr, &before_[i]);
    // Only a signal that would end the process as it stands: one ignored
    // when the program started (a command run in the background) stays
    // ignored, as the shell intended, and a program that runs the tool
    // in-process and handles the signal itself keeps it.
    if (before_[i].sa_handler != SIG_DFL ||
        (before_[i].sa_flags & SA_SIGINFO) != 0) {
      continue;
    }
    struct sigaction taken {};
    taken.sa_handler = OnInterruptedOutput;
    sigemptyset(&taken.sa_mask);
    sigaction(kSignals[i], &taken, nullptr);
  }
}

InterruptNote::~InterruptNote() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], &before_[i], nullptr);
  }
}

}  // namespace quindle::tables
