// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "calc/number_text.h"

#include <fmt/format.h>

#include <cmath>
#include <string_view>

namespace quindle {
namespace {

// The shortest digits that read back as `value`, in both notations, and the
// shorter of the two texts, fixed on a tie: "0.35999999999999943",
// "9.716605620310736e-07", "1e-04", "1e+16", "954527488" (a float whose
// shortest digits are 9545275). The digits come from the
// library's shortest conversion, in whichever notation it prefers; only the
// choice of notation and the exponent's form are made here, so they stay the
// same whatever the library's defaults.
template <typename Number>
std::string Shortest(Number value) {
  const std::string text = fmt::format("{}", value);
  if (!std::isfinite(value) || value == 0) return text;

  std::string_view rest = text;
  const bool negative = rest.front() == '-';
  if (negative) rest.remove_prefix(1);
  int exponent = 0;  // of the first digit, as in d.ddd x 10^exponent
  if (const auto e = rest.find('e'); e != std::string_view::npos) {
    exponent = std::stoi(std::string(rest.substr(e + 1)));
    rest = rest.substr(0, e);
  }
  const auto point = rest.find('.');
  exponent +=
      static_cast<int>(point == std::string_view::npos ? rest.size() : point) -
      1;
  std::string digits;
  for (const char c : rest) {
    if (c != '.') digits.push_back(c);
  }
  const auto first = digits.find_first_not_of('0');
  exponent -= static_cast<int>(first);
  digits.erase(digits.find_last_not_of('0') + 1);
  digits.erase(0, first);
  const int count = static_cast<int>(digits.size());

  const std::string_view sign = negative ? "-" : "";
  const std::string_view head = std::string_view(digits).substr(0, 1);
  const std::string_view tail = std::string_view(digits).substr(1);
  const std::string scientific =
      fmt::format("{}{}{}{}e{}{:02}", sign, head, tail.empty() ? "" : ".", tail,
                  exponent < 0 ? '-' : '+', std::abs(exponent));

  std::string fixed;
  if (exponent < 0) {
    fixed = fmt::format("{}0.{:0>{}}{}", sign, "", -exponent - 1, digits);
  } else if (count <= exponent + 1) {
    // A whole number: its exact digits, not the shortest ones padded with
    // zeros (the two differ beyond 2^53, or 2^24 for a float).
    fixed = fmt::format("{:.0f}", value);
  } else {
    const std::string_view whole =
        std::string_view(digits).substr(0, exponent + 1);
    fixed = fmt::format("{}{}.{}", sign, whole,
                        std::string_view(digits).substr(exponent + 1));
  }
  return scientific.size() < fixed.size() ? scientific : fixed;
}

}  // namespace

std::string ShortestText(double value) { return Shortest(value); }
std::string ShortestText(float value) { return Shortest(value); }

std::string ResultText(double value) { return fmt::format("{:.15g}", value); }

}  // namespace quindle
