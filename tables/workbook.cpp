// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tables/workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace quindle::tables {
namespace {

// A sheet holds at most this many rows, the header included; longer files
// go on in further sheets.
constexpr std::uint32_t kRowsPerSheet = LXW_ROW_MAX;

// What a cell holds at most.
constexpr std::size_t kCellCharacters = 32767;

// Why `text` cannot be a cell's text, or nothing when it can be.
std::optional<std::string> Unfit(const std::string& text) {
  if (text.find('\0') != std::string::npos) return "a NUL character";
  // Characters as a spreadsheet counts them: UTF-16 units.
  std::size_t units = 0;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) ++units;
    if (b >= 0xF0) ++units;  // beyond the Basic Multilingual Plane: two
  }
  if (units > kCellCharacters) {
    return std::to_string(units) + " characters, over a cell's " +
           "32,767";
  }
  return std::nullopt;
}

}  // namespace

Workbook::Workbook(const std::string& path, const Layout& layout,
                   char decimalPoint, const std::string& folder)
    : folder_(folder), layout_(layout),
      decimalPoint_(decimalPoint) {
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  // Beside the output rather than in a /tmp that may be small.
  options.tmpdir = folder_.data();
  book_ = workbook_new_opt(path.c_str(), &options);
  if (!book_) throw std::runtime_error("the workbook cannot be made");
  bold_ = workbook_add_format(book_);
  format_set_bold(bold_);
  StartSheet();
}

Workbook::~Workbook() {
  // A workbook that was not closed is abandoned: nothing is written.
  if (book_) lxw_workbook_free(book_);
}

void Workbook::StartSheet() {
  ++sheets_;
  const std::string name =
      sheets_ == 1 ? "Tables" : "Tables " + std::to_string(sheets_);
  sheet_ = workbook_add_worksheet(book_, name.c_str());
  if (!sheet_) throw std::runtime_error("the workbook cannot be made");
  allSheets_.push_back(sheet_);
  row_ = 0;
  lxw_col_t column = 0;
  for (const std::string& name : layout_.writtenNames) {
    worksheet_write_string(sheet_, 0, column++, name.c_str(), bold_);
  }
  for (const std::string_view name : kResultColumns) {
    worksheet_write_string(sheet_, 0, column++, std::string(name).c_str(),
                           bold_);
  }
  worksheet_freeze_panes(sheet_, 1, 0);
  row_ = 1;
}

bool Workbook::AddRow(const Record& row, const RunOutcome& outcome) {
  if (row_ == kRowsPerSheet) StartSheet();
  const auto has = [](const auto& columns, std::size_t c) {
    return std::find(columns.begin(), columns.end(), c) != columns.end();
  };
  std::string unfit;
  lxw_col_t column = 0;
  for (std::size_t w = 0; w < layout_.written.size(); ++w, ++column) {
    const std::size_t c = layout_.written[w];
    if (c >= row.fields.size()) continue;
    const std::string& text = row.fields[c];
    const bool count = has(layout_.countColumn, c);
    if (count || has(layout_.numberColumns, c)) {
      if (const auto value = NumberOf(text, count ? decimalPoint_ : '.')) {
        worksheet_write_number(sheet_, row_, column, *value, nullptr);
        continue;
      }
    }
    if (text.empty()) continue;
    if (const auto why = Unfit(text)) {
      if (unfit.empty()) {
        unfit = "The workbook cannot hold column " + layout_.writtenNames[w] +
                " on line " + std::to_string(row.line) + ": " + *why + ".";
      }
      continue;
    }
    worksheet_write_string(sheet_, row_, column, text.c_str(), nullptr);
  }
  const bool shown = unfit.empty();
  for (const Figure f :
       {Figure::kT, Figure::kI, Figure::kR, Figure::kConvergence}) {
    if (shown && outcome[f].change == FigureText::Change::kShow) {
      worksheet_write_number(sheet_, row_, column, outcome[f].value, nullptr);
    }
    ++column;
  }
  if (shown && outcome[Figure::kT].change == FigureText::Change::kShow) {
    worksheet_write_number(sheet_, row_, column,
                           static_cast<double>(outcome.iterations), nullptr);
  }
  ++column;
  const std::string& sentence = shown ? outcome.sentence : unfit;
  if (!sentence.empty()) {
    worksheet_write_string(sheet_, row_, column, sentence.c_str(), nullptr);
  }
  ++row_;
  return shown;
}

void Workbook::Close() {
  // The rows wait in a temporary file of each sheet, whose writes the
  // library does not check: one cut short by a full disk is found here.
  for (lxw_worksheet* sheet : allSheets_) {
    std::FILE* rows = sheet->optimize_tmpfile;
    if (rows && (std::fflush(rows) != 0 || std::ferror(rows))) {
      throw std::runtime_error("a temporary file in " + folder_ +
                               " could not be written in full");
    }
  }
  const lxw_error error = workbook_close(book_);
  book_ = nullptr;
  if (error != LXW_NO_ERROR) {
    throw std::runtime_error(lxw_strerror(error));
  }
}

}  // namespace quindle::tables
