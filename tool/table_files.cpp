// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tool/table_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "calc/utf8.h"
#include "run/progress.h"
#include "sheets/decimal_comma.h"
#include "tool/messages.h"

namespace quindle::tables {

// name_ is declared before text_ and so is set first, which gives text_ the name for its notes;
// text_ reads through ReadBytes, and its notes reach standard error only when notes is true.
Input::Input(const std::string& path, std::optional<Encoding> encoding,
             const std::string& name, bool notes)
    : name_(!name.empty() ? name
            : path == "-" ? "standard input"
                          : path),
      text_([this] { return ReadBytes(); }, path, name_, encoding,
            [notes](const std::string& note) {
              if (notes) Say(note);
            }) {
  // For "-" the descriptor stays 0, which is standard input's.
  if (path != "-") {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) Fail("cannot read " + name_ + ": " + std::strerror(errno));
  }
  // When fstat fails or the input is not a regular file, as with a pipe, size_ stays 0, which
  // means not known.
  struct stat status {};
  if (fstat(fd_, &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      Fail("cannot read " + name_ + ": it is a folder.");
    }
    if (S_ISREG(status.st_mode)) size_ = status.st_size;
  }
}

// Descriptor 0 is standard input, and this destructor leaves it open.
Input::~Input() {
  if (fd_ != 0) close(fd_);
}

// A runtime_error from reading or decoding becomes a failure with its message.
std::string_view Input::Read() {
  try {
    return text_.Read();
  } catch (const std::runtime_error& e) {
    Fail(e.what());
  }
}

// A read cut short by a signal is tried again; 0 bytes gives an empty view, which marks the end.
// done_ counts bytes as read, before decoding.
std::string_view Input::ReadBytes() {
  ssize_t n;
  do {
    n = read(fd_, buffer_.data(), buffer_.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) Fail("cannot read " + name_ + ": " + std::strerror(errno));
  done_ += n;
  return {buffer_.data(), static_cast<std::size_t>(n)};
}

// Pieces are gathered until one holds a line end, so the first line is whole even when it arrives
// over several pieces.
DelimitedReader::DelimitedReader(Input& input, char delimiter) : input_(input) {
  // Enough text to hold the first line, however its lines end.
  std::string head;
  std::string_view piece;
  while (!(piece = input_.Read()).empty()) {
    head.append(piece);
    if (head.find_first_of("\r\n") != std::string::npos) break;
  }
  std::string_view first = head;
  // The mark is kept out of what DetectDelimiter sees, and it is recorded for byteOrderMark().
  if (first.starts_with(kByteOrderMark)) {
    first.remove_prefix(kByteOrderMark.size());
    byteOrderMark_ = true;
  }
  delimiter_ =
      delimiter ? delimiter
                : DetectDelimiter(first.substr(0, first.find_first_of("\r\n")));
  reader_.emplace(delimiter_);
  reader_->Feed(head, rows_);
  // An empty last piece means the input ended inside the loop, so Finish is called at once, as
  // More does at the end.
  if (piece.empty()) {
    ended_ = true;
    reader_->Finish(rows_);
  }
  // Reads on until the reader yields a first row or the input ends.
  while (rows_.empty() && More()) {
  }
  if (rows_.empty()) {
    Fail(input_.name() + " is empty: its first row must name the columns.");
  }
  header_ = std::move(rows_.front().fields);
  rows_.erase(rows_.begin());
}

// Returns true while the input has not ended, even when no rows came this time; after the end it
// returns true once more if rows were left, and then false.
bool DelimitedReader::Next(std::vector<Record>& rows) {
  if (rows_.empty()) More();
  const bool any = !rows_.empty();
  std::move(rows_.begin(), rows_.end(), std::back_inserter(rows));
  rows_.clear();
  return any || !ended_;
}

bool DelimitedReader::More() {
  if (ended_) return false;
  const std::string_view piece = input_.Read();
  if (piece.empty()) {
    ended_ = true;
    reader_->Finish(rows_);
    return false;
  }
  reader_->Feed(piece, rows_);
  return true;
}

InputFiles::InputFiles(const std::vector<std::string>& given) : paths_(given) {
  if (paths_.empty()) paths_.emplace_back("-");
  for (const std::string& path : paths_) {
    names_.push_back(path == "-" ? "standard input" : path);
  }
}

InputFiles::~InputFiles() {
  for (std::FILE* spool : spools_) std::fclose(spool);
}

// Regular files can be opened again and are left as they are; standard input and anything else,
// such as a pipe, is copied whole to a temporary file.
void InputFiles::MakeRereadable() {
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    struct stat status {};
    const bool regular = paths_[i] != "-" &&
                         stat(paths_[i].c_str(), &status) == 0 &&
                         S_ISREG(status.st_mode);
    if (regular) continue;
    const int from =
        paths_[i] == "-" ? 0 : open(paths_[i].c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
      Fail("cannot read " + names_[i] + ": " + std::strerror(errno));
    }
    std::FILE* spool = std::tmpfile();
    if (!spool) {
      Fail("cannot keep " + names_[i] +
           " in a temporary file: " + std::strerror(errno));
    }
    spools_.push_back(spool);
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const ssize_t n = read(from, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail("cannot read " + names_[i] + ": " + std::strerror(errno));
      if (n == 0) break;
      if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), spool) !=
          static_cast<std::size_t>(n)) {
        Fail("cannot keep " + names_[i] +
             " in a temporary file: " + std::strerror(errno));
      }
    }
    if (from != 0) close(from);
    // Flushed so that the whole copy is in the file before it is opened again by its path.
    if (std::fflush(spool) != 0) {
      Fail("cannot keep " + names_[i] +
           " in a temporary file: " + std::strerror(errno));
    }
    // On Linux, opening this path opens the temporary file again from its start; names_ keep the
    // name given, so messages still name it so.
    paths_[i] = "/proc/self/fd/" + std::to_string(fileno(spool));
  }
}

TableStream::TableStream(const InputFiles& files,
                         std::optional<Encoding> encoding, char delimiter,
                         bool notes)
    : files_(files), encoding_(encoding), delimiter_(delimiter), notes_(notes) {
  // The header and the mark are those of the first file; Start checks each later file's header
  // against this header_.
  size_ = FilesSize(files_.paths());
  Start(0);
  header_ = source_->header();
  byteOrderMark_ = source_->byteOrderMark();
}

TableStream::~TableStream() = default;

void TableStream::Start(std::size_t file) {
  file_ = file;
  // source_ holds a reference to *input_, so it is dropped before that Input is replaced.
  source_.reset();
  input_ = std::make_unique<Input>(files_.path(file), encoding_,
                                   files_.name(file), notes_);
  source_ = std::make_unique<DelimitedReader>(*input_, delimiter_);
  if (file > 0 && source_->header() != header_) {
    Fail(input_->name() + ": its header row is not that of " + files_.name(0) +
         ": files read together must name the same columns in the same "
         "order.");
  }
}

// When a file's rows run out, its bytes move to finished_ and the next file starts within the same
// call; rows are tagged with their file's index, and false comes only after the last file.
bool TableStream::Next(std::vector<Record>& rows) {
  for (;;) {
    const std::size_t from = rows.size();
    const bool more = source_->Next(rows);
    for (std::size_t r = from; r < rows.size(); ++r) {
      rows[r].file = static_cast<std::uint32_t>(file_);
    }
    if (more) return true;
    if (file_ + 1 == files_.size()) return false;
    finished_ += input_->done();
    Start(file_ + 1);
  }
}

TableFiles::TableFiles(const Options& options, const ReadingRules& rules)
    : files_(options.files),
      encoding_(EncodingOfName(options.encoding)),
      rules_(rules),
      decimalCommaGiven_(options.decimalComma),
      quiet_(options.quiet) {}

TableFiles::~TableFiles() = default;

// With prescan, the first pass keeps the encoding's notes to itself and Prescan opens the files
// again with notes on; Open(true) must come first, as only it makes standard input and pipes
// rereadable.
void TableFiles::Open(bool prescan, const ReadingProgress&) {
  if (prescan) {
    // Read twice: what the encoding's detection says is said the second
    // time only.
    files_.MakeRereadable();
    stream_ = std::make_unique<TableStream>(files_, encoding_, rules_.delimiter,
                                            false);
  } else {
    stream_ =
        std::make_unique<TableStream>(files_, encoding_, rules_.delimiter);
  }
}

const std::vector<std::string>& TableFiles::header() const {
  return stream_->header();
}

std::string TableFiles::name() const { return stream_->name(); }

bool TableFiles::byteOrderMark() const { return stream_->byteOrderMark(); }

ActorLayout TableFiles::FindActorLayout(const std::string& letters,
                                        const UncertaintyRequest& uncertainty) {
  ActorLayout layout = RowSource::FindActorLayout(letters, uncertainty);
  if (const std::string note = CountLikeLabelsNote(layout, "with --actors");
      !note.empty()) {
    Say(name() + ": " + note);
  }
  return layout;
}

void TableFiles::Prescan(const std::function<void(const Record&)>& each) {
  std::vector<Record> rows;
  while (stream_->Next(rows)) {
    for (const Record& row : rows) each(row);
    rows.clear();
  }
  stream_.reset();
  stream_ = std::make_unique<TableStream>(files_, encoding_, rules_.delimiter);
}

ReadingRules TableFiles::Begin(std::span<const std::size_t> counts) {
  counts_.assign(counts.begin(), counts.end());
  // With a decimal comma already given, no sample is taken and first_ stays empty.
  if (decimalCommaGiven_) return rules_;
  more_ = stream_->Next(first_);
  // With a known size, rows are read until the sample is full or the input ends; with size 0, as
  // for a pipe, only the first rows to arrive are looked at.
  while (more_ && stream_->size() > 0 && first_.size() < kDecimalCommaSample) {
    more_ = stream_->Next(first_);
  }
  if (UsesDecimalComma(stream_->delimiter(), counts_, first_)) {
    rules_.decimalPoint = ',';
    if (!quiet_) Say(DecimalCommaNote(stream_->name()));
  }
  return rules_;
}

bool TableFiles::Next(std::vector<Record>& rows) {
  // Only the rows this call adds, after the given ones, are checked for a comma in a count.
  const auto given = static_cast<std::ptrdiff_t>(rows.size());
  // Rows kept by Begin are handed over first, and the stream is read again only on the next call.
  if (!first_.empty()) {
    std::move(first_.begin(), first_.end(), std::back_inserter(rows));
    first_.clear();
  } else {
    more_ = more_ && stream_->Next(rows);
  }
  if (rules_.decimalPoint == '.') {
    commaRows_ += std::count_if(
        rows.begin() + given, rows.end(),
        [&](const Record& row) { return HasDecimalCommaCount(row, counts_); });
  }
  return more_;
}

std::int64_t TableFiles::totalSize() const {
  return stream_ ? stream_->size() : 0;
}

std::int64_t TableFiles::bytesRead() const { return stream_->done(); }

std::string TableFiles::RowPrefix(const Record& row) const {
  return files_.size() > 1 ? files_.name(row.file) + ": " : std::string();
}

std::string TableFiles::Place(const Record& row) const {
  return std::to_string(row.line) +
         (files_.size() > 1 ? " of " + files_.name(row.file) : std::string());
}

char TableFiles::delimiter() const { return stream_->delimiter(); }

// Advice comes only when, with '.' as the decimal point, some rows had a comma in a count.
void TableFiles::Advise() {
  if (commaRows_ > 0) {
    Say(DecimalCommaAdvice(static_cast<std::size_t>(commaRows_),
                           "give --decimal-comma"));
  }
}

}  // namespace quindle::tables
