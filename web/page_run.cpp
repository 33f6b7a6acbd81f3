// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "web/page_run.h"

#include <cstdio>
#include <optional>

#include "calc/number_text.h"
#include "ui/form.h"

namespace quindle::page {
namespace {

std::string_view FieldHolding(form::Holds holds) {
  for (const form::Control& c : form::Controls()) {
    if (c.kind == form::Kind::kTextBox && c.holds == holds) return c.name;
  }
  return {};
}

// Writes what the calculation reports the way the desktop window does: T at
// once, the convergence value when the fitting is over (only the last one
// could ever be seen), then I and R.
class RecordingSink final : public ResultSink {
 public:
  explicit RecordingSink(RunRecord& record) : record_(record) {}

  void ReportTransmission(double T) override { Show(form::Holds::kT, T); }
  void ReportConvergence(double convergence) override {
    ++record_.iterations;
    pendingConvergence_ = convergence;
  }
  void ReportDivergence(double I) override {
    ShowPendingConvergence();
    Show(form::Holds::kI, I);
  }
  void ReportR(double R) override { Show(form::Holds::kR, R); }

  bool reported() const { return !record_.shown.empty(); }

  // A run that failed after showing a new T(uig) (a fitting that did not
  // settle, or a figure that came out as no number): no figure of an earlier
  // run may stand beside it. The last convergence value is shown when there
  // is one; I and R are emptied.
  void EndAfterReports() {
    if (pendingConvergence_) {
      ShowPendingConvergence();
    } else {
      record_.shown.push_back({FieldHolding(form::Holds::kConvergence), {}});
    }
    record_.shown.push_back({FieldHolding(form::Holds::kI), {}});
    record_.shown.push_back({FieldHolding(form::Holds::kR), {}});
  }

 private:
  void Show(form::Holds holds, double value) {
    record_.shown.push_back({FieldHolding(holds), ShortestText(value)});
  }
  void ShowPendingConvergence() {
    if (!pendingConvergence_) return;
    Show(form::Holds::kConvergence, *pendingConvergence_);
    pendingConvergence_.reset();
  }

  RunRecord& record_;
  std::optional<double> pendingConvergence_;
};

void AppendEscaped(std::string& line, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || c == '\\') {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      line += escaped;
    } else {
      line += c;
    }
  }
}

}  // namespace

RunRecord RunFromFields(const FieldTexts& texts) {
  RunRecord record;
  RecordingSink sink(record);
  const CountTexts counts{texts[kU],  texts[kI],  texts[kG],   texts[kUI],
                          texts[kUG], texts[kIG], texts[kUIG], texts[kOther]};
  try {
    RunCalculation(counts, sink);
  } catch (const RunFailure& failure) {
    // A refusal of the counts comes before any report and leaves every field
    // as it was.
    if (sink.reported()) sink.EndAfterReports();
    record.message = failure.what();
    if (const std::optional<Cell> cell = failure.cell()) {
      record.refusedField = form::CountField(*cell).name;
    }
  }
  return record;
}

std::string RecordLine(const RunRecord& record) {
  std::string line;
  for (const ShownText& s : record.shown) {
    line += s.field;
    line += '=';
    AppendEscaped(line, s.text);
    line += '\t';
  }
  line += "iterations=" + std::to_string(record.iterations);
  line += "\tfield=";
  line += record.refusedField;
  line += "\tmessage=";
  AppendEscaped(line, record.message);
  return line;
}

}  // namespace quindle::page
