// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Where the tool's rows go, in the format asked for. What -o names decides
// how it is written:
// - a regular file, or none yet: written beside it and renamed into place
//   once complete (OutputFile), so that an earlier file stays whole until
//   then; the file keeps its permissions, and one that is write-protected
//   is refused unless `force`;
// - a symbolic link: followed, and the file it names written that way; the
//   link stays;
// - a device, a named pipe or a socket (/dev/null, a FIFO), or a name of
//   a descriptor (/dev/stdout, /dev/fd/3): written to directly, never
//   replaced;
// - "-", or no -o at all: standard output.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sheets/table_file.h"
#include "tool/output_file.h"
#include "workbook/workbook.h"

namespace quindle::tables {

// A format the tool writes: text (compressed or not) or a workbook.
struct OutputFormat {
  Format text = Format::kCsv;
  bool gzip = false;
  bool workbook = false;
};

// The names of the formats, as --format takes them and as the extensions
// of -o's file end (in any letter case).
inline constexpr std::string_view kFormatNames[] = {
    "csv", "tsv", "jsonl", "xlsx", "csv.gz", "tsv.gz", "jsonl.gz"};

// The format of a --format value, or of a file named with its extension;
// nothing when there is none.
std::optional<OutputFormat> FormatOfName(std::string_view name);
std::optional<OutputFormat> FormatOfExtension(std::string_view path);

class Output {
 public:
  // `path` is -o's value, empty or "-" for standard output; `formatName` is
  // --format's value, empty when not given; `force` lets it replace a
  // write-protected file. Fails (messages.h) when the format cannot be told
  // or the path cannot be written.
  Output(const std::string& path, const std::string& formatName,
         bool force = false);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Opens the output once the columns are known, which for a named pipe
  // waits for its reader. Fails when it cannot. `byteOrderMark`: the input
  // began with UTF-8's byte-order mark, which CSV and TSV written to a file
  // -o names then begin with too, so that a spreadsheet reads them as UTF-8
  // as it read the input. Standard output, a device or a pipe gets none:
  // the program reading it would take the mark for the first column's name,
  // and the same call writes the same bytes wherever its output is sent.
  void Open(const Layout& layout, char decimalPoint,
            bool byteOrderMark = false);

  const OutputFormat& format() const { return format_; }
  // Separates the fields by ';' (Format::kSemicolons); fails when the
  // format is not CSV.
  void UseSemicolons();

  // Fails when the text cannot be written; ends the run quietly, with
  // kOutputClosed, when the reader of a pipe went away.
  void Write(std::string_view text);
  // A row of a workbook; false when the workbook cannot hold a label of it.
  bool AddRow(const Record& row, const RunOutcome& outcome);
  // Puts the complete output in place; fails when it cannot. An output
  // never finished is dropped: its temporary file removed, what waits in a
  // buffer left unwritten.
  void Finish();

 private:
  enum class Kind { kStandardOutput, kReplaced, kDirect };

  std::string name_ = "standard output";
  Kind kind_ = Kind::kStandardOutput;
  std::string target_;   // the file replaced, or written directly
  int descriptor_ = -1;  // a descriptor named by -o (/dev/stdout: 1)
  bool socket_ = false;
  OutputFormat format_;
  std::FILE* stream_ = nullptr;  // where text goes, unless compressed
  void* gzip_ = nullptr;         // gzFile
  int gzipDescriptor_ = -1;      // the descriptor it writes to
  bool finished_ = false;
  std::unique_ptr<OutputFile> file_;
  std::unique_ptr<InterruptNote>
      interruptNote_;  // while standard output is written
  std::unique_ptr<Workbook> book_;
};

}  // namespace quindle::tables
