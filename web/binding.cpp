// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// What the browser page asks of the WebAssembly build: the window
// description, to draw the page from, one press of Run, and the sheets of
// the Many tables view.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "form/form.h"
#include "run/run.h"
#include "tables/table_file.h"

namespace {

using emscripten::val;

// Embind hands std::string over as UTF-8.
val Text(std::string_view text) { return val(std::string(text)); }

const char* KindName(quindle::form::Kind kind) {
  switch (kind) {
    case quindle::form::Kind::kTextBox:
      return "textbox";
    case quindle::form::Kind::kLabel:
      return "label";
    case quindle::form::Kind::kButton:
      return "button";
    case quindle::form::Kind::kPicture:
      break;
  }
  return "picture";
}

val FontObject(quindle::form::Font font) {
  val object = val::object();
  object.set("points", font.points);
  object.set("bold", font.bold);
  return object;
}

// The window as the page needs it: every caption resolved, every control's
// twips, font and focus position.
val DescribeWindow() {
  namespace form = quindle::form;
  val window = val::object();
  window.set("name", Text(form::kWindow.name));
  window.set("caption", Text(form::kWindow.caption));
  window.set("clientWidth", form::kWindow.clientWidth);
  window.set("clientHeight", form::kWindow.clientHeight);
  window.set("font", FontObject(form::kWindow.font));
  window.set("face", Text(form::kFace));
  window.set("substituteFace", Text(form::kSubstituteFace));
  window.set("substituteStretch", form::kSubstituteStretch);

  val controls = val::array();
  for (const form::Control& c : form::Controls()) {
    val control = val::object();
    control.set("name", Text(c.name));
    if (c.index != form::kNoIndex) control.set("index", c.index);
    control.set("kind", val(KindName(c.kind)));
    control.set("left", c.left);
    control.set("top", c.top);
    control.set("width", c.width);
    control.set("height", c.height);
    control.set("ownFont", c.font != form::Style::kWindowDefault);
    control.set("font", FontObject(form::FontOf(c.font)));
    control.set("caption", Text(form::Caption(c)));
    control.set("accessibleName", Text(form::AccessibleName(c)));
    control.set("accessibleDescription", Text(form::AccessibleDescription(c)));
    control.set("initialText", Text(c.initialText));
    control.set("focusOrder", c.focusOrder);
    control.set("count", c.kind == form::Kind::kTextBox &&
                             c.holds == form::Holds::kCount);
    controls.call<void>("push", control);
  }
  window.set("controls", controls);
  return window;
}

// `fields` maps each count field's name to its text; the answer lists the
// fields to write, in order, with their new texts, and the message to show.
val Run(val fields) {
  namespace form = quindle::form;
  quindle::CountTexts texts;
  for (int k = 0; k < quindle::kCellCount; ++k) {
    const auto cell = static_cast<quindle::Cell>(k);
    const std::string name(form::CountField(cell).name);
    quindle::TextOf(texts, cell) = fields[name].as<std::string>();
  }
  const quindle::RunOutcome outcome =
      quindle::RunTable(texts, form::kCellCaptions);
  val shown = val::array();
  for (int f = 0; f < quindle::kFigureCount; ++f) {
    const quindle::FigureText& figure = outcome.figures[f];
    if (figure.change == quindle::FigureText::Change::kKeep) continue;
    val entry = val::object();
    entry.set("field",
              Text(form::FigureField(static_cast<quindle::Figure>(f)).name));
    entry.set("text", Text(figure.text));
    shown.call<void>("push", entry);
  }
  val result = val::object();
  result.set("shown", shown);
  result.set("iterations", static_cast<double>(outcome.iterations));
  result.set("message", Text(outcome.sentence));
  result.set("refusedField",
             Text(outcome.refused ? form::CountField(*outcome.refused).name
                                  : std::string_view()));
  return result;
}

// Browsers first run WebAssembly from a quick baseline compilation and
// optimise a function in the background only once it has run a while, never
// during the call that is running. One fitting of about 10,000 iterations
// (some milliseconds) right after the page opens gets the fitting optimised
// while the researcher types, so the first Run is as fast as any other.
void WarmUp() { quindle::RunTable({"20", "1", "1", "", "", "", "", ""}); }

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
  // `text` is the pasted text, or the bytes of a file.
  TablesSheet(const std::string& text, bool decimalComma) {
    if (decimalComma) rules_.decimalPoint = ',';
    try {
      sheet_ = quindle::tables::ReadSheet(text, rules_);
    } catch (const quindle::tables::FileError& e) {
      error_ = e.what();
    }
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
    if (error_.empty()) {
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
    result.set("rows", static_cast<double>(sheet_.rows.size()));
    return result;
  }

  // Rows [from, to): their CSV and tab-separated output lines; every cell
  // of the row as written (the row's fields as the header names them, then
  // the six result columns) as UTF-8 bytes with each cell's start in
  // `offsets`, one more offset closing the last; T, I and R as the view's
  // table shows them, with two decimals as papers give them ("107.00"), in
  // `rounded`, three a row with their starts in `roundedOffsets`; T, I and R
  // as numbers for the chart, NaN where a figure is absent; and which rows
  // were refused.
  val Compute(double fromRow, double toRow) const {
    namespace tables = quindle::tables;
    const auto from = static_cast<std::size_t>(fromRow);
    const auto to = std::min(static_cast<std::size_t>(toRow),
                             sheet_.rows.size());
    std::string csv, tsv, cells, rounded;
    std::vector<std::uint32_t> offsets, roundedOffsets;
    std::vector<double> values;
    std::vector<std::uint8_t> refused;
    const tables::Layout& layout = sheet_.layout;
    for (std::size_t r = from; r < to; ++r) {
      const tables::Record& row = sheet_.rows[r];
      const quindle::RunOutcome outcome =
          tables::ComputeRow(row, layout, rules_);
      tables::AppendRow(csv, row, layout, outcome, tables::Format::kCsv);
      tables::AppendRow(tsv, row, layout, outcome, tables::Format::kTsv);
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
      cell(outcome.sentence);
      refused.push_back(outcome.sentence.empty() ? 0 : 1);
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
    result.set("refused", Copy("Uint8Array", refused));
    return result;
  }

 private:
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

  quindle::tables::ReadingRules rules_;
  quindle::tables::Sheet sheet_;
  std::string error_;
};

}  // namespace

EMSCRIPTEN_BINDINGS(quindle) {
  emscripten::function("describeWindow", &DescribeWindow);
  emscripten::function("run", &Run);
  emscripten::function("warmUp", &WarmUp);
  emscripten::function("convertTables", &ConvertTables);
  emscripten::class_<TablesSheet>("TablesSheet")
      .constructor<const std::string&, bool>()
      .function("describe", &TablesSheet::Describe)
      .function("compute", &TablesSheet::Compute);
}
