// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tool/output.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "calc/text.h"
#include "calc/utf8.h"
#include "tool/messages.h"

namespace quindle::tables {
namespace {

// Whether the file's permissions deny the running user writing, read from
// its mode bits as the user's class (owner, group, others) sees them. Root
// may write anything, so it is judged as the owner: a file made read-only
// on purpose stays protected from a run as root as well.
bool WriteProtected(const struct stat& file) {
  const uid_t user = geteuid();
  if (user == 0 || user == file.st_uid) return (file.st_mode & S_IWUSR) == 0;
  bool inGroup = getegid() == file.st_gid;
  if (!inGroup) {
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) inGroup = inGroup || groups[i] == file.st_gid;
  }
  return (file.st_mode & (inGroup ? S_IWGRP : S_IWOTH)) == 0;
}

std::string FormatList() {
  std::string list;
  for (std::size_t i = 0; i < std::size(kFormatNames); ++i) {
    list += i == 0 ? "" : i + 1 == std::size(kFormatNames) ? " or " : ", ";
    list += '.';
    list += kFormatNames[i];
  }
  return list;
}

// The descriptor a name stands for, as the shell reads such names in its
// redirections: /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N.
std::optional<int> DescriptorNamed(const std::string& path) {
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.compare(0, folder.size(), folder) != 0) continue;
    const std::string number = path.substr(folder.size());
    if (number.empty() || number.size() > 9 ||
        number.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    return std::atoi(number.c_str());
  }
  return std::nullopt;
}

// A stream socket connected to the one at `path`, or -1 with errno set.
int ConnectTo(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Ends the run for a write refused with `error`: quietly when the reader
// went away, as a program that SIGPIPE ends does.
[[noreturn]] void CannotWrite(const std::string& name, int error) {
  if (error == EPIPE) throw Failure(kOutputClosed, {});
  Fail("cannot write " + name + ": " + std::strerror(error));
}

// The folder part of a path, with its slash; empty for a bare name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

std::optional<OutputFormat> FormatOfName(std::string_view name) {
  const std::string lower = Lower(name);
  OutputFormat format;
  std::string_view base = lower;
  if (base.size() > 3 && base.substr(base.size() - 3) == ".gz") {
    format.gzip = true;
    base.remove_suffix(3);
  }
  if (base == "csv") {
    format.text = Format::kCsv;
  } else if (base == "tsv") {
    format.text = Format::kTsv;
  } else if (base == "jsonl") {
    format.text = Format::kJsonLines;
  } else if (base == "xlsx" && !format.gzip) {
    format.workbook = true;
  } else {
    return std::nullopt;
  }
  return format;
}

std::optional<OutputFormat> FormatOfExtension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  for (const std::string_view name : kFormatNames) {
    if (path.size() > name.size() + 1 &&
        path[path.size() - name.size() - 1] == '.' &&
        Lower(path.substr(path.size() - name.size())) == name) {
      return FormatOfName(name);
    }
  }
  return std::nullopt;
}

Output::Output(const std::string& path, const std::string& formatName,
               bool force) {
  if (!path.empty() && path != "-") {
    name_ = path;
    // Symbolic links followed to what they name.
    std::string current = path;
    for (int links = 0;; ++links) {
      if (const std::optional<int> fd = DescriptorNamed(current)) {
        kind_ = Kind::kDirect;
        descriptor_ = *fd;
        break;
      }
      struct stat status {};
      if (lstat(current.c_str(), &status) != 0) {
        if (errno != ENOENT) {
          Fail("cannot write " + path + ": " + std::strerror(errno));
        }
        kind_ = Kind::kReplaced;  // a new file
        break;
      }
      if (S_ISLNK(status.st_mode)) {
        if (links == 40) {
          Fail("cannot write " + path + ": " + std::strerror(ELOOP));
        }
        std::vector<char> link(static_cast<std::size_t>(status.st_size) + 2);
        const ssize_t n = readlink(current.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size()) {
          Fail("cannot write " + path + ": cannot read the link " + current);
        }
        const std::string to(link.data(), static_cast<std::size_t>(n));
        if (to.front() == '/') {
          current = to;
        } else {
          current = FolderOf(current).append(to);
        }
        continue;
      }
      if (S_ISDIR(status.st_mode)) {
        Fail("cannot write " + path + ": it is a folder.");
      }
      kind_ = S_ISREG(status.st_mode) ? Kind::kReplaced : Kind::kDirect;
      if (kind_ == Kind::kReplaced && !force && WriteProtected(status)) {
        Fail("cannot write " + path +
             ": it is write-protected; give --force to replace it.");
      }
      socket_ = S_ISSOCK(status.st_mode);
      break;
    }
    target_ = current;
  }
  if (!formatName.empty()) {
    format_ = *FormatOfName(formatName);
  } else if (kind_ != Kind::kStandardOutput) {
    if (const std::optional<OutputFormat> format = FormatOfExtension(path)) {
      format_ = *format;
    } else if (kind_ == Kind::kReplaced) {
      // Written directly, a name without a known extension is CSV, as
      // standard output is; a file is not written in a format it does not
      // name.
      Fail("cannot tell the format of " + path + " from its name: end it in " +
           FormatList() + ", or give --format.");
    }
  }
}

void Output::UseSemicolons() {
  if (format_.workbook || format_.text != Format::kCsv) {
    Fail(
        "--output-delimiter ; separates the fields of CSV: write to a .csv "
        "or .csv.gz file, or give --format csv.");
  }
  format_.text = Format::kSemicolons;
}

Output::~Output() {
  // An output left unfinished by a failure ends where it stands: what waits
  // in a buffer is dropped, not written after the failure's sentence (and
  // not tried again, into a closed pipe, when the program ends).
  const bool dropped = !finished_;
  if (gzip_) {
    if (dropped) {
      const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (null >= 0) {
        dup2(null, gzipDescriptor_);
        close(null);
      }
    }
    gzclose(static_cast<gzFile>(gzip_));
  }
  if (stream_ && dropped) {
    __fpurge(stream_);
    std::clearerr(stream_);
  }
  if (stream_ && stream_ != stdout && kind_ == Kind::kDirect) {
    std::fclose(stream_);
  }
}

void Output::Open(const Layout& layout, char decimalPoint, bool byteOrderMark) {
  try {
    if (kind_ == Kind::kReplaced) {
      file_ = std::make_unique<OutputFile>(target_);
      stream_ = file_->stream();
    } else if (kind_ == Kind::kDirect) {
      int fd = -1;
      if (descriptor_ >= 0) {
        fd = fcntl(descriptor_, F_DUPFD_CLOEXEC, 3);
      } else if (socket_) {
        fd = ConnectTo(target_);
      } else {
        fd = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      }
      if (fd < 0 || !(stream_ = fdopen(fd, "wb"))) {
        Fail("cannot write " + name_ + ": " + std::strerror(errno));
      }
    } else {
      stream_ = stdout;
    }
    if (stream_ == stdout || descriptor_ == STDOUT_FILENO) {
      interruptNote_ = std::make_unique<InterruptNote>();
    }
    if (format_.workbook) {
      // A workbook is written as its rows come, like text.
      try {
        book_ = std::make_unique<Workbook>(
            layout, decimalPoint,
            [this](std::string_view bytes) { Write(bytes); });
      } catch (const std::runtime_error& e) {
        Fail("cannot write " + name_ + ": " + e.what());
      }
    } else if (format_.gzip) {
      const int fd = dup(fileno(stream_));
      gzipDescriptor_ = fd;
      gzip_ = fd < 0 ? nullptr : gzdopen(fd, "wb");
      if (!gzip_) {
        if (fd >= 0) close(fd);
        Fail("cannot write " + name_ + ": " + std::strerror(errno));
      }
    }
  } catch (const std::runtime_error& e) {
    Fail(e.what());
  }
  if (byteOrderMark && kind_ == Kind::kReplaced && !format_.workbook &&
      format_.text != Format::kJsonLines) {
    Write(kByteOrderMark);
  }
}

void Output::Write(std::string_view text) {
  if (text.empty()) return;
  if (gzip_) {
    if (gzwrite(static_cast<gzFile>(gzip_), text.data(),
                static_cast<unsigned>(text.size())) !=
        static_cast<int>(text.size())) {
      const int error = errno;
      int code = 0;
      const char* why = gzerror(static_cast<gzFile>(gzip_), &code);
      if (code == Z_ERRNO) CannotWrite(name_, error);
      Fail("cannot write " + name_ + ": " + why);
    }
    return;
  }
  if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) {
    CannotWrite(name_, errno);
  }
}

bool Output::AddRow(const Record& row, const RunOutcome& outcome) {
  try {
    return book_->AddRow(row, outcome);
  } catch (const std::runtime_error& e) {
    Fail("cannot write " + name_ + ": " + e.what());
  }
}

void Output::Finish() {
  try {
    if (book_) {
      try {
        book_->Close();
      } catch (const std::runtime_error& e) {
        Fail("cannot write " + name_ + ": " + e.what());
      }
    }
    if (gzip_) {
      const int status = gzclose(static_cast<gzFile>(gzip_));
      const int error = errno;
      gzip_ = nullptr;
      if (status == Z_ERRNO) CannotWrite(name_, error);
      if (status != Z_OK) Fail("cannot write " + name_ + ": " + zError(status));
    }
    if (kind_ == Kind::kReplaced) {
      file_->Commit();
    } else if (std::fflush(stream_) != 0) {
      CannotWrite(name_, errno);
    }
    finished_ = true;
    interruptNote_.reset();
  } catch (const std::runtime_error& e) {
    Fail(e.what());
  }
}

}  // namespace quindle::tables
