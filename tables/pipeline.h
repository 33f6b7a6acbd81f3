// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The tool's reading pipeline. It streams: rows are read in batches,
// computed on every core and written in their input order, so memory stays
// bounded whatever the file's length.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/encoding.h"
#include "tables/output.h"
#include "tables/progress.h"
#include "tables/table_file.h"

namespace quindle::tables {

// An input file read in pieces of whatever has arrived, up to a buffer's
// worth: rows from a pipe are computed as they come, not when a buffer is
// full. The pieces are UTF-8 whatever the file's encoding. A file that
// cannot be read ends the program with the reason.
class Input {
 public:
  // `path` "-" is standard input.
  Input(const std::string& path, std::optional<Encoding> encoding);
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
class RowSource {
 public:
  // `delimiter` 0: found from the header row.
  RowSource(Input& input, char delimiter);

  const std::vector<std::string>& header() const { return header_; }

  // Moves the rows read so far into `rows`; false at the end of the input.
  bool Next(std::vector<Record>& rows);

 private:
  // Reads one more piece; false when there was none.
  bool More();

  Input& input_;
  std::optional<RecordReader> reader_;
  std::vector<Record> rows_;
  std::vector<std::string> header_;
  bool ended_ = false;
};

// Computes every row that `next` gives on `jobs` threads and writes them in
// their order; returns whether every row was computed. `bytesDone` tells
// the progress line how far the input is read.
bool ComputeAndWrite(const Layout& layout, const ReadingRules& rules,
                     Output& output, unsigned jobs,
                     const std::function<bool(std::vector<Record>&)>& next,
                     Progress& progress,
                     const std::function<std::int64_t()>& bytesDone);

}  // namespace quindle::tables
