// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "calc/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace quindle {
namespace {

// Both the reading of counts and the checking of files rest on this: the
// edges of every range of well-formed sequences, and for the ill-formed ones
// how far they went and whether only the end of the text cut them short.
TEST(Utf8, DecodesTheFirstSequenceStrictly) {
  struct Row {
    std::string bytes;
    char32_t code;  // kNotUtf8 when ill-formed
    std::size_t length;
    bool cutShort;
  } rows[] = {
      {std::string(1, '\0'), 0, 1, false},
      {"A\xC3\xBC", 'A', 1, false},
      {"\x7F", 0x7F, 1, false},
      {"\xC2\x80", 0x80, 2, false},
      {"\xC3\xBCx", 0xFC, 2, false},
      {"\xDF\xBF", 0x7FF, 2, false},
      {"\xE0\xA0\x80", 0x800, 3, false},
      {"\xED\x9F\xBF", 0xD7FF, 3, false},
      {"\xEE\x80\x80", 0xE000, 3, false},
      {"\xEF\xBF\xBF", 0xFFFF, 3, false},
      {"\xF0\x90\x80\x80", 0x10000, 4, false},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, false},
      // A lead byte that starts no sequence, or a stray continuation byte.
      {"\x80", kNotUtf8, 1, false},
      {"\xBF", kNotUtf8, 1, false},
      {"\xC0\xAF", kNotUtf8, 1, false},
      {"\xC1\xBF", kNotUtf8, 1, false},
      {"\xF5\x80\x80\x80", kNotUtf8, 1, false},
      {"\xFF", kNotUtf8, 1, false},
      // Overlong forms, surrogates and values past U+10FFFF go wrong at
      // their second byte.
      {"\xE0\x9F\xBF", kNotUtf8, 1, false},
      {"\xE0\x80", kNotUtf8, 1, false},
      {"\xED\xA0\x80", kNotUtf8, 1, false},
      {"\xF0\x8F\xBF\xBF", kNotUtf8, 1, false},
      {"\xF4\x90\x80\x80", kNotUtf8, 1, false},
      // A continuation byte missing in the middle, or at the end.
      {"\xC3x", kNotUtf8, 1, false},
      {"\xE2\x82x", kNotUtf8, 2, false},
      {"\xF0\x9F\x98x", kNotUtf8, 3, false},
      {"\xC3", kNotUtf8, 1, true},
      {"\xE2\x82", kNotUtf8, 2, true},
      {"\xF0\x9F\x98", kNotUtf8, 3, true},
  };
  for (const Row& row : rows) {
    const Utf8Sequence sequence = DecodeUtf8(row.bytes);
    EXPECT_EQ(sequence.code, row.code) << row.bytes;
    EXPECT_EQ(sequence.valid(), row.code != kNotUtf8) << row.bytes;
    EXPECT_EQ(sequence.length, row.length) << row.bytes;
    EXPECT_EQ(sequence.cutShort, row.cutShort) << row.bytes;
  }
}

}  // namespace
}  // namespace quindle
