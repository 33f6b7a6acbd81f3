// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// A file of tables, one a row: the eight count columns found by name among
// any number of label columns, every row computed with the shared run, and
// every input column written back beside the figures. The command-line tool
// streams files through this; the page and the packages use the same rules.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "calc/types.h"
#include "figures/uncertainty_columns.h"
#include "run/run.h"

namespace quindle::tables {

// A call that cannot be carried out (no count column, one named twice): the
// whole file is refused with what() and nothing is written.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One row of a delimited file as its fields, unquoted.
struct Record {
  std::vector<std::string> fields;
  std::int64_t line = 0;  // the line the row starts on, from 1
  // What is wrong with the row's quoting, for the researcher; empty when
  // nothing is.
  std::string problem;
  std::uint32_t file = 0;  // which of several files read as one it is in
};

// Splits delimited text into records as spreadsheets write them (RFC 4180):
// a field in double quotes may hold the delimiter, line breaks and doubled
// quotes; rows end with LF or CRLF. Text is fed in pieces of any size, so a
// file of any length is read in bounded memory. A UTF-8 byte-order mark at
// the very start is skipped, and empty lines are passed over. The text is
// UTF-8: a row holding bytes that are not gets a problem naming the field,
// and U+FFFD in their place, so that whatever is written from it is valid.
class RecordReader {
 public:
  explicit RecordReader(char delimiter) : delimiter_(delimiter) {}

  // Appends every record that `bytes` completes to `out`.
  void Feed(std::string_view bytes, std::vector<Record>& out);
  // The last record, when the text does not end with a line break.
  void Finish(std::vector<Record>& out);

 private:
  enum class State { kFieldStart, kUnquoted, kQuoted, kQuoteInQuoted };
  void EndField();
  void EndRecord(std::vector<Record>& out);

  char delimiter_;
  State state_ = State::kFieldStart;
  Record record_;
  std::string field_;
  std::int64_t line_ = 1;
  std::int64_t quoteLine_ = 0;
  bool atStart_ = true;
  bool afterCarriageReturn_ = false;
  std::size_t bomMatched_ = 0;
};

// The delimiter of a file from its header line: whichever of comma,
// semicolon and tab it holds most often outside quotes; comma when none.
char DetectDelimiter(std::string_view headerLine);

// Where the eight counts stand in the rows.
struct Layout {
  std::vector<std::string> header;  // the column names as written
  std::array<std::size_t, kCellCount> countColumn{};  // indexed by Cell
  // Further columns that hold numbers rather than labels (a workbook and
  // JSON Lines write them as numbers, as they do the counts).
  std::vector<std::size_t> numberColumns;
  // The input columns written back before the figures, in their order, and
  // the name each is written under. A column named like a result column
  // (T_mbit, error, ... and the uncertainty columns asked for) is left out:
  // the new figures replace it. A name
  // written again gets _2, _3, ... so that no two output columns share one.
  std::vector<std::size_t> written;
  std::vector<std::string> writtenNames;
  // How sure the figures are, written after the iteration count.
  UncertaintyRequest uncertainty;
};

// Fills layout.written and layout.writtenNames from layout.header; again
// whenever layout.uncertainty changes.
void NameWrittenColumns(Layout& layout);

// The value of `text` when it is one plain number, such as a spreadsheet
// or JSON holds exactly: an optional minus, digits (no leading zero),
// `decimalPoint` and digits, an exponent; at most 15 significant digits.
// Spaces around it are ignored. Nothing for any other text.
std::optional<double> NumberOf(std::string_view text, char decimalPoint = '.');

// Finds the label columns that hold numbers (a year): those where every
// value reads as one (NumberOf), empty values aside, and at least one does.
class NumberColumns {
 public:
  explicit NumberColumns(const Layout& layout);
  void Add(const Record& row);
  // Adds the columns found to layout.numberColumns.
  void MarkIn(Layout& layout) const;

 private:
  std::vector<std::size_t> labels_;
  std::vector<char> number_, seen_;  // by entry of labels_
};

// A name as names are compared: letter case and the white space a
// spreadsheet may leave around it do not count.
std::string NameKey(std::string_view name);

// Finds the count columns by their names UI, UG, IG, UIG, U, I, G and other,
// in any order, letter case and surrounding white space ignored. Throws
// FileError naming every count column that is missing, or named twice. The
// packages find the columns of a data frame by the same rule.
Layout FindCountColumns(const std::vector<std::string>& header);

struct ReadingRules {
  char delimiter = 0;  // 0: found from the header line
  char decimalPoint = '.';
};

// Why a row cannot be read at all (its quoting, or a number of fields other
// than the header's `columns`); empty when it can.
std::string RowProblem(const Record& row, std::size_t columns);

// A field as RFC 4180 writes it: quoted when it holds the delimiter, a quote
// or a line break, its quotes doubled.
void AppendField(std::string& out, std::string_view field, char delimiter);

// The row's field in `column`, or an empty one when the row is short.
const std::string& FieldOrEmpty(const Record& row, std::size_t column);

// The words of a refusal of a file's counts, `where` the table's line
// ("line 12"): what to write, and a blank field is empty.
inline CountWords FileWords(std::string_view where) {
  return {.where = where, .blank = "empty", .enter = "Write", .type = "Write"};
}

// A row computed: the run, or why the row could not be read at all; with
// the layout's uncertainty figures in `more`, for the table in row `number`
// (from 1) of its file, drawn with the calling thread's `workspace`.
RunOutcome ComputeRow(const Record& row, const Layout& layout,
                      const ReadingRules& rules, std::int64_t number = 0,
                      BootstrapWorkspace* workspace = nullptr);

// The output's columns after the input's own, with the layout's uncertainty
// columns before "error".
inline constexpr std::array<std::string_view, 6> kResultColumns = {
    "T_mbit", "I_mbit", "R_mbit", "convergence", "iterations", "error"};

// The text formats: CSV, tab-separated, JSON Lines, and CSV separated by
// ';', as spreadsheets in many European locales save it, whose figures have
// a decimal comma when the counts were read with one.
enum class Format { kCsv, kTsv, kJsonLines, kSemicolons };

// The field separator of a format other than JSON Lines.
char DelimiterOf(Format format);

// Appends a figure's text as `format` writes it for counts read with
// `decimalPoint`: in kSemicolons with decimal commas, its point a comma.
void AppendFigure(std::string& out, std::string_view text, Format format,
                  char decimalPoint);

// The output's header line, with its line break; empty for JSON Lines.
std::string HeaderLine(const Layout& layout, Format format);

// Appends one output line: the row's fields as read (those the layout
// writes), then the figures as the window shows them, the iteration count and
// the sentence. In JSON Lines the counts (read with `decimalPoint`), the
// layout's number columns, the figures and the iterations are numbers.
void AppendRow(std::string& out, const Record& row, const Layout& layout,
               const RunOutcome& outcome, Format format,
               char decimalPoint = '.');

// A whole text in memory, read: its layout from the header row and every
// further row as a record. Throws FileError as FindCountColumns does, and for
// a text with no row at all. The page reads a sheet with this once and
// computes its rows in pieces.
struct Sheet {
  Layout layout;
  std::vector<Record> rows;  // the records after the header row
};
// Every record of a whole text, the header row first; throws FileError for
// a text with no row at all.
std::vector<Record> ReadRecords(std::string_view text,
                                const ReadingRules& rules);
Sheet ReadSheet(std::string_view text, const ReadingRules& rules);

// A whole file in memory, read and written with the rules above: the
// browser's build and the tests use it; the command-line tool streams.
// Returns whether every row was computed.
bool ConvertText(std::string_view text, std::string& out, Format format,
                 const ReadingRules& rules);

}  // namespace quindle::tables
