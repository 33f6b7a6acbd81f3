// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Decoding UTF-8 strictly, one sequence at a time: what a count's text is
// read as, and what a file of tables is checked and repaired by, so that
// both tell well-formed text from the rest by the same rule.
#pragma once

#include <cstddef>
#include <string_view>

namespace quindle {

// The byte-order mark as UTF-8, which spreadsheets put at the start of a
// file: no part of its text.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// What an ill-formed sequence decodes to: no code point at all, so that no
// test for a kind of character holds for it.
inline constexpr char32_t kNotUtf8 = 0x110000;

struct Utf8Sequence {
  // The code point, or kNotUtf8 when the bytes do not start a well-formed
  // sequence.
  char32_t code = kNotUtf8;
  // Well-formed: the sequence's bytes. Ill-formed: the bytes it was
  // well-formed for before it went wrong, at least 1 (its lead byte).
  std::size_t length = 1;
  // Ill-formed only because the text ends inside a sequence that is
  // well-formed as far as it goes.
  bool cutShort = false;

  bool valid() const { return code != kNotUtf8; }
};

// The sequence at the start of `text`, which must not be empty. Overlong
// forms, surrogates, values past U+10FFFF, stray continuation bytes and
// sequences cut short are ill-formed.
Utf8Sequence DecodeUtf8(std::string_view text);

}  // namespace quindle
