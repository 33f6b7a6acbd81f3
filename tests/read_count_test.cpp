// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "calc/read_count.h"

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
    EXPECT_EQ(ReadCount(row.text, kUI, "UI"), row.count) << '"' << row.text << '"';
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

}  // namespace
}  // namespace quindle
