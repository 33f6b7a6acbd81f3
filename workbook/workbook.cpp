// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "workbook/workbook.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "calc/number_text.h"
#include "figures/bootstrap.h"
#include "workbook/zip.h"

namespace quindle::tables {
namespace {

// What a cell holds at most.
constexpr std::size_t kCellCharacters = 32767;

// Why `text` cannot be a cell's text, or nothing when it can be.
std::optional<std::string> Unfit(const std::string& text) {
  // Checked before the length, so a text holding a NUL is reported for the NUL even when it is
  // also too long.
  if (text.find('\0') != std::string::npos) return "a NUL character";
  // Characters as a spreadsheet counts them: UTF-16 units.
  std::size_t units = 0;
  // Each byte that is not a continuation byte (10xxxxxx) starts a character and counts one; a lead
  // byte of 0xF0 or more starts a four-byte sequence, which takes a surrogate pair, so it counts a
  // second. For "é😀", bytes C3 A9 F0 9F 98 80, C3 counts 1 and F0 counts 2, so there are 3 units.
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) ++units;
    if (b >= 0xF0) ++units;  // beyond the Basic Multilingual Plane: two
  }
  // The limit is written out with its thousands separator rather than formatted from
  // kCellCharacters.
  if (units > kCellCharacters) {
    return std::to_string(units) + " characters, over a cell's " + "32,767";
  }
  return std::nullopt;
}

// The name of the column at `index` (from 0) in cell names: A to Z, AA ...
std::string ColumnName(std::size_t index) {
  std::string name;
  // Bijective base 26, built from the last letter back. For index 27, n is 28: (28 - 1) % 26 is 1,
  // giving 'B'; n becomes 27 / 26 = 1, and (1 - 1) % 26 gives 'A', so the name is "AB". Index 25
  // gives "Z" and 26 gives "AA".
  for (std::size_t n = index + 1; n > 0; n = (n - 1) / 26) {
    name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return name;
}

// Appends `text` as the content of an element. Characters XML cannot hold
// (controls other than tab and line feed) are written as _xHHHH_, as
// spreadsheets write them, and so is the '_' of a text that already reads
// like one; a carriage return as a reference, which XML keeps.
void AppendEscaped(std::string& out, std::string_view text) {
  // Writes the code as four upper-case hex digits between "_x" and "_". At most seven characters
  // plus the terminator, so the eight-byte buffer holds it for any code up to 0xFFFF.
  const auto hex = [&](unsigned code) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "_x%04X_", code);
    out += buffer;
  };
  const auto isHex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') ||
           (c >= 'a' && c <= 'f');
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto b = static_cast<unsigned char>(c);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '\r') {
      // A literal carriage return would become a line feed under XML line-end handling, but a
      // character reference is kept as written.
      out += "&#13;";
    } else if (b < 0x20 && c != '\t' && c != '\n') {
      // Any other control byte, for example 0x01, becomes "_x0001_".
      hex(b);
    } else if (c == '_' && i + 6 < text.size() && text[i + 1] == 'x' &&
               std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i) + 2,
                           text.begin() + static_cast<std::ptrdiff_t>(i) + 6,
                           isHex) &&
               text[i + 6] == '_') {
      // An underscore that begins a seven-character run such as "_x0041_" is written as "_x005F_".
      // A reader that decodes these escapes then gives back the literal text rather than the
      // character the run would name.
      hex('_');
    } else if (b == 0xEF && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(text[i + 2]) == 0xBE ||
                static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
      // U+FFFE and U+FFFF, which XML has no place for either.
      hex(static_cast<unsigned char>(text[i + 2]) == 0xBE ? 0xFFFE : 0xFFFF);
      // Skips the two bytes after the lead byte, because the escape already stands for all three.
      i += 2;
    } else {
      // Every other byte passes through unchanged, including the bytes of multi-byte UTF-8
      // characters.
      out += c;
    }
  }
}

// Appends `text` as an inline string's content, spaces at either end kept.
void AppendInline(std::string& out, std::string_view text) {
  out += "<is><t";
  const std::string_view space = " \t\n\r";
  if (!text.empty() && (space.find(text.front()) != std::string_view::npos ||
                        space.find(text.back()) != std::string_view::npos)) {
    // Only a text that starts or ends with whitespace is marked, so that readers keep those
    // characters.
    out += " xml:space=\"preserve\"";
  }
  out += '>';
  AppendEscaped(out, text);
  out += "</t></is>";
}

constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMain =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kPackageRelationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kTypes =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.";

}  // namespace

// rowsPerSheet counts the header row. Raising it to at least 2 gives each sheet room for one data
// row. With 3, a sheet holds the header and two rows, and the third record starts sheet 2.
Workbook::Workbook(const Layout& layout, char decimalPoint, Sink sink,
                   std::uint32_t rowsPerSheet)
    : layout_(layout),
      decimalPoint_(decimalPoint),
      rowsPerSheet_(std::max<std::uint32_t>(rowsPerSheet, 2)),
      zip_(std::make_unique<ZipWriter>(std::move(sink),
                                       ZipWriter::WorkbookMethod())) {
  // The parts that do not depend on the rows come first; every other .xml
  // part is a worksheet, so that the sheets can be written before their
  // number is known, and the workbook's list of them after them.
  std::string types(kXmlDeclaration);
  // The Default for .xml maps every part without an Override to a worksheet. This lets sheets be
  // added under any number without touching this part again.
  types +=
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
      "content-types\"><Default Extension=\"rels\" ContentType=\""
      "application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"";
  types += kTypes;
  types +=
      "worksheet+xml\"/><Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"";
  types += kTypes;
  types +=
      "sheet.main+xml\"/><Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"";
  types += kTypes;
  types += "styles+xml\"/></Types>";
  // Fixed parts go in whole through AddPart; worksheets are streamed through BeginPart, Write and
  // EndPart.
  zip_->AddPart("[Content_Types].xml", types);

  std::string rels(kXmlDeclaration);
  rels += "<Relationships xmlns=\"";
  rels += kPackageRelationships;
  rels += "\"><Relationship Id=\"rId1\" Type=\"";
  rels += kRelationships;
  rels += "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
  zip_->AddPart("_rels/.rels", rels);

  // Style 1 is the header's bold.
  std::string styles(kXmlDeclaration);
  styles += "<styleSheet xmlns=\"";
  styles += kMain;
  styles +=
      "\"><fonts count=\"2\"><font><sz val=\"11\"/></font><font><b/>"
      "<sz val=\"11\"/></font></fonts><fills count=\"2\"><fill><patternFill "
      "patternType=\"none\"/></fill><fill><patternFill "
      "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border>"
      "<left/><right/><top/><bottom/><diagonal/></border></borders>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
      "fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs count=\"2\">"
      "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
      "xfId=\"0\"/><xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" "
      "borderId=\"0\" xfId=\"0\" applyFont=\"1\"/></cellXfs><cellStyles "
      "count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
      "</cellStyles></styleSheet>";
  zip_->AddPart("xl/styles.xml", styles);

  // The column count and its names are worked out once here and reused for every row of every
  // sheet.
  const std::size_t columns = layout_.written.size() + kResultColumns.size() +
                              UncertaintyColumns(layout_.uncertainty).size();
  for (std::size_t c = 0; c < columns; ++c) {
    columnNames_.push_back(ColumnName(c));
  }
  StartSheet();
}

Workbook::~Workbook() = default;

void Workbook::StartSheet() {
  // Sheets are numbered from 1, so the file name matches the sheetN.xml targets that Close writes.
  ++sheets_;
  zip_->BeginPart("xl/worksheets/sheet" + std::to_string(sheets_) + ".xml");
  xml_ = kXmlDeclaration;
  xml_ += "<worksheet xmlns=\"";
  xml_ += kMain;
  xml_ += "\" xmlns:r=\"";
  xml_ += kRelationships;
  // The header row stays in view.
  xml_ += "\"><sheetViews><sheetView ";
  // Only the first sheet is marked as selected.
  if (sheets_ == 1) xml_ += "tabSelected=\"1\" ";
  xml_ +=
      "workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" "
      "activePane=\"bottomLeft\" state=\"frozen\"/><selection "
      "pane=\"bottomLeft\"/></sheetView></sheetViews><sheetData><row r=\"1\">";
  std::vector<std::string_view> names(layout_.writtenNames.begin(),
                                      layout_.writtenNames.end());
  // The last result column is held back and put after the uncertainty columns. This matches
  // AddRow, which writes the sentence in the last column.
  names.insert(names.end(), kResultColumns.begin(), kResultColumns.end() - 1);
  const std::vector<std::string> more = UncertaintyColumns(layout_.uncertainty);
  names.insert(names.end(), more.begin(), more.end());
  names.push_back(kResultColumns.back());
  for (std::size_t c = 0; c < names.size(); ++c) {
    xml_ += "<c r=\"" + columnNames_[c] + "1\" s=\"1\" t=\"inlineStr\">";
    AppendInline(xml_, names[c]);
    xml_ += "</c>";
  }
  xml_ += "</row>";
  // row_ now counts the header row, which is row 1 of every sheet.
  row_ = 1;
}

void Workbook::EndSheet() {
  xml_ += "</sheetData></worksheet>";
  // Whatever AddRow left unflushed goes out before the part is closed.
  zip_->Write(xml_);
  xml_.clear();
  zip_->EndPart();
}

bool Workbook::AddRow(const Record& row, const RunOutcome& outcome) {
  // A full sheet is closed and a new one opened with its own header before this row is numbered.
  if (row_ == rowsPerSheet_) {
    EndSheet();
    StartSheet();
  }
  ++row_;
  const std::string number = std::to_string(row_);
  std::string cells;
  // Opens a cell and leaves its attribute list open, so that value and text can add their own
  // endings.
  const auto cell = [&](std::size_t column) {
    cells += "<c r=\"";
    cells += columnNames_[column];
    cells += number;
  };
  const auto value = [&](std::size_t column, double v) {
    if (!std::isfinite(v)) return;  // never a figure shown
    cell(column);
    cells += "\"><v>";
    cells += ResultText(v);
    cells += "</v></c>";
  };
  const auto text = [&](std::size_t column, std::string_view t) {
    cell(column);
    cells += "\" t=\"inlineStr\">";
    AppendInline(cells, t);
    cells += "</c>";
  };
  const auto has = [](const auto& columns, std::size_t c) {
    return std::find(columns.begin(), columns.end(), c) != columns.end();
  };
  std::string unfit;
  std::size_t column = 0;
  // The column advances even when a field is skipped. Cells stay under their headers, and a
  // missing or empty field simply has no cell.
  for (std::size_t w = 0; w < layout_.written.size(); ++w, ++column) {
    const std::size_t c = layout_.written[w];
    if (c >= row.fields.size()) continue;
    const std::string& field = row.fields[c];
    const bool count = has(layout_.countColumn, c);
    if (count || has(layout_.numberColumns, c)) {
      // Count columns are read with the rules' decimal point, number columns with '.'. A field
      // that does not parse as a number falls through and is written as text.
      if (const auto v = NumberOf(field, count ? decimalPoint_ : '.')) {
        value(column, *v);
        continue;
      }
    }
    if (field.empty()) continue;
    if (const auto why = Unfit(field)) {
      // Only the first unfit field is named. Every unfit field is left out of the row.
      if (unfit.empty()) {
        unfit = "The workbook cannot hold column " + layout_.writtenNames[w] +
                " on line " + std::to_string(row.line) + ": " + *why + ".";
      }
      continue;
    }
    text(column, field);
  }
  const bool shown = unfit.empty();
  const auto figure = [&](const FigureText& f) {
    // The column advances whether or not the figure is written, so a hidden figure leaves a blank
    // cell.
    if (shown && f.change == FigureText::Change::kShow) value(column, f.value);
    ++column;
  };
  for (const Figure f :
       {Figure::kT, Figure::kI, Figure::kR, Figure::kConvergence}) {
    figure(outcome[f]);
  }
  // The iteration count is written only when the first figure is shown, and only when every field
  // fitted.
  if (shown && outcome[Figure::kT].change == FigureText::Change::kShow) {
    value(column, static_cast<double>(outcome.iterations));
  }
  ++column;
  const std::size_t more = UncertaintyColumns(layout_.uncertainty).size();
  // outcome.more may be shorter than the uncertainty columns; those it lacks are left blank.
  for (std::size_t i = 0; i < more; ++i) {
    if (i < outcome.more.size()) {
      figure(outcome.more[i]);
    } else {
      ++column;
    }
  }
  // When a field did not fit, the last column gets the message about it instead of the outcome's
  // sentence.
  const std::string& sentence = shown ? outcome.sentence : unfit;
  if (!sentence.empty()) text(column, sentence);
  xml_ += "<row r=\"" + number + "\">";
  xml_ += cells;
  xml_ += "</row>";
  // The sheet's XML is handed to the zip writer once it reaches 64 KiB, so memory stays bounded
  // however many rows there are.
  if (xml_.size() >= (1 << 16)) {
    zip_->Write(xml_);
    xml_.clear();
  }
  // False when some field could not be written.
  return shown;
}

void Workbook::Close() {
  // Close ends the open sheet itself, so it must come once, after the last AddRow.
  EndSheet();
  std::string book(kXmlDeclaration);
  book += "<workbook xmlns=\"";
  book += kMain;
  book += "\" xmlns:r=\"";
  book += kRelationships;
  book += "\"><bookViews><workbookView/></bookViews><sheets>";
  std::string rels(kXmlDeclaration);
  rels += "<Relationships xmlns=\"";
  rels += kPackageRelationships;
  rels += "\">";
  for (int s = 1; s <= sheets_; ++s) {
    const std::string n = std::to_string(s);
    book += "<sheet name=\"";
    // The first sheet is "Tables", and later ones are "Tables 2", "Tables 3" and so on.
    book += s == 1 ? "Tables" : "Tables " + n;
    book += "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"";
    rels += kRelationships;
    rels += "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
  }
  book += "</sheets></workbook>";
  // The styles relationship takes the id after the last sheet's. With 3 sheets, it is rId4.
  rels += "<Relationship Id=\"rId" + std::to_string(sheets_ + 1) + "\" Type=\"";
  rels += kRelationships;
  rels += "/styles\" Target=\"styles.xml\"/></Relationships>";
  zip_->AddPart("xl/workbook.xml", book);
  zip_->AddPart("xl/_rels/workbook.xml.rels", rels);
  zip_->Close();
}

bool WriteWorkbook(const Sheet& sheet, const ReadingRules& rules,
                   std::string& out, std::uint32_t rowsPerSheet) {
  // The layout is copied so that the number columns can be worked out from every row before any
  // row is written.
  Layout layout = sheet.layout;
  NumberColumns numbers(layout);
  for (const Record& row : sheet.rows) numbers.Add(row);
  numbers.MarkIn(layout);
  Workbook book(
      layout, rules.decimalPoint,
      [&out](std::string_view bytes) { out += bytes; }, rowsPerSheet);
  // One workspace is shared by every row's computation.
  BootstrapWorkspace workspace;
  bool all = true;
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    const RunOutcome outcome =
        ComputeRow(sheet.rows[r], layout, rules,
                   static_cast<std::int64_t>(r) + 1, &workspace);
    // AddRow is evaluated first, so each row is written even after an earlier row has failed.
    all = book.AddRow(sheet.rows[r], outcome) && all;
    // The result is also false when any row comes with a sentence.
    all = all && outcome.sentence.empty();
  }
  book.Close();
  return all;
}

}  // namespace quindle::tables
