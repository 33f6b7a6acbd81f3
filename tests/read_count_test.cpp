// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "calc/read_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace quindle {
namespace {

// The message ReadCount gives for `text` in the UI field, or "" if it reads.
std::string Refusal(const std::string& text) {
  try {
    ReadCount(text, kUI, "UI");
    return "";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.cell(), kUI) << text;
    // The whole sentence reaches the window, which reads it up to a NUL.
    EXPECT_EQ(std::strlen(failure.what()), std::string(failure.what()).size());
    const std::string prefix = "UI: ";
    const std::string message = failure.what();
    EXPECT_EQ(message.substr(0, prefix.size()), prefix);
    return message.substr(prefix.size());
  }
}

TEST(ReadCount, ReadsDecimalNumbers) {
  struct Row {
    const char* text;
    float count;
  } rows[] = {
      {"", 0},
      {"   ", 0},
      {"5", 5},
      {"  53 ", 53},
      {"+5", 5},
      {"-4", -4},
      {"2.5", 2.5f},
      {".5", 0.5f},
      {"5.", 5},
      {"2.5e3", 2500},
      {"1E-2", 0.01f},
      {"16777217", 16777216},
      // Just above the halfway point between 1 and the next float, but so
      // close that a double rounds it onto that point, from where it would
      // round to even: read straight into a float, it rounds up.
      {"1.0000000596046447753906251", 1.00000012f},
      {"3.4028235e38", 3.4028235e38f},
      {"1e-45", 1e-45f},
      {"0e999", 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ReadCount(row.text, kUI, "UI"), row.count)
        << '"' << row.text << '"';
  }
  EXPECT_TRUE(std::signbit(ReadCount("-0", kUI, "UI")));
  EXPECT_FALSE(std::signbit(ReadCount(" ", kUI, "UI")));
}

TEST(ReadCount, IgnoresWhiteSpaceOfAnyKindAroundTheNumber) {
  // As pasted from a spreadsheet cell or a web page.
  for (const char* text : {"80\n", "80\r\n", "\t80", "80\t", " \n 80 \t ",
                           "\xC2\xA0"
                           "80",              // no-break space
                           "80\xE2\x80\xAF",  // narrow no-break space
                           "\xE3\x80\x80"
                           "80"}) {  // ideographic space
    EXPECT_EQ(ReadCount(text, kUI, "UI"), 80) << '"' << text << '"';
  }
  EXPECT_EQ(ReadCount("\t\n\xC2\xA0 ", kUI, "UI"), 0);
}

TEST(ReadCount, SaysHowToWriteWhatIsNotANumber) {
  const std::string kComma = " Use '.' as the decimal point.";
  const std::string kGroups = " Write the count without grouping its digits.";
  const std::string kCommaGroups =
      " Write the count without grouping its digits; if the comma is a "
      "decimal point, write '.' instead.";
  const std::string kMinus = " Type the minus sign as '-'.";
  const std::string kDigits = " Type the digits as 0 to 9.";
  const std::string kPercent =
      " Enter the count itself, not a percentage: the program forms the "
      "shares.";
  const std::string kSeveral = " Enter one count per field.";
  struct Row {
    std::string text, quoted, hint;
  } rows[] = {
      {"12a", "12a", ""},
      {"1,5", "1,5", kComma},
      {"0,25", "0,25", kComma},
      {"1,000", "1,000", kCommaGroups},
      {"12,345,678.5", "12,345,678.5", kCommaGroups},
      {"1 000", "1 000", kGroups},
      {"1\xC2\xA0"
       "000",
       "1\xC2\xA0"
       "000",
       kGroups},
      {"1\xE2\x80\xAF"
       "000",
       "1\xE2\x80\xAF"
       "000",
       kGroups},
      {"1'000", "1'000", kGroups},
      {"1\xE2\x80\x99"
       "000",
       "1\xE2\x80\x99"
       "000",
       kGroups},
      {"1_000_000", "1_000_000", kGroups},
      {"1.000.000", "1.000.000", kGroups},
      {"\xE2\x88\x92"
       "5",
       "\xE2\x88\x92"
       "5",
       kMinus},
      {"\xE2\x80\x93"
       "5",
       "\xE2\x80\x93"
       "5",
       kMinus},
      {"\xEF\xBC\x91\xEF\xBC\x92", "\xEF\xBC\x91\xEF\xBC\x92", kDigits},
      {"\xD9\xA8\xD9\xA0", "\xD9\xA8\xD9\xA0", kDigits},
      {"80%", "80%", kPercent},
      {"1 2", "1 2", kSeveral},
      {"3; 4", "3; 4", kSeveral},
      {"12\t13", "12\\t13", kSeveral},
      {"1,2,3", "1,2,3", kSeveral},
      // Trailing characters make a text no number, even when the number
      // before them would be out of range.
      {"1e39x", "1e39x", ""},
      {"80 units", "80 units", ""},
      {"inf", "inf", ""},
      {"nan", "nan", ""},
      {"0x10", "0x10", ""},
      {"e5", "e5", ""},
      {"+-5", "+-5", ""},
      {"- 5", "- 5", ""},
      {".", ".", ""},
      {"1e", "1e", ""},
      {"1e+", "1e+", ""},
      // Control characters are spelled out: they would break the message's
      // line, and a NUL would end it.
      {std::string("8\0"
                   "0",
                   3),
       "8\\00", ""},
      {"x\ny", "x\\ny", ""},
      {"a\x1b", "a\\x1B", ""},
      {"a\xE2\x80\xA8z", "a\\u2028z", ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Refusal(row.text),
              "\"" + row.quoted + "\" is not a number." + row.hint)
        << row.quoted;
  }
}

TEST(ReadCount, RefusesNumbersBeyondTheRangeOfAFloat) {
  for (const char* text :
       {"1e39", "-3.5e38", "1e-50", "7e-46", "1e400", " 1e39\n"}) {
    std::string quoted = text;
    if (quoted == " 1e39\n") quoted = " 1e39\\n";
    EXPECT_EQ(Refusal(text), "\"" + quoted +
                                 "\" is beyond the range of numbers a count "
                                 "can hold.");
  }
}

TEST(ReadCount, ShortensALongTextInItsMessage) {
  struct Row {
    std::string pasted, shown;
  } rows[] = {
      {std::string(1000, 'x'), std::string(40, 'x')},
      // "\xC3\xA9" is one character in two bytes, the 40th and 41st: it is
      // not cut in half.
      {std::string(39, 'x') + "\xC3\xA9" + std::string(100, 'x'),
       std::string(39, 'x')},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Refusal(row.pasted), "\"" + row.shown + "...\" is not a number.");
  }
}

// Whether `text` is well-formed UTF-8, checked apart from the program's own
// decoding: each sequence is decoded by its bit patterns, then the value is
// checked against the least value its length may hold (no overlong forms),
// the surrogates and the last code point.
bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = 0;
    std::uint32_t value = 0;
    if (lead >> 7 == 0) {
      length = 1, value = lead;
    } else if (lead >> 5 == 0x6) {
      length = 2, value = lead & 0x1Fu;
    } else if (lead >> 4 == 0xE) {
      length = 3, value = lead & 0x0Fu;
    } else if (lead >> 3 == 0x1E) {
      length = 4, value = lead & 0x07u;
    } else {
      return false;
    }
    if (text.size() - i < static_cast<std::size_t>(length)) return false;
    for (int k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if (b >> 6 != 0x2) return false;
      value = value << 6 | (b & 0x3Fu);
    }
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kLeast[length] || (value >= 0xD800 && value <= 0xDFFF) ||
        value > 0x10FFFF)
      return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}

// The bytes a quote stands for: its escapes read back. Fails the test on an
// escape the quotes do not use.
std::string Unquoted(std::string_view quote) {
  std::string bytes;
  const auto hex = [&](std::size_t at, std::size_t digits) {
    return static_cast<std::uint32_t>(
        std::stoul(std::string(quote.substr(at, digits)), nullptr, 16));
  };
  const auto appendUtf8 = [&](std::uint32_t c) {
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (c < 0x800) {
      bytes += static_cast<char>(0xC0 | c >> 6);
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes += static_cast<char>(0xE0 | c >> 12);
      bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | c >> 18);
      bytes += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
  };
  for (std::size_t i = 0; i < quote.size(); ++i) {
    if (quote[i] != '\\') {
      bytes += quote[i];
      continue;
    }
    const char kind = quote.at(++i);
    switch (kind) {
      case '\\':
        bytes += '\\';
        break;
      case '0':
        bytes += '\0';
        break;
      case 't':
        bytes += '\t';
        break;
      case 'n':
        bytes += '\n';
        break;
      case 'r':
        bytes += '\r';
        break;
      case 'x':
        bytes += static_cast<char>(hex(i + 1, 2));
        i += 2;
        break;
      case 'u':
        appendUtf8(hex(i + 1, 4));
        i += 4;
        break;
      case 'U':
        appendUtf8(hex(i + 1, 8));
        i += 8;
        break;
      default:
        ADD_FAILURE() << "unknown escape in " << quote;
    }
  }
  return bytes;
}

// The quoted text of a refusal "\"...\" is not a number..." and whether the
// quote was cut.
struct Quote {
  std::string text;
  bool cut = false;
};
Quote QuoteOf(const std::string& refusal) {
  const std::size_t end = refusal.rfind("\" is ");
  EXPECT_EQ(refusal.front(), '"') << refusal;
  EXPECT_NE(end, std::string::npos) << refusal;
  Quote quote{refusal.substr(1, end - 1)};
  if (quote.text.size() >= 3 &&
      quote.text.compare(quote.text.size() - 3, 3, "...") == 0) {
    quote.text.resize(quote.text.size() - 3);
    quote.cut = true;
  }
  return quote;
}

// What holds for every refusal, whatever the bytes: the message is valid
// UTF-8, and its quote reads back as exactly the bytes typed (their first 40
// or fewer when it is cut), so no two texts are quoted alike.
void ExpectSoundRefusal(const std::string& text, const std::string& refusal) {
  const std::string where = ::testing::PrintToString(text);
  EXPECT_TRUE(IsUtf8(refusal)) << where << " gives " << refusal;
  const Quote quote = QuoteOf(refusal);
  const std::string typed = Unquoted(quote.text);
  if (quote.cut) {
    EXPECT_GT(text.size(), 40u) << where;
    EXPECT_LE(typed.size(), 40u) << where;
    EXPECT_GE(typed.size(), 37u) << where;
    EXPECT_EQ(text.substr(0, typed.size()), typed) << where;
  } else {
    EXPECT_EQ(typed, text) << where;
  }
}

TEST(ReadCount, EverySingleByteReadsOrIsQuotedAsValidText) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    for (const std::string& text : {byte, "1" + byte, byte + "1"}) {
      const std::string refusal = Refusal(text);
      if (refusal.empty()) {
        // Only ASCII reads: a digit, or white space around one.
        EXPECT_LT(b, 0x80) << ::testing::PrintToString(text);
        continue;
      }
      ExpectSoundRefusal(text, refusal);
    }
    if (b >= 0x80) {
      char expected[32];
      std::snprintf(expected, sizeof expected, "\"\\x%02X\" is not a number.",
                    static_cast<unsigned>(b));
      EXPECT_EQ(Refusal(byte), expected);
    }
  }
}

TEST(ReadCount, RefusesWhatIsNotUtf8AndQuotesItsBytes) {
  struct Row {
    std::string text, quoted;
  } rows[] = {
      // Overlong forms of white space and digits are no white space and no
      // digits: found by fuzzing, they read as 1 and 2.
      {"\xC0\xA0"
       "1",
       "\\xC0\\xA01"},
      {"\xF0\x82\x80\xA8"
       "2",
       "\\xF0\\x82\\x80\\xA82"},
      {"1\xE0\x80\xA0", "1\\xE0\\x80\\xA0"},
      {"\xC1\xB1", "\\xC1\\xB1"},  // an overlong '1'
      {"\xE0\x9F\xBF", "\\xE0\\x9F\\xBF"},
      // Surrogates, values past U+10FFFF, leads that UTF-8 never uses.
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"\xED\xBF\xBF"
       "5",
       "\\xED\\xBF\\xBF5"},
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"\xF5\x80\x80\x80", "\\xF5\\x80\\x80\\x80"},
      {"\xF8\x88\x80\x80\x80", "\\xF8\\x88\\x80\\x80\\x80"},
      {"\xFE\xFF", "\\xFE\\xFF"},
      // Sequences cut short, at the end and before other text; stray
      // continuation bytes.
      {"5\xC3", "5\\xC3"},
      {"5\xE2\x82", "5\\xE2\\x82"},
      {"\xF0\x9F\x98"
       "5",
       "\\xF0\\x9F\\x985"},
      {"\xE2\x80 5", "\\xE2\\x80 5"},
      {"5\x80", "5\\x80"},
      {"\xBF\xBF", "\\xBF\\xBF"},
      // Windows-1252 and Latin-1 text: a no-break space and a grouped count.
      {"1\xA0"
       "000",
       "1\\xA0000"},
      {"12\xE9", "12\\xE9"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Refusal(row.text), "\"" + row.quoted + "\" is not a number.")
        << row.quoted;
  }
  // Never trimmed as white space around a count, at either end.
  for (const char* space : {"\xC0\xA0", "\xE0\x80\xA0", "\xE2\x80", "\x85",
                            "\xC2", "\xF0\x82\x80\xA8"}) {
    EXPECT_NE(Refusal(std::string(space) + "7"), "") << space;
    EXPECT_NE(Refusal("7" + std::string(space)), "") << space;
  }
  // Well-formed text at the edges of the ranges still reads as white space
  // and is quoted as it is.
  EXPECT_EQ(ReadCount("\xC2\x85"
                      "7",
                      kUI, "UI"),
            7);
  // The name a caller gives the count, from a file's header for example.
  try {
    ReadCount("x", kUI, "Z\xFCrich\tUI");
    ADD_FAILURE();
  } catch (const RunFailure& failure) {
    EXPECT_STREQ(failure.what(), "Z\\xFCrich\\x09UI: \"x\" is not a number.");
  }
  EXPECT_EQ(
      Refusal("\xF4\x8F\xBF\xBF\xE0\xA0\x80\xF0\x90\x80\x80"),
      "\"\xF4\x8F\xBF\xBF\xE0\xA0\x80\xF0\x90\x80\x80\" is not a number.");
}

TEST(ReadCount, QuotesHiddenAndReorderingCharactersAndBackslashesPlainly) {
  struct Row {
    std::string text, quoted;
  } rows[] = {
      // A byte-order mark before a count: found by fuzzing, it was quoted
      // as "1", which reads.
      {"\xEF\xBB\xBF"
       "1",
       "\\uFEFF1"},
      // A right-to-left override would show "12" as "21".
      {"\xE2\x80\xAE"
       "12",
       "\\u202E12"},
      {"1\xE2\x80\x8F"
       "2",
       "1\\u200F2"},
      {"1\xE2\x81\xA6"
       "2\xE2\x81\xA9",
       "1\\u20662\\u2069"},
      {"\xD8\x9C"
       "5",
       "\\u061C5"},
      {"5\xE2\x80\x8B", "5\\u200B"},          // zero-width space
      {"5\xC2\xAD", "5\\u00AD"},              // soft hyphen
      {"5\xE2\x81\xA0", "5\\u2060"},          // word joiner
      {"5\xF3\xA0\x80\x81", "5\\U000E0001"},  // a tag character
      // C1 control characters: U+0085 is white space and trimmed around a
      // count, but quoted plainly within a text.
      {"1\xC2\x80"
       "2",
       "1\\u00802"},
      {"1\xC2\x85"
       "2",
       "1\\u00852"},
      {"1\xC2\x9F"
       "2",
       "1\\u009F2"},
      // A typed backslash and n, a line break and an overlong line break
      // were all quoted as \n.
      {"1\\n2", "1\\\\n2"},
      {"1\n2", "1\\n2"},
      {"1\xC0\x8A"
       "2",
       "1\\xC0\\x8A2"},
      {"C:\\x41", "C:\\\\x41"},
  };
  for (const auto& row : rows) {
    const std::string refusal = Refusal(row.text);
    EXPECT_EQ(QuoteOf(refusal).text, row.quoted) << row.quoted;
    ExpectSoundRefusal(row.text, refusal);
  }
}

TEST(ReadCount, CutsAQuoteBeforeACharacterOrAByteThatIsNotText) {
  const std::string x38(38, 'x'), x39(39, 'x');
  struct Row {
    std::string pasted, shown;
  } rows[] = {
      // An escaped byte counts as the one byte it came from.
      {x39 + "\xFF" + std::string(10, 'x'), x39 + "\\xFF"},
      {x39 + "\xE2\x82" + std::string(10, 'x'), x39 + "\\xE2"},
      // A byte-order mark in the 39th to 41st bytes is left out whole.
      {x38 + "\xEF\xBB\xBF" + "yy", x38},
      {std::string(37, 'x') + "\xEF\xBB\xBF" + "yy",
       std::string(37, 'x') + "\\uFEFF"},
      {std::string(20, '\\') + "y" + std::string(30, '\\'),
       std::string(40, '\\') + "y" + std::string(38, '\\')},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Refusal(row.pasted), "\"" + row.shown + "...\" is not a number.")
        << row.shown;
  }
}

TEST(ReadCount, AnyBytesGiveAValidSentence) {
  // Random texts, biased towards what breaks decoders: lead and
  // continuation bytes, digits, white space and its overlong forms.
  std::mt19937 random(19);
  const std::string pieces[] = {"1",
                                "0",
                                ".",
                                "-",
                                "e",
                                ",",
                                " ",
                                "\t",
                                "\n",
                                "\\",
                                "\xC0",
                                "\xC1",
                                "\xC2",
                                "\xE0",
                                "\xED",
                                "\xEF",
                                "\xF0",
                                "\xF4",
                                "\xF5",
                                "\x80",
                                "\x85",
                                "\x9F",
                                "\xA0",
                                "\xBB",
                                "\xBF",
                                "\xFF",
                                "\xC2\xA0",
                                "\xE2\x80\xAE",
                                "\xEF\xBB\xBF",
                                "\xE2\x80\xA8"};
  std::uniform_int_distribution<int> length(0, 30), kind(0, 3), anyByte(0, 255);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  int refused = 0;
  for (int n = 0; n < 5000; ++n) {
    std::string text;
    for (int k = length(random); k > 0; --k) {
      if (kind(random) == 0) {
        text += static_cast<char>(anyByte(random));
      } else {
        text += pieces[piece(random)];
      }
    }
    // The caller's name may hold any bytes too; control characters in it
    // are spelled out.
    std::string name = "UI";
    if (n % 3 == 0) name += text.substr(0, 3);
    const bool nameHasControl = std::any_of(
        name.begin(), name.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    try {
      ReadCount(text, kUI, name);
      EXPECT_TRUE(IsUtf8(text)) << ::testing::PrintToString(text);
    } catch (const RunFailure& failure) {
      ++refused;
      const std::string message = failure.what();
      EXPECT_TRUE(IsUtf8(message)) << ::testing::PrintToString(text);
      EXPECT_EQ(std::strlen(failure.what()), message.size());
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      if (!nameHasControl && IsUtf8(name)) {
        EXPECT_EQ(message.substr(0, name.size() + 2), name + ": ");
      }
      const std::size_t quote = message.find(": \"");
      ASSERT_NE(quote, std::string::npos) << message;
      ExpectSoundRefusal(text, message.substr(quote + 2));
    }
  }
  EXPECT_GT(refused, 4000);
}

}  // namespace
}  // namespace quindle
