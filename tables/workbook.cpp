// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tables/workbook.h"

#include <fast_float/fast_float.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <stdexcept>

namespace quindle::tables {
namespace {

// A sheet holds at most this many rows, the header included; longer files
// go on in further sheets.
constexpr std::uint32_t kRowsPerSheet = LXW_ROW_MAX;

// A count cell as a number when its text is one plain number, so that the
// spreadsheet can sum it; otherwise as the text it is.
bool AsNumber(const std::string& text, double& value) {
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t.empty()) return false;
  const auto [end, error] =
      fast_float::from_chars(t.data(), t.data() + t.size(), value);
  return error == std::errc() && end == t.data() + t.size();
}

}  // namespace

Workbook::Workbook(const std::string& path, const Layout& layout)
    : path_(path), layout_(layout) {
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  book_ = workbook_new_opt(path.c_str(), &options);
  if (!book_) throw std::runtime_error("cannot make the workbook " + path);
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
  row_ = 0;
  lxw_col_t column = 0;
  for (const std::string& name : layout_.header) {
    worksheet_write_string(sheet_, 0, column++, name.c_str(), bold_);
  }
  std::vector<std::string> names(kResultColumns.begin(),
                                 kResultColumns.end() - 1);
  for (std::string& name : UncertaintyColumns(layout_.uncertainty)) {
    names.push_back(std::move(name));
  }
  names.emplace_back(kResultColumns.back());
  for (const std::string& name : names) {
    worksheet_write_string(sheet_, 0, column++, name.c_str(), bold_);
  }
  worksheet_freeze_panes(sheet_, 1, 0);
  row_ = 1;
}

void Workbook::AddRow(const Record& row, const RunOutcome& outcome) {
  if (row_ == kRowsPerSheet) StartSheet();
  lxw_col_t column = 0;
  const auto isNumber = [&](std::size_t c) {
    return std::find(layout_.countColumn.begin(), layout_.countColumn.end(),
                     c) != layout_.countColumn.end() ||
           std::find(layout_.numberColumns.begin(),
                     layout_.numberColumns.end(), c) !=
               layout_.numberColumns.end();
  };
  for (std::size_t c = 0; c < layout_.header.size(); ++c, ++column) {
    if (c >= row.fields.size()) continue;
    const std::string& text = row.fields[c];
    double value = 0;
    if (isNumber(c) && AsNumber(text, value)) {
      worksheet_write_number(sheet_, row_, column, value, nullptr);
    } else if (!text.empty()) {
      worksheet_write_string(sheet_, row_, column, text.c_str(), nullptr);
    }
  }
  for (const Figure f :
       {Figure::kT, Figure::kI, Figure::kR, Figure::kConvergence}) {
    if (outcome[f].change == FigureText::Change::kShow) {
      worksheet_write_number(sheet_, row_, column, outcome[f].value, nullptr);
    }
    ++column;
  }
  if (outcome[Figure::kT].change == FigureText::Change::kShow) {
    worksheet_write_number(sheet_, row_, column,
                           static_cast<double>(outcome.iterations), nullptr);
  }
  ++column;
  const std::size_t more = UncertaintyColumns(layout_.uncertainty).size();
  for (std::size_t i = 0; i < more; ++i, ++column) {
    if (i < outcome.more.size() &&
        outcome.more[i].change == FigureText::Change::kShow) {
      worksheet_write_number(sheet_, row_, column, outcome.more[i].value,
                             nullptr);
    }
  }
  if (!outcome.sentence.empty()) {
    worksheet_write_string(sheet_, row_, column, outcome.sentence.c_str(),
                           nullptr);
  }
  ++row_;
}

void Workbook::Close() {
  const lxw_error error = workbook_close(book_);
  book_ = nullptr;
  if (error != LXW_NO_ERROR) {
    throw std::runtime_error("cannot write " + path_ + ": " +
                             lxw_strerror(error));
  }
}

}  // namespace quindle::tables
