// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "sheets/table_file.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

#include "calc/read_count.h"
#include "calc/text.h"
#include "calc/utf8.h"
#include "sheets/encoding.h"

namespace quindle::tables {

// A field is quoted only when it holds the delimiter, a quote, CR or LF, and inside the quotes
// each quote is doubled: with ',' the field say "hi", ok is written as "say ""hi"", ok", while
// 12.5 goes out bare.
void AppendField(std::string& out, std::string_view field, char delimiter) {
  if (field.find_first_of(std::string{delimiter, '"', '\r', '\n'}) ==
      std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// The empty string is a function-local static, so the returned reference outlives the call; a
// column past the row's last field reads as that empty string.
const std::string& FieldOrEmpty(const Record& row, std::size_t column) {
  static const std::string kEmpty;
  return column < row.fields.size() ? row.fields[column] : kEmpty;
}

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// A number in JSON: an integer as an integer, so that 2005 stays 2005.
nlohmann::ordered_json JsonOf(std::string_view text, char decimalPoint) {
  // Text that NumberOf refuses stays a JSON string, except that an empty field becomes null.
  const std::optional<double> value = NumberOf(text, decimalPoint);
  if (!value) {
    return text.empty() ? nlohmann::ordered_json(nullptr)
                        : nlohmann::ordered_json(std::string(text));
  }
  // No decimal point and no exponent means an integer: "2005" becomes 2005, while "2005.0" and
  // "2e3" stay doubles. NumberOf's 15-digit limit keeps such integers exact in a double before the
  // cast.
  if (text.find_first_of(std::string{decimalPoint, 'e', 'E'}) ==
      std::string_view::npos) {
    return nlohmann::ordered_json(static_cast<std::int64_t>(*value));
  }
  return nlohmann::ordered_json(*value);
}

}  // namespace

// Only spaces are trimmed, not tabs. The grammar is an optional '-' but no '+', an integer part
// without leading zeros, an optional fraction after `decimalPoint` with at least one digit, and an
// optional exponent with digits. "0.5" and "-3e-2" pass, but "007", ".5", "5." and "+1" do not.
std::optional<double> NumberOf(std::string_view text, char decimalPoint) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::size_t at = 0, significant = 0;
  // `significant` counts mantissa digits from the first non-zero one, trailing zeros included,
  // across both the integer part and the fraction; exponent digits are not counted.
  bool leading = true;  // zeros before the first other digit do not count
  // Skips a run of digits; returns how many.
  const auto digits = [&](bool mantissa) {
    const std::size_t start = at;
    for (; at < text.size() && Digit(text[at]); ++at) {
      if (!mantissa) continue;
      leading = leading && text[at] == '0';
      if (!leading) ++significant;
    }
    return at - start;
  };
  if (at < text.size() && text[at] == '-') ++at;
  const std::size_t integerStart = at;
  const std::size_t integerDigits = digits(true);
  if (integerDigits == 0 || (integerDigits > 1 && text[integerStart] == '0')) {
    return std::nullopt;
  }
  if (at < text.size() && text[at] == decimalPoint) {
    ++at;
    if (digits(true) == 0) return std::nullopt;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits(false) == 0) return std::nullopt;
  }
  // Anything left over refuses the text, such as "1,5" read with '.'. So do more than 15
  // significant digits, trailing zeros included: "0.000123456789012345" (15) is read, but
  // "1.0000000000000000" (17) is not, though its value is 1.
  if (at != text.size() || significant > 15) return std::nullopt;
  double value = 0;
  // fast_float is given the same decimal point, in general format, so both fixed and exponent
  // forms parse; the grammar has already been checked above.
  const auto [end, error] = fast_float::from_chars_advanced(
      text.data(), text.data() + text.size(), value,
      fast_float::parse_options(fast_float::chars_format::general,
                                decimalPoint));
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// The candidates are the written columns that are neither counts nor already number columns. Each
// starts as possibly numeric (number_) and unseen (seen_).
NumberColumns::NumberColumns(const Layout& layout) {
  for (const std::size_t c : layout.written) {
    const bool count =
        std::find(layout.countColumn.begin(), layout.countColumn.end(), c) !=
        layout.countColumn.end();
    const bool number =
        std::find(layout.numberColumns.begin(), layout.numberColumns.end(),
                  c) != layout.numberColumns.end();
    if (!count && !number) labels_.push_back(c);
  }
  number_.assign(labels_.size(), 1);
  seen_.assign(labels_.size(), 0);
}

void NumberColumns::Add(const Record& row) {
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    // A column that has once been disproved is not tested again. A row too short for the column is
    // passed over rather than held against it.
    if (!number_[i] || labels_[i] >= row.fields.size()) continue;
    const std::string& text = row.fields[labels_[i]];
    // Empty fields neither prove nor disprove a column. A single non-empty field that NumberOf,
    // with its default decimal point, refuses makes the column text for good.
    if (text.empty()) continue;
    seen_[i] = 1;
    if (!NumberOf(text)) number_[i] = 0;
  }
}

void NumberColumns::MarkIn(Layout& layout) const {
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    // A column is marked only if every non-empty field was a number and at least one was seen, so
    // a column blank in every row stays text. The marks are appended to layout.numberColumns.
    if (number_[i] && seen_[i]) layout.numberColumns.push_back(labels_[i]);
  }
}

// Result and uncertainty column names are reserved. A header column named exactly like one of them
// is left out; any other is written under its own name or, if that is taken, with _2, _3 and so
// on. Headers site, site, site_2 become site, site_2, site_2_2.
void NameWrittenColumns(Layout& layout) {
  layout.written.clear();
  layout.writtenNames.clear();
  std::set<std::string, std::less<>> used(kResultColumns.begin(),
                                          kResultColumns.end());
  for (std::string& name : UncertaintyColumns(layout.uncertainty)) {
    used.insert(std::move(name));
  }
  // The reserved names are copied before any header name joins `used`, so only they drop a column;
  // a repeated header name is renamed instead.
  const std::set<std::string, std::less<>> results = used;
  for (std::size_t c = 0; c < layout.header.size(); ++c) {
    const std::string& name = layout.header[c];
    if (results.count(name) != 0) continue;
    std::string unique = name;
    for (int n = 2; used.count(unique) != 0; ++n) {
      unique = name + "_" + std::to_string(n);
    }
    used.insert(unique);
    layout.written.push_back(c);
    layout.writtenNames.push_back(std::move(unique));
  }
}

// Header names and cell names are matched through this key. Space, tab, CR and LF around the name
// go before Lower, so a header " UI\r" keys the same as "UI".
std::string NameKey(std::string_view name) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
  };
  while (!name.empty() && space(name.front())) name.remove_prefix(1);
  while (!name.empty() && space(name.back())) name.remove_suffix(1);
  return Lower(name);
}

void RecordReader::EndField() {
  record_.fields.push_back(std::move(field_));
  // The moved-from string is cleared so that the next field starts empty.
  field_.clear();
  state_ = State::kFieldStart;
}

void RecordReader::EndRecord(std::vector<Record>& out) {
  EndField();
  // An empty line is no row; a row of empty fields is.
  const bool empty = record_.fields.size() == 1 &&
                     record_.fields.front().empty() && record_.problem.empty();
  // Bytes that are not UTF-8 (a file read as UTF-8 that is not all UTF-8):
  // the row is not computed, and its fields are written with U+FFFD in their
  // place, so that every output is valid text.
  for (std::size_t f = 0; f < record_.fields.size(); ++f) {
    // Every ill-formed field is repaired, but only the first one is named in the problem, numbered
    // from 1. A problem the reader has already set is kept.
    if (IsUtf8(record_.fields[f])) continue;
    record_.fields[f] = RepairedUtf8(record_.fields[f]);
    if (record_.problem.empty()) {
      record_.problem = "field " + std::to_string(f + 1) +
                        " holds bytes that are not UTF-8 text (shown as "
                        "\xEF\xBF\xBD)";
    }
  }
  // Blank lines are dropped here, and so is a line holding only "" (one empty field). The line
  // counter has already moved past them, so later rows keep their true line numbers.
  if (!empty) out.push_back(std::move(record_));
  // Resetting atStart_ lets the next byte that is not a skipped LF stamp the next record's line.
  record_ = Record{};
  atStart_ = true;
}

// bomMatched_ lasts across calls, so a mark split over two pieces is still dropped. Only a mark at
// the very start of the stream is dropped, because once bomMatched_ reaches the mark's length the
// loop never runs again.
void RecordReader::Feed(std::string_view bytes, std::vector<Record>& out) {
  // The byte-order mark that spreadsheets put before the header.
  while (bomMatched_ < kByteOrderMark.size() && !bytes.empty()) {
    if (bytes.front() != kByteOrderMark[bomMatched_]) {
      // Not a mark after all: what matched so far is text.
      const std::string_view partial = kByteOrderMark.substr(0, bomMatched_);
      // bomMatched_ is set to the full length before the replay, so the recursive Feed skips the
      // mark loop and parses the matched bytes as text. The byte that failed to match is still in
      // `bytes` for the loop below.
      bomMatched_ = kByteOrderMark.size();
      Feed(partial, out);
      break;
    }
    bytes.remove_prefix(1);
    ++bomMatched_;
  }
  for (const char c : bytes) {
    // An LF right after a CR that ended a record is dropped, so CRLF ends one record and counts
    // one line, not two.
    if (afterCarriageReturn_) {
      afterCarriageReturn_ = false;
      if (c == '\n') continue;
    }
    if (atStart_) {
      // A record's line is the line of its first byte; a quoted field that runs over several lines
      // does not change it.
      record_.line = line_;
      atStart_ = false;
    }
    switch (state_) {
      case State::kQuoted:
        if (c == '"') {
          state_ = State::kQuoteInQuoted;
        } else {
          // An LF inside quotes is kept in the field but still counts a line, so that later
          // records and quoteLine_ stay right; a CR inside quotes counts none.
          if (c == '\n') ++line_;
          field_ += c;
        }
        continue;
      case State::kQuoteInQuoted:
        if (c == '"') {  // a doubled quote stands for one
          field_ += c;
          state_ = State::kQuoted;
          continue;
        }
        state_ = State::kUnquoted;
        // After a closing quote, the delimiter, CR and LF are handled below as usual. Any other
        // byte is kept but marks the row, once: "ab"c gives the field abc and a problem for field
        // 1.
        if (c != delimiter_ && c != '\n' && c != '\r' &&
            record_.problem.empty()) {
          record_.problem = "a quoted field (field " +
                            std::to_string(record_.fields.size() + 1) +
                            ") goes on after its closing quote";
        }
        break;
      case State::kFieldStart:
        if (c == '"') {
          state_ = State::kQuoted;
          // Only a quote at a field's start opens quoting: ab"c is kept as it stands. quoteLine_
          // names the quote's line in Finish's message.
          quoteLine_ = line_;
          continue;
        }
        state_ = State::kUnquoted;
        break;
      case State::kUnquoted:
        break;
    }
    if (c == delimiter_) {
      EndField();
    } else if (c == '\n' || c == '\r') {
      ++line_;
      afterCarriageReturn_ = c == '\r';
      EndRecord(out);
    } else {
      field_ += c;
    }
  }
}

void RecordReader::Finish(std::vector<Record>& out) {
  // Text that ends inside quotes keeps what it read in the last field, and the row is marked with
  // the line where that quote opened.
  if (state_ == State::kQuoted && record_.problem.empty()) {
    record_.problem = "the quote that opens field " +
                      std::to_string(record_.fields.size() + 1) + " on line " +
                      std::to_string(quoteLine_) + " is never closed";
  }
  // atStart_ is false when a record has started and no line end followed, so text without a final
  // newline still yields its last row.
  if (!atStart_) EndRecord(out);
}

// Commas, semicolons and tabs are counted outside quotes on the first line, up to its LF. A tab
// wins when it outnumbers commas and at least equals semicolons; a semicolon wins when it
// outnumbers commas; otherwise the answer is ','. "a;b\tc" gives a tab, and "a,b;c;d" gives ';'.
char DetectDelimiter(std::string_view headerLine) {
  std::size_t comma = 0, semicolon = 0, tab = 0;
  bool quoted = false;
  for (const char c : headerLine) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n') break;
    comma += c == ',';
    semicolon += c == ';';
    tab += c == '\t';
  }
  if (tab > comma && tab >= semicolon) return '\t';
  if (semicolon > comma) return ';';
  return ',';
}

Layout FindCountColumns(const std::vector<std::string>& header) {
  Layout layout;
  layout.header = header;
  std::array<std::vector<std::size_t>, kCellCount> found;
  for (std::size_t column = 0; column < header.size(); ++column) {
    const std::string key = NameKey(header[column]);
    for (int k = 0; k < kCellCount; ++k) {
      // Every match is kept, not just the first, so that duplicates can be reported.
      if (key == NameKey(kCellNames[k])) found[k].push_back(column);
    }
  }
  std::vector<std::string> missing, doubled;
  for (const Cell cell : kWrittenOrder) {
    if (found[cell].empty()) missing.emplace_back(kCellNames[cell]);
    if (found[cell].size() > 1) {
      std::string columns;
      for (const std::size_t c : found[cell]) {
        // Columns are given 1-based: a cell found in the 3rd and 7th columns reads "(columns 3 and
        // 7)".
        columns += (columns.empty() ? "" : " and ") + std::to_string(c + 1);
      }
      doubled.push_back(std::string(kCellNames[cell]) + " (columns " + columns +
                        ")");
    }
    // countColumn is set only for a cell with exactly one column.
    if (found[cell].size() == 1) layout.countColumn[cell] = found[cell][0];
  }
  NameWrittenColumns(layout);
  // Joins names as "a", "a and b", "a, b and c".
  const auto list = [](const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
      text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
  };
  // The errors come in a fixed order: no count column at all, then some missing, then doubled. A
  // sheet that both lacks and doubles columns hears only of the missing ones.
  if (missing.size() == kCellCount) {
    throw FileError(
        "no column is named UI, UG, IG, UIG, U, I, G or other: the first row "
        "must name the eight count columns (in any order, any letter case).");
  }
  if (!missing.empty()) {
    throw FileError(
        std::string(missing.size() == 1 ? "no column is named "
                                        : "no columns are named ") +
        list(missing) +
        ": each of the eight counts UI, UG, IG, UIG, U, I, G and other needs "
        "a column of that name (in any order, any letter case).");
  }
  if (!doubled.empty()) {
    throw FileError("more than one column is named " + list(doubled) +
                    ": each count needs exactly one column.");
  }
  return layout;
}

std::string RowProblem(const Record& row, std::size_t columns) {
  // A problem the reader set comes before a wrong field count. Either way, the sentence begins
  // with the record's line.
  if (row.problem.empty() && row.fields.size() == columns) return {};
  return "Line " + std::to_string(row.line) + " cannot be read: " +
         (!row.problem.empty()
              ? row.problem
              : "it has " + Plural(row.fields.size(), "field", "fields") +
                    " where the header row has " + std::to_string(columns)) +
         ".";
}

RunOutcome ComputeRow(const Record& row, const Layout& layout,
                      const ReadingRules& rules, std::int64_t number,
                      BootstrapWorkspace* workspace) {
  const std::string line = std::to_string(row.line);
  // An unreadable row gets an outcome that carries only its sentence. Past this test the row has
  // as many fields as the header, so the count columns, which index the header, index the row too.
  if (std::string problem = RowProblem(row, layout.header.size());
      !problem.empty()) {
    RunOutcome outcome;
    outcome.sentence = std::move(problem);
    return outcome;
  }
  CountTexts texts;
  std::array<std::string, kCellCount> nameText;
  CellNames names;
  for (int k = 0; k < kCellCount; ++k) {
    const auto cell = static_cast<Cell>(k);
    const std::size_t column = layout.countColumn[cell];
    TextOf(texts, cell) = row.fields[column];
    nameText[k] = layout.header[column] + " on line " + line;
    names[k] = nameText[k];
  }
  const std::string where = "line " + line;
  RunOutcome outcome = RunTable(texts, names, rules.decimalPoint,
                                RShown::kTwoDecimals, FileWords(where));
  // Without a workspace from the caller, a local one serves for this row.
  BootstrapWorkspace own;
  AddUncertaintyFigures(outcome, names, static_cast<std::uint64_t>(number),
                        layout.uncertainty, workspace ? *workspace : own);
  return outcome;
}

char DelimiterOf(Format format) {
  switch (format) {
    case Format::kTsv:
      return '\t';
    case Format::kSemicolons:
      return ';';
    // Every other format falls back to ',', JSON lines included.
    default:
      return ',';
  }
}

void AppendFigure(std::string& out, std::string_view text, Format format,
                  char decimalPoint) {
  const std::size_t start = out.size();
  out += text;
  // Only the semicolon format with ',' as its decimal point rewrites a figure, and only the part
  // just appended: "0.25" becomes "0,25".
  if (format == Format::kSemicolons && decimalPoint == ',') {
    std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(),
                 '.', ',');
  }
}

std::string HeaderLine(const Layout& layout, Format format) {
  if (format == Format::kJsonLines) return {};
  const char delimiter = DelimiterOf(format);
  std::string out;
  for (const std::string& name : layout.writtenNames) {
    AppendField(out, name, delimiter);
    out += delimiter;
  }
  // The columns come in AppendRow's order: written names, then the result columns but the last,
  // then the uncertainty columns, then the last result column. Only the written names are quoted
  // as needed.
  for (std::size_t i = 0; i + 1 < kResultColumns.size(); ++i) {
    out += kResultColumns[i];
    out += delimiter;
  }
  for (const std::string& name : UncertaintyColumns(layout.uncertainty)) {
    out += name;
    out += delimiter;
  }
  out += kResultColumns.back();
  out += '\n';
  return out;
}

void AppendRow(std::string& out, const Record& row, const Layout& layout,
               const RunOutcome& outcome, Format format, char decimalPoint) {
  static constexpr Figure kFigures[] = {Figure::kT, Figure::kI, Figure::kR,
                                        Figure::kConvergence};
  // A row counts as computed when its T figure is shown; its iteration count, and JSON's 0 for
  // blank counts, depend on it.
  const bool ran = outcome[Figure::kT].change == FigureText::Change::kShow;
  if (format == Format::kJsonLines) {
    nlohmann::ordered_json object;
    const auto numeric = [&](std::size_t c) {
      return std::find(layout.countColumn.begin(), layout.countColumn.end(),
                       c) != layout.countColumn.end() ||
             std::find(layout.numberColumns.begin(), layout.numberColumns.end(),
                       c) != layout.numberColumns.end();
    };
    // Counts are parsed with the sheet's decimal point and other number columns with '.'; fields
    // of text columns stay strings.
    for (std::size_t w = 0; w < layout.written.size(); ++w) {
      const std::size_t c = layout.written[w];
      const std::string& field = FieldOrEmpty(row, c);
      const bool count =
          std::find(layout.countColumn.begin(), layout.countColumn.end(), c) !=
          layout.countColumn.end();
      // A blank count was read as 0, and the figures beside it computed
      // with 0: the record says so rather than null.
      object[layout.writtenNames[w]] =
          count && ran && IsBlankCount(field) ? nlohmann::ordered_json(0)
          : numeric(c) ? JsonOf(field, count ? decimalPoint : '.')
                       : nlohmann::ordered_json(field);
    }
    // The figures follow as the very texts the other formats write, as JSON
    // numbers, so that every format reads the same digits.
    std::string line = object.dump(
        -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // The library dumps the written columns, replacing invalid UTF-8 rather than throwing. The
    // closing brace is then dropped so the figures can be appended as raw text.
    line.pop_back();  // the closing brace
    const auto member = [&line](std::string_view name, std::string_view value) {
      // No comma follows '{': with no written columns the dump was "{}", and the first member
      // opens the object.
      if (line.back() != '{') line += ',';
      line += '"';
      line += name;
      line += "\":";
      line += value;
    };
    for (std::size_t i = 0; i < std::size(kFigures); ++i) {
      const FigureText& figure = outcome[kFigures[i]];
      // A figure that is not shown is null; a shown one is its text, unquoted, as the other
      // formats write it.
      member(kResultColumns[i], figure.change == FigureText::Change::kShow
                                    ? std::string_view(figure.text)
                                    : "null");
    }
    member("iterations", ran ? std::to_string(outcome.iterations) : "null");
    const std::vector<std::string> more =
        UncertaintyColumns(layout.uncertainty);
    for (std::size_t i = 0; i < more.size(); ++i) {
      const bool shown = i < outcome.more.size() &&
                         outcome.more[i].change == FigureText::Change::kShow;
      member(more[i], shown ? std::string_view(outcome.more[i].text) : "null");
    }
    // The sentence goes through the library so that its quotes and control characters are escaped;
    // an empty sentence is null.
    member("error",
           outcome.sentence.empty()
               ? std::string("null")
               : nlohmann::ordered_json(outcome.sentence)
                     .dump(-1, ' ', false,
                           nlohmann::ordered_json::error_handler_t::replace));
    out += line;
    out += "}\n";
    return;
  }
  const char delimiter = DelimiterOf(format);
  // The text formats write HeaderLine's columns: each written field, the four figures, iterations,
  // the uncertainty figures and the sentence. A figure that is not shown, or the iterations of a
  // row not computed, is left as an empty cell.
  for (const std::size_t c : layout.written) {
    AppendField(out, FieldOrEmpty(row, c), delimiter);
    out += delimiter;
  }
  for (const Figure f : kFigures) {
    if (outcome[f].change == FigureText::Change::kShow) {
      AppendFigure(out, outcome[f].text, format, decimalPoint);
    }
    out += delimiter;
  }
  if (ran) out += std::to_string(outcome.iterations);
  out += delimiter;
  const std::size_t more = UncertaintyColumns(layout.uncertainty).size();
  for (std::size_t i = 0; i < more; ++i) {
    if (i < outcome.more.size() &&
        outcome.more[i].change == FigureText::Change::kShow) {
      AppendFigure(out, outcome.more[i].text, format, decimalPoint);
    }
    out += delimiter;
  }
  // Unlike the figures, the sentence is quoted as needed, and it ends the line with no delimiter
  // after it.
  AppendField(out, outcome.sentence, delimiter);
  out += '\n';
}

std::vector<Record> ReadRecords(std::string_view text,
                                const ReadingRules& rules) {
  // The delimiter is guessed from the text without its byte-order mark. The reader is still fed
  // the whole text, since it drops the mark itself.
  const std::string_view unmarked =
      text.substr(0, kByteOrderMark.size()) == kByteOrderMark
          ? text.substr(kByteOrderMark.size())
          : text;
  // A non-zero delimiter in rules overrides detection.
  RecordReader reader(rules.delimiter ? rules.delimiter
                                      : DetectDelimiter(unmarked));
  std::vector<Record> records;
  reader.Feed(text, records);
  reader.Finish(records);
  // Text holding only a mark or blank lines yields no record and is refused.
  if (records.empty()) {
    throw FileError("the text is empty: its first row must name the columns.");
  }
  return records;
}

Sheet ReadSheet(std::string_view text, const ReadingRules& rules) {
  std::vector<Record> records = ReadRecords(text, rules);
  Sheet sheet;
  // The first record is the header, and FindCountColumns throws if its count columns are missing
  // or doubled. The rest are moved into the sheet.
  sheet.layout = FindCountColumns(records.front().fields);
  sheet.rows.assign(std::make_move_iterator(records.begin() + 1),
                    std::make_move_iterator(records.end()));
  return sheet;
}

bool ConvertText(std::string_view text, std::string& out, Format format,
                 const ReadingRules& rules) {
  Sheet sheet = ReadSheet(text, rules);
  // Only JSON lines needs number columns, and finding them takes a full pass over the rows before
  // any row is written.
  if (format == Format::kJsonLines) {
    NumberColumns numbers(sheet.layout);
    for (const Record& row : sheet.rows) numbers.Add(row);
    numbers.MarkIn(sheet.layout);
  }
  out += HeaderLine(sheet.layout, format);
  bool all = true;
  for (const Record& row : sheet.rows) {
    const RunOutcome outcome = ComputeRow(row, sheet.layout, rules);
    // Returns true only if no row carried a sentence; every row is written either way.
    all = all && outcome.sentence.empty();
    AppendRow(out, row, sheet.layout, outcome, format, rules.decimalPoint);
  }
  return all;
}

}  // namespace quindle::tables
