// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "calc/number_text.h"

#include <charconv>

namespace quindle {
namespace {

template <typename Number>
std::string Shortest(Number value) {
  char text[32];  // ample for the longest double, "-2.2250738585072014e-308"
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

}  // namespace

std::string ShortestText(double value) { return Shortest(value); }
std::string ShortestText(float value) { return Shortest(value); }

}  // namespace quindle
