// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// What the Many tables view's workers ask of the WebAssembly build: a sheet
// read and its rows computed, every text as quindle-tables writes it; and
// a whole file converted at once, for the cross-check against the tool.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "run/run.h"
#include "tables/decimal_comma.h"
#include "tables/table_file.h"
#include "tables/workbook.h"

namespace {

using emscripten::val;

// Embind hands std::string over as UTF-8.
val Text(std::string_view text) { return val(std::string(text)); }

// A whole file of tables, as quindle-tables writes it as CSV: `output` holds
// the file, or `error` says why it cannot be read at all.
val ConvertTables(const std::string& text, bool decimalComma) {
  namespace tables = quindle::tables;
  tables::ReadingRules rules;
  if (decimalComma) rules.decimalPoint = ',';
  val result = val::object();
  std::string output;
  try {
    result.set("allComputed",
               tables::ConvertText(text, output, tables::Format::kCsv, rules));
    result.set("output", Text(output));
    result.set("error", Text(""));
  } catch (const tables::FileError& e) {
    result.set("error", Text(e.what()));
  }
  return result;
}

// A sheet of the Many tables view, read once by each of the page's workers,
// which then compute its rows a piece at a time. Every text the view shows
// or writes comes from here, as the tool writes it; the page gets bytes, so
// a file's bytes come back unchanged whatever their encoding.
class TablesSheet {
 public:
  // The sheet's text arrives in pieces: the pasted text as UTF-8, or the
  // bytes of a file.
  void Append(const std::string& bytes) { text_ += bytes; }

  // Reads the text: with decimal commas when `decimalComma` (the box is
  // ticked), or, when `recognise`, if the sheet is recognised as writing its
  // counts so. `name` names the sheet in what the view says. `sure` holds
  // what the How sure boxes ask for: `standardErrors`, and `bootstrap` with
  // the texts of `replicates`, `level` and `seed`, read as the tool reads
  // --bootstrap, --level and --seed.
  void Read(bool decimalComma, bool recognise, const std::string& name,
            const val& sure) {
    namespace tables = quindle::tables;
    name_ = name;
    try {
      sheet_ = tables::ReadSheet(text_, rules_);
      error_ = Ask(sure, sheet_.layout.uncertainty);
      tables::NameWrittenColumns(sheet_.layout);
      const std::string_view unmarked =
          std::string_view(text_).substr(0, 3) == "\xEF\xBB\xBF"
              ? std::string_view(text_).substr(3)
              : std::string_view(text_);
      const char delimiter = tables::DetectDelimiter(unmarked);
      recognised_ = !decimalComma && recognise &&
                    tables::UsesDecimalComma(delimiter, sheet_.layout,
                                             sheet_.rows);
      if (decimalComma || recognised_) rules_.decimalPoint = ',';
    } catch (const tables::FileError& e) {
      error_ = e.what();
    }
    text_ = std::string();
  }

  // The sentence for `rows` rows refused for a comma in a count.
  std::string Advice(double rows) const {
    return quindle::tables::DecimalCommaAdvice(
        static_cast<std::size_t>(rows), "tick Decimal comma");
  }

  // The sheet as a whole: `error` says why it cannot be read at all;
  // otherwise its column names, which of them hold counts, its number of
  // rows, and the header lines of the CSV and tab-separated output.
  val Describe() const {
    namespace tables = quindle::tables;
    val result = val::object();
    result.set("error", Text(error_));
    val header = val::array();
    val counts = val::array();
    val results = val::array();
    if (error_.empty()) {
      std::vector<std::string> names(tables::kResultColumns.begin(),
                                     tables::kResultColumns.end() - 1);
      for (std::string& more :
           quindle::UncertaintyColumns(sheet_.layout.uncertainty)) {
        names.push_back(std::move(more));
      }
      names.emplace_back(tables::kResultColumns.back());
      for (const std::string& name : names) {
        results.call<void>("push", Text(name));
      }
      for (const std::string& name : sheet_.layout.header) {
        header.call<void>("push", Text(name));
      }
      for (const std::size_t column : sheet_.layout.countColumn) {
        counts.call<void>("push", static_cast<double>(column));
      }
      result.set("csvHeader",
                 Bytes(tables::HeaderLine(sheet_.layout, tables::Format::kCsv)));
      result.set("tsvHeader",
                 Bytes(tables::HeaderLine(sheet_.layout, tables::Format::kTsv)));
    }
    result.set("header", header);
    result.set("countColumns", counts);
    result.set("results", results);
    result.set("bands", sheet_.layout.uncertainty.replicates > 0);
    result.set("decimalComma", rules_.decimalPoint == ',');
    result.set("note", Text(recognised_
                                ? tables::DecimalCommaNote(name_)
                                : std::string()));
    result.set("rows", static_cast<double>(sheet_.rows.size()));
    return result;
  }

  // The workbook quindle-tables writes for the sheet, its every row
  // computed again: the view's rows are spread over the workers.
  val WorkbookBytes() const {
    std::string out;
    if (error_.empty()) quindle::tables::WriteWorkbook(sheet_, rules_, out);
    return Bytes(out);
  }

  // Rows [from, to): the line each starts on, as errors name it; their CSV and tab-separated output lines; every cell
  // of the row as written (the row's fields as the header names them, then
  // the result columns Describe names) as UTF-8 bytes with each cell's start in
  // `offsets`, one more offset closing the last; T, I and R as the view's
  // table shows them, with two decimals as papers give them ("107.00"), in
  // `rounded`, three a row with their starts in `roundedOffsets`; T, I and R
  // as numbers for the chart, NaN where a figure is absent; with a
  // bootstrap, the BCa bounds T_lo, T_hi, I_lo, I_hi, R_lo, R_hi the same
  // way in `bounds`, six a row; and which rows were refused. A row's
  // resamples are drawn for its number in the sheet, as the tool numbers
  // rows, so a seed gives the tool's intervals.
  val Compute(double fromRow, double toRow) {
    namespace tables = quindle::tables;
    const auto from = static_cast<std::size_t>(fromRow);
    const auto to = std::min(static_cast<std::size_t>(toRow),
                             sheet_.rows.size());
    std::string csv, tsv, cells, rounded;
    std::vector<std::uint32_t> offsets, roundedOffsets;
    std::vector<double> values, bounds;
    const quindle::UncertaintyRequest& sure = sheet_.layout.uncertainty;
    const std::size_t firstBound = sure.standardErrors ? 5 : 0;
    std::vector<std::uint8_t> refused;
    std::vector<double> lines;
    double commaRefused = 0;
    const tables::Layout& layout = sheet_.layout;
    for (std::size_t r = from; r < to; ++r) {
      const tables::Record& row = sheet_.rows[r];
      const quindle::RunOutcome outcome =
          tables::ComputeRow(row, layout, rules_,
                             static_cast<std::int64_t>(r) + 1, &workspace_);
      tables::AppendRow(csv, row, layout, outcome, tables::Format::kCsv,
                        rules_.decimalPoint);
      tables::AppendRow(tsv, row, layout, outcome, tables::Format::kTsv,
                        rules_.decimalPoint);
      const auto cell = [&](std::string_view text) {
        offsets.push_back(static_cast<std::uint32_t>(cells.size()));
        cells += text;
      };
      for (std::size_t c = 0; c < layout.header.size(); ++c) {
        cell(c < row.fields.size() ? std::string_view(row.fields[c])
                                   : std::string_view());
      }
      for (const quindle::Figure f :
           {quindle::Figure::kT, quindle::Figure::kI, quindle::Figure::kR,
            quindle::Figure::kConvergence}) {
        const quindle::FigureText& figure = outcome[f];
        const bool shown =
            figure.change == quindle::FigureText::Change::kShow;
        cell(shown ? std::string_view(figure.text) : std::string_view());
        if (f != quindle::Figure::kConvergence) {
          values.push_back(shown ? figure.value : std::nan(""));
          roundedOffsets.push_back(static_cast<std::uint32_t>(rounded.size()));
          if (shown) rounded += fmt::format("{:.2f}", figure.value);
        }
      }
      const bool ran = outcome[quindle::Figure::kT].change ==
                       quindle::FigureText::Change::kShow;
      cell(ran ? std::to_string(outcome.iterations) : std::string());
      for (const quindle::FigureText& more : outcome.more) {
        cell(more.change == quindle::FigureText::Change::kShow
                 ? std::string_view(more.text)
                 : std::string_view());
      }
      for (std::size_t b = 0; b < 6 && sure.replicates > 0; ++b) {
        const std::size_t k = firstBound + b;
        const bool shown = k < outcome.more.size() &&
                           outcome.more[k].change ==
                               quindle::FigureText::Change::kShow;
        bounds.push_back(shown ? outcome.more[k].value : std::nan(""));
      }
      cell(outcome.sentence);
      refused.push_back(outcome.sentence.empty() ? 0 : 1);
      lines.push_back(static_cast<double>(row.line));
      if (!outcome.sentence.empty() && rules_.decimalPoint == '.' &&
          tables::HasDecimalCommaCount(row, layout)) {
        ++commaRefused;
      }
    }
    offsets.push_back(static_cast<std::uint32_t>(cells.size()));
    roundedOffsets.push_back(static_cast<std::uint32_t>(rounded.size()));
    val result = val::object();
    result.set("csv", Bytes(csv));
    result.set("tsv", Bytes(tsv));
    result.set("cells", Bytes(cells));
    result.set("offsets", Copy("Uint32Array", offsets));
    result.set("rounded", Bytes(rounded));
    result.set("roundedOffsets", Copy("Uint32Array", roundedOffsets));
    result.set("values", Copy("Float64Array", values));
    result.set("bounds", Copy("Float64Array", bounds));
    result.set("refused", Copy("Uint8Array", refused));
    result.set("lines", Copy("Float64Array", lines));
    result.set("commaRefused", commaRefused);
    return result;
  }

 private:
  // Fills `request` from `sure`; the sentence for a value the tool would
  // refuse, empty when there is none.
  static std::string Ask(const val& sure,
                         quindle::UncertaintyRequest& request) {
    request.standardErrors = sure["standardErrors"].as<bool>();
    if (!sure["bootstrap"].as<bool>()) return {};
    const std::string replicates = sure["replicates"].as<std::string>();
    const std::string level = sure["level"].as<std::string>();
    const std::string seed = sure["seed"].as<std::string>();
    for (const std::string& problem :
         {quindle::ReplicatesProblem(replicates),
          quindle::LevelProblem(level), quindle::SeedProblem(seed)}) {
      if (!problem.empty()) return problem + ".";
    }
    const double b = std::strtod(replicates.c_str(), nullptr);
    const double l = std::strtod(level.c_str(), nullptr);
    const double s = std::strtod(seed.c_str(), nullptr);
    request.replicates = static_cast<int>(b);
    request.level = l;
    request.seed = static_cast<std::uint64_t>(s);
    return {};
  }

  // A copy the page keeps, the module's memory being reused by the next call.
  template <typename T>
  static val Copy(const char* type, const std::vector<T>& items) {
    return val::global(type).new_(
        emscripten::typed_memory_view(items.size(), items.data()));
  }
  static val Bytes(const std::string& text) {
    return val::global("Uint8Array")
        .new_(emscripten::typed_memory_view(
            text.size(), reinterpret_cast<const std::uint8_t*>(text.data())));
  }

  std::string text_;
  std::string name_;
  quindle::tables::ReadingRules rules_;
  quindle::tables::Sheet sheet_;
  std::string error_;
  bool recognised_ = false;
  quindle::BootstrapWorkspace workspace_;
};

}  // namespace

EMSCRIPTEN_BINDINGS(quindle_tables) {
  emscripten::function("convertTables", &ConvertTables);
  emscripten::class_<TablesSheet>("TablesSheet")
      .constructor<>()
      .function("append", &TablesSheet::Append)
      .function("read", &TablesSheet::Read)
      .function("advice", &TablesSheet::Advice)
      .function("describe", &TablesSheet::Describe)
      .function("compute", &TablesSheet::Compute)
      .function("workbook", &TablesSheet::WorkbookBytes);
}
