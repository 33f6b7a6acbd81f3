// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tables/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "tables/messages.h"

namespace quindle::tables {
namespace {

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// With -o, the file's extension alone picks the format (.tsv, .jsonl, else CSV, .xlsx included);
// formatName applies only to standard output.
Output::Output(std::string path, const std::string& formatName)
    : path_(std::move(path)) {
  if (!path_.empty()) {
    name_ = path_;
    if (EndsWith(path_, ".tsv")) format_ = Format::kTsv;
    if (EndsWith(path_, ".jsonl")) format_ = Format::kJsonLines;
  } else if (formatName == "tsv") {
    format_ = Format::kTsv;
  } else if (formatName == "jsonl") {
    format_ = Format::kJsonLines;
  }
}

// Standard output needs no opening. A .xlsx workbook is written to the output file's temporary
// path.
void Output::Open(const Layout& layout) {
  if (path_.empty()) return;
  try {
    file_ = std::make_unique<OutputFile>(path_);
    if (EndsWith(path_, ".xlsx")) {
      book_ = std::make_unique<Workbook>(file_->temporaryPath(), layout);
    }
  } catch (const std::runtime_error& e) {
    Fail(e.what());
  }
}

void Output::Write(const std::string& text) {
  // Text goes to the opened file, or else to standard output.
  std::FILE* stream = file_ ? file_->stream() : stdout;
  if (!text.empty() &&
      std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
    Fail("cannot write " + name_ + ": " + std::strerror(errno));
  }
}

// Only for workbook output: book_ must exist.
void Output::AddRow(const Record& row, const RunOutcome& outcome) {
  book_->AddRow(row, outcome);
}

void Output::Finish() {
  try {
    // The workbook is closed before the file is committed, so everything it writes is in the file
    // first.
    if (book_) book_->Close();
    // Commits the file; for standard output, it flushes instead, so write errors that buffered
    // fwrite calls hid are reported.
    if (file_) {
      file_->Commit();
    } else if (std::fflush(stdout) != 0) {
      Fail("cannot write standard output: " +
           std::string(std::strerror(errno)));
    }
  } catch (const std::runtime_error& e) {
    Fail(e.what());
  }
}

}  // namespace quindle::tables
