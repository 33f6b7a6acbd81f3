// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Reading one count field: the text becomes a 32-bit float, or a refusal
// that names the field and says how to write the count so that it reads.
#include "calc/read_count.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "calc/utf8.h"

namespace quindle {
namespace {

// A code point and the bytes it came from.
struct Character {
  char32_t code;
  std::string_view bytes;
};

// The character that starts at byte `i` of UTF-8 text. A byte that does not
// start a well-formed sequence is one invalid character of its own, so that
// nothing is ever skipped and an invalid sequence never passes for white
// space.
Character CharacterAt(std::string_view text, std::size_t i) {
  const Utf8Sequence sequence = DecodeUtf8(text.substr(i));
  if (!sequence.valid()) return {kNotUtf8, text.substr(i, 1)};
  return {sequence.code, text.substr(i, sequence.length)};
}

std::vector<Character> Characters(std::string_view text) {
  std::vector<Character> out;
  for (std::size_t i = 0; i < text.size(); i += out.back().bytes.size()) {
    out.push_back(CharacterAt(text, i));
  }
  return out;
}

// Unicode's white space: what a spreadsheet cell or a web page may leave
// around a pasted number (tabs, line breaks, no-break and narrow spaces).
bool IsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool IsAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }

// Decimal digits of other scripts, and full-width ones from East Asian input
// methods: each block holds the ten digits zero to nine in order.
bool IsOtherDigit(char32_t c) {
  static constexpr char32_t kZeros[] = {
      0x0660, 0x06F0, 0x07C0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0BE6,
      0x0C66, 0x0CE6, 0x0D66, 0x0DE6, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x1090,
      0x17E0, 0x1810, 0x1946, 0x19D0, 0x1A80, 0x1A90, 0x1B50, 0x1BB0, 0x1C40,
      0x1C50, 0xA620, 0xA8D0, 0xA900, 0xA9D0, 0xA9F0, 0xAA50, 0xABF0, 0xFF10};
  return std::any_of(std::begin(kZeros), std::end(kZeros),
                     [c](char32_t zero) { return c >= zero && c <= zero + 9; });
}

// Hyphens, dashes and minus signs that look like '-' but are not it.
bool IsOtherMinus(char32_t c) {
  return (c >= 0x2010 && c <= 0x2015) || c == 0x2212 || c == 0xFE58 ||
         c == 0xFE63 || c == 0xFF0D;
}

// Marks that people put between groups of three digits, besides commas and
// white space: apostrophes (Swiss style, straight or typographic) and
// underscores (as in program code).
bool IsGroupMark(char32_t c) {
  return c == '\'' || c == 0x2019 || c == 0x02BC || c == '_';
}

bool IsAllAsciiDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(),
                                   [](char c) { return c >= '0' && c <= '9'; });
}

// "1 000", "12,345,678.5": a first group of one to three digits, then groups
// of exactly three, split wherever `isMark` holds; the last group may carry
// a decimal fraction.
template <typename IsMark>
bool LooksGrouped(const std::vector<Character>& chars, IsMark isMark) {
  std::vector<std::string> groups(1);
  for (const Character& c : chars) {
    if (isMark(c.code)) {
      if (groups.back().empty()) return false;
      groups.emplace_back();
    } else {
      groups.back() += c.bytes;
    }
  }
  if (groups.size() < 2) return false;
  std::string& last = groups.back();
  if (const auto point = last.find('.'); point != std::string::npos) {
    if (!IsAllAsciiDigits(last.substr(point + 1))) return false;
    last.resize(point);
  }
  if (!IsAllAsciiDigits(groups.front()) || groups.front().size() > 3)
    return false;
  return std::all_of(groups.begin() + 1, groups.end(), [](const auto& g) {
    return g.size() == 3 && IsAllAsciiDigits(g);
  });
}

// The value of `text` when it is one number in the form a count is written
// in: an optional sign, digits with an optional decimal point (or a point and
// digits), an optional exponent. The conversion reads a leading '-' but no
// leading '+', and not "inf" or "nan", which are no counts. It reads the text
// straight into 32 bits: going through a double first would round twice and
// change the last bit of some counts. Out of range, the value is infinite, or
// zero although the digits are not.
std::optional<float> PlainNumber(std::string_view text,
                                 char decimalPoint = '.') {
  if (text.empty()) return std::nullopt;
  // Where the digits start: after at most one sign.
  const std::size_t start = text.front() == '+' || text.front() == '-' ? 1 : 0;
  if (text.size() == start ||
      !(IsAsciiDigit(text[start]) || text[start] == decimalPoint))
    return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  float value = 0;
  const auto [end, error] = fast_float::from_chars_advanced(
      text.data(), text.data() + text.size(), value,
      fast_float::parse_options(fast_float::chars_format::general,
                                decimalPoint));
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

bool IsPlainNumber(std::string_view text) {
  return PlainNumber(text).has_value();
}

// Several numbers side by side: split at white space, commas or semicolons,
// every piece reads as a number on its own.
bool IsSeveralNumbers(const std::vector<Character>& chars) {
  std::vector<std::string> pieces(1);
  for (const Character& c : chars) {
    if (IsWhiteSpace(c.code) || c.code == ',' || c.code == ';') {
      if (!pieces.back().empty()) pieces.emplace_back();
    } else {
      pieces.back() += c.bytes;
    }
  }
  if (pieces.back().empty()) pieces.pop_back();
  return pieces.size() >= 2 &&
         std::all_of(pieces.begin(), pieces.end(), IsPlainNumber);
}

// A sentence telling how to write a count that did not read, for the slips
// people make when they copy numbers from reports and spreadsheets. Nothing
// here is read in their place: a guess could give a wrong count.
std::string HowToWrite(std::string_view trimmed, char decimalPoint,
                       const CountWords& words) {
  const std::string enter = " " + std::string(words.enter);
  const std::string type = " " + std::string(words.type);
  const std::vector<Character> chars = Characters(trimmed);
  const auto any = [&chars](auto predicate) {
    return std::any_of(chars.begin(), chars.end(),
                       [&](const Character& c) { return predicate(c.code); });
  };
  if (any([](char32_t c) { return c == '%' || c == 0xFF05; }))
    return enter +
           " the count itself, not a percentage: the program forms the "
           "shares.";
  if (any(IsOtherDigit)) return type + " the digits as 0 to 9.";
  if (any(IsOtherMinus)) return type + " the minus sign as '-'.";
  if (decimalPoint == ',') {
    // Files with decimal commas group thousands with a point ("1.234"), so
    // a point before three digits is taken for that; any other point is a
    // slip for the decimal comma.
    if (LooksGrouped(chars, [](char32_t c) { return c == '.'; }))
      return " Write the count without grouping its digits: the point groups "
             "thousands where ',' is the decimal point (1234 for 1.234).";
    if (PlainNumber(trimmed)) return " Use ',' as the decimal point.";
  }
  if (LooksGrouped(chars, [](char32_t c) { return c == ','; }))
    return decimalPoint == ','
               ? " Write the count without grouping its digits."
               : " Write the count without grouping its digits; if the comma "
                 "is a decimal point, write '.' instead.";
  if (LooksGrouped(chars, IsWhiteSpace) || LooksGrouped(chars, IsGroupMark) ||
      (std::count(trimmed.begin(), trimmed.end(), '.') > 1 &&
       LooksGrouped(chars, [](char32_t c) { return c == '.'; })))
    return " Write the count without grouping its digits.";
  if (const auto comma = trimmed.find(',');
      comma != std::string_view::npos && comma > 0 &&
      trimmed.find(',', comma + 1) == std::string_view::npos &&
      IsAsciiDigit(trimmed[comma - 1]) && comma + 1 < trimmed.size() &&
      IsAsciiDigit(trimmed[comma + 1]) && decimalPoint == '.')
    return " Use '.' as the decimal point.";
  if (IsSeveralNumbers(chars)) return enter + " one count per field.";
  return "";
}

// Characters that show nothing, or change how the text around them is
// shown: in a quote they could hide or reorder what was typed, so they are
// spelled out. The C1 control characters, line and paragraph separators,
// byte-order marks and zero-width characters, the bidirectional marks,
// embeddings, overrides and isolates, fillers that render empty, variation
// selectors and tags.
bool IsHiddenFormat(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x00AD || c == 0x034F ||
         c == 0x061C || c == 0x115F || c == 0x1160 || c == 0x17B4 ||
         c == 0x17B5 || (c >= 0x180B && c <= 0x180F) ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0x3164 ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
         (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
         (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF);
}

void AppendEscape(std::string& out, const char* format, unsigned value) {
  char escape[12];
  std::snprintf(escape, sizeof escape, format, value);
  out += escape;
}

// One character as the message quotes it. Every escape starts with a
// backslash, so a typed backslash is doubled: the quote then reads back as
// exactly the bytes that were typed. "\xNN" is one byte, either an ASCII
// control character or a byte that is not part of UTF-8; "\uXXXX" and
// "\UXXXXXXXX" are one character.
void AppendQuoted(std::string& out, const Character& c) {
  switch (c.code) {
    case '\0':
      out += "\\0";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\\':
      out += "\\\\";
      return;
    case kNotUtf8:
      AppendEscape(out, "\\x%02X", static_cast<unsigned char>(c.bytes[0]));
      return;
    default:
      if (c.code < 0x20 || c.code == 0x7F) {
        AppendEscape(out, "\\x%02X", static_cast<unsigned>(c.code));
      } else if (IsHiddenFormat(c.code)) {
        AppendEscape(out, c.code > 0xFFFF ? "\\U%08X" : "\\u%04X",
                     static_cast<unsigned>(c.code));
      } else {
        out += c.bytes;
      }
  }
}

// The field's text as the message quotes it. A pasted page of text makes a
// useless message, so only the start is shown: its first 40 bytes, cut
// before a character, never inside one. Control characters would break the
// message's line or end it early (NUL), and bytes that are not UTF-8 would
// make the whole message invalid text, so they are spelled out.
std::string Quoted(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string quoted = "\"";
  std::size_t at = 0;
  while (at < text.size()) {
    const Character c = CharacterAt(text, at);
    if (at + c.bytes.size() > kShown) break;
    AppendQuoted(quoted, c);
    at += c.bytes.size();
  }
  return quoted + (at < text.size() ? "...\"" : "\"");
}

// The count's name as given, with any byte that is not part of UTF-8 and
// any control character spelled out, so that the message is valid text on
// one line whatever name it was given (a column's name from a file, say).
std::string ValidName(std::string_view name) {
  std::string out;
  for (std::size_t at = 0; at < name.size();) {
    const Character c = CharacterAt(name, at);
    if (c.code == kNotUtf8 || c.code < 0x20 || c.code == 0x7F) {
      AppendEscape(out, "\\x%02X", static_cast<unsigned char>(c.bytes[0]));
    } else {
      out += c.bytes;
    }
    at += c.bytes.size();
  }
  return out;
}

std::string_view TrimWhiteSpace(std::string_view text) {
  while (!text.empty()) {
    const Character first = CharacterAt(text, 0);
    if (!IsWhiteSpace(first.code)) break;
    text.remove_prefix(first.bytes.size());
  }
  while (!text.empty()) {
    // The last character starts at the last byte that is not a
    // continuation byte.
    std::size_t start = text.size() - 1;
    while (start > 0 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    const Character last = CharacterAt(text, start);
    if (last.bytes.size() != text.size() - start || !IsWhiteSpace(last.code))
      break;
    text.remove_suffix(last.bytes.size());
  }
  return text;
}

bool HasNonZeroDigit(std::string_view mantissa) {
  return mantissa.find_first_of("123456789") != std::string_view::npos;
}

}  // namespace

bool IsBlankCount(std::string_view text) {
  return TrimWhiteSpace(text).empty();
}

float ReadCount(std::string_view text, Cell cell, std::string_view name,
                char decimalPoint, const CountWords& words) {
  const std::string_view trimmed = TrimWhiteSpace(text);
  if (trimmed.empty()) return 0;

  const auto refuse = [&](std::string_view why, std::string_view how = {}) {
    return RunFailure(ValidName(name) + ": " + Quoted(text) + std::string(why) +
                          std::string(how),
                      cell);
  };
  const std::optional<float> count = PlainNumber(trimmed, decimalPoint);
  if (!count) {
    throw refuse(" is not a number.", HowToWrite(trimmed, decimalPoint, words));
  }
  if (std::isinf(*count) ||
      (*count == 0 &&
       HasNonZeroDigit(trimmed.substr(0, trimmed.find_first_of("eE"))))) {
    throw refuse(" is beyond the range of numbers a count can hold.");
  }
  return *count;
}

}  // namespace quindle
