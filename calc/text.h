// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Small rules of text that every reader and writer follows the same way.
// Letter case is ASCII's only, whatever the locale: names of columns,
// actors, types and country codes are ASCII, and a locale's rules (a
// Turkish dotless i) would make a name mean something else on another
// machine.
#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace quindle {

constexpr char LowerLetter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char UpperLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerLetter(c);
  return lower;
}

// "1 file", "2 files".
template <std::integral Whole>
std::string Plural(Whole n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace quindle
