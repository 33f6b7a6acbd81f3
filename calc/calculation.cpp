// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "calc/calculation.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "calc/divergence.h"
#include "calc/fitting.h"
#include "calc/number_text.h"
#include "calc/transmission.h"

namespace quindle {

const std::array<std::string_view, kCellCount> kCellCaptions = {
    "other",
    "# of industry units without relations (I)",
    "# of university units without relations (U)",
    "# of university-industry relations (UI)",
    "# of governmental units without relations (G)",
    "# of industry-government relations (IG)",
    "# of university-government relations (UG)",
    "# of university-industry government relations (UIG)",
};

namespace {

// A pasted page of text makes a useless message; the start is enough to find
// the field's mistake.
std::string Quoted(std::string_view text) {
  std::size_t shown = 40;
  if (text.size() <= shown) return "\"" + std::string(text) + "\"";
  // Cut before a character, never inside one of UTF-8's continuation bytes.
  while (shown > 0 &&
         (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80) {
    --shown;
  }
  return "\"" + std::string(text.substr(0, shown)) + "...\"";
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

float ReadCount(std::string_view text, std::string_view caption) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return 0;
  const auto last = text.find_last_not_of(' ');
  std::string_view number = text.substr(first, last - first + 1);

  // The conversion below reads "inf", "nan" and a leading '-' on its own but
  // no leading '+'; a count must start with a digit or a decimal point after
  // at most one sign.
  std::string_view digits = number;
  if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
  if (number.front() == '+') number.remove_prefix(1);
  const auto refuse = [&](const char* why) {
    return RunFailure(std::string(caption) + ": " + Quoted(text) + why);
  };
  if (digits.empty() || !(IsDigit(digits.front()) || digits.front() == '.')) {
    throw refuse(" is not a number.");
  }
  // Straight to 32 bits: going through a double first would round twice and
  // change the last bit of some counts.
  float count = 0;
  const auto [end, error] =
      std::from_chars(number.data(), number.data() + number.size(), count,
                      std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    throw refuse(" is beyond the range of numbers a count can hold.");
  }
  if (error != std::errc() || end != number.data() + number.size()) {
    throw refuse(" is not a number.");
  }
  return count;
}

RelationCounts ReadCounts(const CountTexts& texts) {
  RelationCounts c;
  c.U = ReadCount(texts.U, kCellCaptions[kU]);
  c.I = ReadCount(texts.I, kCellCaptions[kI]);
  c.G = ReadCount(texts.G, kCellCaptions[kG]);
  c.UI = ReadCount(texts.UI, kCellCaptions[kUI]);
  c.UG = ReadCount(texts.UG, kCellCaptions[kUG]);
  c.IG = ReadCount(texts.IG, kCellCaptions[kIG]);
  c.UIG = ReadCount(texts.UIG, kCellCaptions[kUIG]);
  c.other = ReadCount(texts.other, kCellCaptions[kOther]);
  return c;
}

CellProbabilities FormProbabilities(const RelationCounts& c) {
  // Added from the left, each partial sum rounded to 32 bits: with counts
  // near 2^24 the order decides which ones are lost.
  const float total = c.U + c.I + c.G + c.UI + c.UG + c.IG + c.UIG + c.other;
  if (total == 0) {
    throw RunFailure(
        "The counts add up to 0, so no shares can be formed. Enter at least "
        "one count, and counts that do not cancel out.");
  }
  if (!std::isfinite(total)) {
    throw RunFailure(
        "The counts add up to more than the largest number this program can "
        "hold (about 3.4e38). Enter smaller counts, for example in thousands.");
  }
  CellProbabilities p{};
  p[kU] = c.U / total;
  p[kI] = c.I / total;
  p[kG] = c.G / total;
  p[kOther] = c.other / total;
  p[kUI] = c.UI / total;
  p[kIG] = c.IG / total;
  p[kUG] = c.UG / total;
  p[kUIG] = c.UIG / total;
  for (const float share : p) {
    if (!std::isfinite(share)) {
      throw RunFailure("The counts add up to " + ShortestText(total) +
                       ", too little beside the counts themselves for their "
                       "shares to be held. Check the signs of the counts.");
    }
  }
  return p;
}

RunResults RunCalculation(const CountTexts& texts, ResultSink& sink) {
  const CellProbabilities p = FormProbabilities(ReadCounts(texts));

  RunResults results;
  results.T = ComputeTransmission(p);
  sink.ReportTransmission(results.T);

  CellTable table{};
  results.convergence = FitTwoWayMargins(p, table, sink);

  const Divergence d = ComputeDivergence(table, results.T);
  results.I = d.I;
  results.R = d.R;
  sink.ReportDivergence(results.I);
  sink.ReportR(results.R);
  return results;
}

}  // namespace quindle
