// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Files of tables, and of papers, read as delimited text in pieces: rows
// from a pipe are computed as they come, and memory stays bounded whatever
// the file's length.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sheets/encoding.h"
#include "sheets/table_file.h"
#include "tool/options.h"
#include "tool/source.h"

namespace quindle::tables {

// An input file read in pieces of whatever has arrived, up to a buffer's
// worth: rows from a pipe are computed as they come, not when a buffer is
// full. The pieces are UTF-8 whatever the file's encoding. A file that
// cannot be read fails (messages.h) with the reason.
class Input {
 public:
  // `path` "-" is standard input; `name` names the file in messages when
  // its path is not what the researcher gave.
  // `notes` false keeps what the encoding's detection says to itself (for a
  // file read a second time).
  Input(const std::string& path, std::optional<Encoding> encoding,
        const std::string& name = {}, bool notes = true);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The next piece; empty at the end.
  std::string_view Read();

  const std::string& name() const { return name_; }
  std::int64_t size() const { return size_; }  // 0 when not known
  std::int64_t done() const { return done_; }  // bytes read so far

 private:
  std::string_view ReadBytes();

  int fd_ = 0;
  std::string name_ = "standard input";
  std::int64_t size_ = 0, done_ = 0;
  std::vector<char> buffer_ = std::vector<char>(1 << 20);
  TextInput text_;
};

// Reads a delimited file row by row: the header row first, from which the
// delimiter is found unless one is given.
class DelimitedReader {
 public:
  // `delimiter` 0: found from the header row.
  DelimitedReader(Input& input, char delimiter);

  const std::vector<std::string>& header() const { return header_; }
  // The delimiter given, or found from the header row.
  char delimiter() const { return delimiter_; }
  // Whether the text began with UTF-8's byte-order mark.
  bool byteOrderMark() const { return byteOrderMark_; }

  // Moves the rows read so far into `rows`; false at the end of the input.
  bool Next(std::vector<Record>& rows);

 private:
  // Reads one more piece; false when there was none.
  bool More();

  Input& input_;
  std::optional<RecordReader> reader_;
  std::vector<Record> rows_;
  std::vector<std::string> header_;
  char delimiter_ = ',';
  bool byteOrderMark_ = false;
  bool ended_ = false;
};

// The files given, as the inputs open them: none is standard input.
class InputFiles {
 public:
  explicit InputFiles(const std::vector<std::string>& given);
  ~InputFiles();
  InputFiles(const InputFiles&) = delete;
  InputFiles& operator=(const InputFiles&) = delete;

  // Copies standard input and pipes to temporary files (removed at the
  // end), so that every file can be read twice.
  void MakeRereadable();

  std::size_t size() const { return paths_.size(); }
  const std::string& path(std::size_t i) const { return paths_[i]; }
  const std::vector<std::string>& paths() const { return paths_; }
  // As messages name it.
  const std::string& name(std::size_t i) const { return names_[i]; }

 private:
  std::vector<std::string> paths_, names_;
  std::vector<std::FILE*> spools_;
};

// Files of tables (or of papers) read one after another as one stream of
// rows: every file's header row must be the first's.
class TableStream {
 public:
  // `delimiter` 0: each file's is found from its header row. `notes` as
  // for Input.
  TableStream(const InputFiles& files, std::optional<Encoding> encoding,
              char delimiter, bool notes = true);
  ~TableStream();

  const std::vector<std::string>& header() const { return header_; }
  // Moves the rows read so far into `rows`, all from one file (the index
  // of which is each row's `file`); false at the end of the last file.
  bool Next(std::vector<Record>& rows);

  // The file the last rows came from, as messages name it, and its
  // delimiter.
  const std::string& name() const { return input_->name(); }
  char delimiter() const { return source_->delimiter(); }
  // Whether the first file began with UTF-8's byte-order mark.
  bool byteOrderMark() const { return byteOrderMark_; }
  // Bytes of all the files, 0 when one is not a regular file, and bytes
  // read so far.
  std::int64_t size() const { return size_; }
  std::int64_t done() const { return finished_ + input_->done(); }

 private:
  void Start(std::size_t file);

  const InputFiles& files_;
  std::optional<Encoding> encoding_;
  char delimiter_;
  bool notes_;
  std::size_t file_ = 0;
  std::unique_ptr<Input> input_;
  std::unique_ptr<DelimitedReader> source_;
  std::vector<std::string> header_;
  bool byteOrderMark_ = false;
  std::int64_t size_ = 0, finished_ = 0;
};

// The files of tables the options name, as a source of rows. A sheet saved
// with decimal commas is read so, as its first rows show (unless
// --decimal-comma says so already): a pipe's first rows to arrive, which
// are not waited for.
class TableFiles : public RowSource {
 public:
  // `rules`: the options' (ReadingRulesOf).
  TableFiles(const Options& options, const ReadingRules& rules);
  ~TableFiles() override;

  void Open(bool prescan, const ReadingProgress& progress) override;
  const std::vector<std::string>& header() const override;
  std::string name() const override;
  ActorLayout FindActorLayout(const std::string& letters,
                              const UncertaintyRequest& uncertainty) override;
  void Prescan(const std::function<void(const Record&)>& each) override;
  ReadingRules Begin(std::span<const std::size_t> counts) override;
  bool Next(std::vector<Record>& rows) override;
  std::int64_t totalSize() const override;
  std::int64_t bytesRead() const override;
  bool byteOrderMark() const override;
  std::string RowPrefix(const Record& row) const override;
  std::string Place(const Record& row) const override;
  char delimiter() const override;
  void Advise() override;

 private:
  InputFiles files_;
  std::optional<Encoding> encoding_;
  ReadingRules rules_;
  bool decimalCommaGiven_, quiet_;
  std::unique_ptr<TableStream> stream_;
  std::vector<std::size_t> counts_;
  std::vector<Record> first_;  // rows read to tell a decimal comma
  bool more_ = true;
  std::int64_t commaRows_ = 0;  // rows refused for a comma in a count
};

}  // namespace quindle::tables
