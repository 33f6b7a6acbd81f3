// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// What the Many tables view's workers ask of the WebAssembly build: a sheet
// read and its rows computed, every text as quindle-tables writes it; and
// a whole file converted at once, for the cross-check against the tool.
#include <emscripten/bind.h>
#include <emscripten/val.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calc/text.h"
#include "calc/utf8.h"
#include "run/run.h"
#include "sheets/actor_file.h"
#include "sheets/decimal_comma.h"
#include "sheets/table_file.h"
#include "workbook/workbook.h"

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
  // counts so. `name` names the sheet in what the view says. `actors` are
  // the letters of the Actors box, as the tool reads --actors; empty: those
  // the count columns name. `sure` holds what the How sure boxes ask for:
  // `standardErrors`, and `bootstrap` with the texts of `replicates`, `level`
  // and `seed`, read as the tool reads --bootstrap, --level and --seed.
  void Read(bool decimalComma, bool recognise, const std::string& name,
            const std::string& actors, const val& sure) {
    namespace tables = quindle::tables;
    name_ = name;
    try {
      std::vector<tables::Record> records = tables::ReadRecords(text_, rules_);
      const std::vector<std::string>& header = records.front().fields;
      try {
        letters_ = actors.empty() ? tables::ActorsOfHeader(header)
                                  : quindle::ActorLetters(actors);
      } catch (const std::invalid_argument& e) {
        throw tables::FileError(std::string("Actors: ") + e.what());
      }
      std::vector<std::size_t> counts;
      if (Many()) {
        quindle::UncertaintyRequest request;
        error_ = Ask(sure, request);
        actorLayout_ = tables::FindActorColumns(header, letters_, request);
        counts = actorLayout_.countColumn;
        const std::string labels =
            tables::CountLikeLabelsNote(actorLayout_, "in the Actors box");
        if (!labels.empty()) notes_.push_back(Capital(labels));
      } else {
        sheet_.layout = tables::FindCountColumns(header);
        counts.assign(sheet_.layout.countColumn.begin(),
                      sheet_.layout.countColumn.end());
        error_ = Ask(sure, sheet_.layout.uncertainty);
        tables::NameWrittenColumns(sheet_.layout);
      }
      sheet_.rows.assign(std::make_move_iterator(records.begin() + 1),
                         std::make_move_iterator(records.end()));
      std::string_view unmarked = text_;
      if (unmarked.starts_with(quindle::kByteOrderMark)) {
        unmarked.remove_prefix(quindle::kByteOrderMark.size());
      }
      const char delimiter = tables::DetectDelimiter(unmarked);
      recognised_ = !decimalComma && recognise &&
                    tables::UsesDecimalComma(delimiter, counts, sheet_.rows);
      if (decimalComma || recognised_) rules_.decimalPoint = ',';
      counts_ = std::move(counts);
      figureColumns_ = FigureColumns();
    } catch (const tables::FileError& e) {
      error_ = e.what();
    }
    text_ = std::string();
  }

  // The sentence for `rows` rows refused for a comma in a count.
  std::string Advice(double rows) const {
    return quindle::tables::DecimalCommaAdvice(static_cast<std::size_t>(rows),
                                               "tick Decimal comma");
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
    val numbers = val::array();
    val figures = val::array();
    if (error_.empty()) {
      std::vector<std::string> names;
      if (Many()) {
        for (const tables::ActorColumn& column : actorLayout_.columns) {
          names.push_back(column.name);
          numbers.call<void>("push", column.number);
        }
      } else {
        names.assign(tables::kResultColumns.begin(),
                     tables::kResultColumns.end() - 1);
        for (std::string& more :
             quindle::UncertaintyColumns(sheet_.layout.uncertainty)) {
          names.push_back(std::move(more));
        }
        names.emplace_back(tables::kResultColumns.back());
        for (std::size_t c = 0; c < names.size(); ++c) {
          numbers.call<void>("push", c + 1 < names.size());
        }
      }
      for (const std::size_t c : FigureColumns()) {
        figures.call<void>("push", static_cast<double>(c));
      }
      for (const std::string& name : names) {
        results.call<void>("push", Text(name));
      }
      const std::vector<std::string>& written =
          Many() ? actorLayout_.header : sheet_.layout.header;
      for (const std::string& name : written) {
        header.call<void>("push", Text(name));
      }
      for (const std::size_t column : counts_) {
        counts.call<void>("push", static_cast<double>(column));
      }
      for (const auto& [key, format] :
           {std::pair{"csvHeader", tables::Format::kCsv},
            std::pair{"tsvHeader", tables::Format::kTsv},
            std::pair{"semicolonHeader", tables::Format::kSemicolons}}) {
        result.set(
            key,
            Bytes(Many() ? tables::ActorHeaderLine(actorLayout_, format, false)
                         : tables::HeaderLine(sheet_.layout, format)));
      }
    }
    result.set("header", header);
    result.set("countColumns", counts);
    result.set("results", results);
    result.set("numbers", numbers);
    result.set("figures", figures);
    result.set("actors", Text(error_.empty() ? letters_ : std::string()));
    result.set("bands", !Many() && sheet_.layout.uncertainty.replicates > 0);
    result.set("decimalComma", rules_.decimalPoint == ',');
    std::vector<std::string> notes = notes_;
    if (recognised_)
      notes.insert(notes.begin(), tables::DecimalCommaNote(name_));
    std::string note;
    for (const std::string& n : notes) note += (note.empty() ? "" : " ") + n;
    result.set("note", Text(note));
    result.set("rows", static_cast<double>(sheet_.rows.size()));
    return result;
  }

  // The workbook quindle-tables writes for a sheet of U, I and G, its every
  // row computed again: the view's rows are spread over the workers.
  val WorkbookBytes() const {
    std::string out;
    if (error_.empty() && !Many()) {
      quindle::tables::WriteWorkbook(sheet_, rules_, out);
    }
    return Bytes(out);
  }

  // Rows [from, to): the line each starts on, as errors name it; their CSV,
  // tab-separated and (for counts read with decimal commas) ';'-separated
  // output lines; every cell of the row as written (the row's fields as the
  // header names them, then the result columns Describe names) as UTF-8
  // bytes with each cell's start in `offsets`, one more offset closing the
  // last; the figures Describe lists as the view's table shows them, with
  // two decimals as papers give them ("107.00"), in `rounded`, with their
  // starts in `roundedOffsets`, and as numbers for the chart in `values`,
  // NaN where a figure is absent; with a bootstrap, the BCa bounds T_lo,
  // T_hi, I_lo, I_hi, R_lo, R_hi the same way in `bounds`, six a row; and
  // which rows were refused. A row's resamples are drawn for its number in
  // the sheet, as the tool numbers rows, so a seed gives the tool's
  // intervals.
  val Compute(double fromRow, double toRow) {
    const auto from = static_cast<std::size_t>(fromRow);
    const auto to =
        std::min(static_cast<std::size_t>(toRow), sheet_.rows.size());
    Piece piece;
    for (std::size_t r = from; r < to; ++r) {
      const quindle::tables::Record& row = sheet_.rows[r];
      const bool refused =
          Many() ? ComputeMany(row, r, piece) : ComputeThree(row, r, piece);
      piece.refused.push_back(refused ? 1 : 0);
      piece.lines.push_back(static_cast<double>(row.line));
      if (refused && rules_.decimalPoint == '.' &&
          quindle::tables::HasDecimalCommaCount(row, counts_)) {
        ++piece.commaRefused;
      }
    }
    piece.offsets.push_back(static_cast<std::uint32_t>(piece.cells.size()));
    piece.roundedOffsets.push_back(
        static_cast<std::uint32_t>(piece.rounded.size()));
    val result = val::object();
    result.set("csv", Bytes(piece.csv));
    result.set("tsv", Bytes(piece.tsv));
    result.set("semicolons", Bytes(piece.semicolons));
    result.set("cells", Bytes(piece.cells));
    result.set("offsets", Copy("Uint32Array", piece.offsets));
    result.set("rounded", Bytes(piece.rounded));
    result.set("roundedOffsets", Copy("Uint32Array", piece.roundedOffsets));
    result.set("values", Copy("Float64Array", piece.values));
    result.set("bounds", Copy("Float64Array", piece.bounds));
    result.set("refused", Copy("Uint8Array", piece.refused));
    result.set("lines", Copy("Float64Array", piece.lines));
    result.set("commaRefused", piece.commaRefused);
    return result;
  }

 private:
  // What Compute gathers for a piece of rows.
  struct Piece {
    std::string csv, tsv, semicolons, cells, rounded;
    std::vector<std::uint32_t> offsets, roundedOffsets;
    std::vector<double> values, bounds, lines;
    std::vector<std::uint8_t> refused;
    double commaRefused = 0;

    void Cell(std::string_view text) {
      offsets.push_back(static_cast<std::uint32_t>(cells.size()));
      cells += text;
    }
    // A figure of the chart and of the table's two decimals.
    void Figure(bool shown, double value) {
      values.push_back(shown ? value : std::nan(""));
      roundedOffsets.push_back(static_cast<std::uint32_t>(rounded.size()));
      if (shown) rounded += fmt::format("{:.2f}", value);
    }
    void Fields(const quindle::tables::Record& row, std::size_t columns) {
      for (std::size_t c = 0; c < columns; ++c) {
        Cell(c < row.fields.size() ? std::string_view(row.fields[c])
                                   : std::string_view());
      }
    }
  };

  // Whether the sheet has actors other than the window's three.
  bool Many() const { return letters_ != "UIG"; }

  // The result columns drawn and shown with two decimals: T, I and R, or
  // every figure in millibits.
  std::vector<std::size_t> FigureColumns() const {
    if (!Many()) return {0, 1, 2};
    std::vector<std::size_t> columns;
    const std::string_view unit = "_mbit";
    for (std::size_t c = 0; c < actorLayout_.columns.size(); ++c) {
      const std::string_view name = actorLayout_.columns[c].name;
      if (name.size() > unit.size() &&
          name.substr(name.size() - unit.size()) == unit) {
        columns.push_back(c);
      }
    }
    return columns;
  }

  // A row of the window's three actors, the `r`th of the sheet; whether it
  // was refused.
  bool ComputeThree(const quindle::tables::Record& row, std::size_t r,
                    Piece& piece) {
    namespace tables = quindle::tables;
    const tables::Layout& layout = sheet_.layout;
    const quindle::UncertaintyRequest& sure = layout.uncertainty;
    const std::size_t firstBound = sure.standardErrors ? 5 : 0;
    const quindle::RunOutcome outcome = tables::ComputeRow(
        row, layout, rules_, static_cast<std::int64_t>(r) + 1, &workspace_);
    const char point = rules_.decimalPoint;
    tables::AppendRow(piece.csv, row, layout, outcome, tables::Format::kCsv,
                      point);
    tables::AppendRow(piece.tsv, row, layout, outcome, tables::Format::kTsv,
                      point);
    if (point == ',') {
      tables::AppendRow(piece.semicolons, row, layout, outcome,
                        tables::Format::kSemicolons, point);
    }
    piece.Fields(row, layout.header.size());
    for (const quindle::Figure f :
         {quindle::Figure::kT, quindle::Figure::kI, quindle::Figure::kR,
          quindle::Figure::kConvergence}) {
      const quindle::FigureText& figure = outcome[f];
      const bool shown = figure.change == quindle::FigureText::Change::kShow;
      piece.Cell(shown ? std::string_view(figure.text) : std::string_view());
      if (f != quindle::Figure::kConvergence) piece.Figure(shown, figure.value);
    }
    const bool ran = outcome[quindle::Figure::kT].change ==
                     quindle::FigureText::Change::kShow;
    piece.Cell(ran ? std::to_string(outcome.iterations) : std::string());
    for (const quindle::FigureText& more : outcome.more) {
      piece.Cell(more.change == quindle::FigureText::Change::kShow
                     ? std::string_view(more.text)
                     : std::string_view());
    }
    for (std::size_t b = 0; b < 6 && sure.replicates > 0; ++b) {
      const std::size_t k = firstBound + b;
      const bool shown =
          k < outcome.more.size() &&
          outcome.more[k].change == quindle::FigureText::Change::kShow;
      piece.bounds.push_back(shown ? outcome.more[k].value : std::nan(""));
    }
    piece.Cell(outcome.sentence);
    return !outcome.sentence.empty();
  }

  // A row of the sheet's actors, the `r`th of the sheet; whether it was
  // refused.
  bool ComputeMany(const quindle::tables::Record& row, std::size_t r,
                   Piece& piece) {
    namespace tables = quindle::tables;
    const quindle::ActorFigures figures =
        tables::ComputeActorRow(row, actorLayout_, rules_,
                                static_cast<std::uint64_t>(r) + 1, workspace_);
    const char point = rules_.decimalPoint;
    tables::AppendActorRow(piece.csv, row, actorLayout_, figures,
                           tables::Format::kCsv, false, point);
    tables::AppendActorRow(piece.tsv, row, actorLayout_, figures,
                           tables::Format::kTsv, false, point);
    if (point == ',') {
      tables::AppendActorRow(piece.semicolons, row, actorLayout_, figures,
                             tables::Format::kSemicolons, false, point);
    }
    piece.Fields(row, actorLayout_.header.size());
    const std::vector<tables::ActorCell> cells =
        tables::ActorCells(actorLayout_, figures);
    for (const tables::ActorCell& cell : cells) piece.Cell(cell.text);
    for (const std::size_t c : figureColumns_) {
      piece.Figure(!cells[c].text.empty(), cells[c].value);
    }
    return !tables::ActorSentence(figures).empty();
  }

  // Fills `request` from `sure`; the sentence for a value the tool would
  // refuse, empty when there is none.
  static std::string Ask(const val& sure,
                         quindle::UncertaintyRequest& request) {
    request.standardErrors = sure["standardErrors"].as<bool>();
    if (!sure["bootstrap"].as<bool>()) return {};
    const auto given = [&](const char* box) {
      return quindle::GivenNumber::FromText(sure[box].as<std::string>());
    };
    try {
      request = quindle::CheckedUncertaintyRequest(
          request.standardErrors, given("replicates"), given("level"),
          given("seed"), quindle::kValueWords);
    } catch (const std::invalid_argument& problem) {
      return std::string(problem.what()) + ".";
    }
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

  // A capital at the start of a sentence.
  static std::string Capital(std::string text) {
    if (!text.empty()) text[0] = quindle::UpperLetter(text[0]);
    return text;
  }

  std::string text_;
  std::string name_;
  std::string letters_ = "UIG";
  quindle::tables::ActorLayout actorLayout_;
  std::vector<std::size_t> counts_;         // the count columns
  std::vector<std::size_t> figureColumns_;  // FigureColumns()
  std::vector<std::string> notes_;
  quindle::tables::ReadingRules rules_;
  quindle::tables::Sheet sheet_;
  std::string error_;
  bool recognised_ = false;
  quindle::BootstrapWorkspace workspace_;
};

// Reads and computes a sheet of made-up tables, a year, a place and the
// eight counts a row, now and then a count missing (a refused row): the
// engine compiles what runs often at its fastest as it runs, and
// a worker that has done this while the view waits for a sheet computes the
// researcher's first rows at full speed, with no compiling beside them.
void WarmUp() {
  constexpr int kRows = 2000;
  std::string text = "year\tplace";
  for (const std::string_view name : quindle::kCellNames) {
    text += '\t';
    text += name;
  }
  text += '\n';
  std::uint32_t state = 2463534242u;
  for (int r = 0; r < kRows; ++r) {
    text += std::to_string(1990 + r % 30);
    text += r % 3 == 0 ? "\tNorth" : r % 3 == 1 ? "\tSouth, East" : "\tWest";
    for (std::size_t c = 0; c < quindle::kCellCount; ++c) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      text += '\t';
      if (state % 40 != 0) text += std::to_string(state % 500);
    }
    text += '\n';
  }
  TablesSheet sheet;
  sheet.Append(text);
  val sure = val::object();
  sure.set("standardErrors", false);
  sure.set("bootstrap", false);
  sheet.Read(false, false, "", "", sure);
  sheet.Compute(0, kRows);
}

}  // namespace

EMSCRIPTEN_BINDINGS(quindle_tables) {
  emscripten::function("convertTables", &ConvertTables);
  emscripten::function("warmUp", &WarmUp);
  emscripten::class_<TablesSheet>("TablesSheet")
      .constructor<>()
      .function("append", &TablesSheet::Append)
      .function("read", &TablesSheet::Read)
      .function("advice", &TablesSheet::Advice)
      .function("describe", &TablesSheet::Describe)
      .function("compute", &TablesSheet::Compute)
      .function("workbook", &TablesSheet::WorkbookBytes);
}
