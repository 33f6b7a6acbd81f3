// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "sheets/table_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sheets/actor_file.h"
#include "sheets/count_notes.h"
#include "sheets/decimal_comma.h"

namespace quindle::tables {
namespace {

// Each record as its fields joined by '|', with the line it starts on and
// its problem, if any.
std::vector<std::string> Read(const std::string& text, char delimiter,
                              std::size_t pieceSize = 0) {
  // The reader keeps its state between Feed calls, so a record, a doubled quote or a CRLF cut
  // across two pieces is finished by the next piece; Finish then gives whatever is still open.
  RecordReader reader(delimiter);
  std::vector<Record> records;
  // A piece size of 0 means one Feed with the whole text: text.size() + 1 is longer than the text,
  // so the loop runs once, or not at all for an empty text. For "a,b\n" the size is 4, so the one
  // piece is 5 long.
  if (pieceSize == 0) pieceSize = text.size() + 1;
  for (std::size_t at = 0; at < text.size(); at += pieceSize) {
    // substr stops at the end of the text, so the last piece may be shorter: nine bytes in pieces
    // of 2 give pieces at 0, 2, 4, 6 and 8, the last one a single byte.
    reader.Feed(std::string_view(text).substr(at, pieceSize), records);
  }
  // Finish must come after the last Feed: it is what gives a last record with no line break after
  // it, such as "2:1|2" in the CRLF case, and the problem of a quote never closed.
  reader.Finish(records);
  std::vector<std::string> out;
  for (const Record& r : records) {
    std::string line = std::to_string(r.line) + ":";
    for (std::size_t i = 0; i < r.fields.size(); ++i) {
      // Fields are joined with no bar before the first, so an empty field shows as nothing beside
      // a bar: "1:a|" is two fields, the second empty.
      line += (i ? "|" : "") + r.fields[i];
    }
    // The problem follows " !", so one expected string holds both the fields as read and the
    // message.
    if (!r.problem.empty()) line += " !" + r.problem;
    out.push_back(line);
  }
  return out;
}

using Lines = std::vector<std::string>;

TEST(RecordReader, ReadsWhatSpreadsheetsWrite) {
  struct Row {
    const char* name;
    std::string text;
    char delimiter;
    Lines records;
  } rows[] = {
      {"plain", "a,b\n1,2\n", ',', {"1:a|b", "2:1|2"}},
      {"CRLF and no last line break", "a,b\r\n1,2", ',', {"1:a|b", "2:1|2"}},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "a;b\n",
       ';',
       {"1:a|b"}},
      {"a mark only at the start",
       "a,\xEF\xBB\xBF\n",
       ',',
       {"1:a|\xEF\xBB\xBF"}},
      {"quoted separators, quotes and line breaks",
       "x,\"a, \"\"b\"\"\r\nc\",y\nz,w,v\n",
       ',',
       {"1:x|a, \"b\"\r\nc|y", "3:z|w|v"}},
      {"empty lines are no rows, empty fields are",
       "a\t\n\n\t\n\r\n",
       '\t',
       {"1:a|", "3:|"}},
      {"a quote inside a field is text", "5\"x,1\n", ',', {"1:5\"x|1"}},
      {"text after a closing quote",
       "\"a\"b,1\n",
       ',',
       {"1:ab|1 !a quoted field (field 1) goes on after its closing quote"}},
      {"a quote never closed",
       "1,\"2\n3\n",
       ',',
       {"1:1|2\n3\n !the quote that opens field 2 on line 1 is never closed"}},
  };
  for (const Row& row : rows) {
    // The whole text in one piece, then in pieces of one and of two bytes below.
    EXPECT_EQ(Read(row.text, row.delimiter), row.records) << row.name;
    // Pieces of any size give the same rows: the mark, a CRLF or a doubled
    // quote may be cut in two.
    EXPECT_EQ(Read(row.text, row.delimiter, 1), row.records) << row.name;
    EXPECT_EQ(Read(row.text, row.delimiter, 2), row.records) << row.name;
  }
}

// The header line alone decides the separator.
TEST(DetectDelimiter, TakesTheSeparatorTheHeaderUsesMost) {
  EXPECT_EQ(DetectDelimiter("year,UI,UG"), ',');
  // Three semicolons against three commas that all lie inside one quoted field: the semicolon is
  // taken.
  EXPECT_EQ(DetectDelimiter("year;UI;UG;\"a,b,c,d\""), ';');
  // Two tabs against one comma.
  EXPECT_EQ(DetectDelimiter("year\tUI\tUG, IG"), '\t');
  // A header with no separator gives a comma.
  EXPECT_EQ(DetectDelimiter("UI"), ',');
}

TEST(FindCountColumns, FindsTheCountsInAnyOrderAndCase) {
  // Names are matched after trimming spaces and without regard to letter case; the values checked
  // are zero-based positions in this list.
  const Layout layout = FindCountColumns(
      {"year", " other", "ug", "Ig ", "UIG", "u", "I", "G", "ui", "country"});
  // " other" is at position 1, and "ug", "u" and "ui" at 2, 5 and 8; "Ig " and "UIG" match too,
  // while "year", "N" and "country" are no counts.
  EXPECT_EQ(layout.countColumn[kOther], 1u);
  EXPECT_EQ(layout.countColumn[kUG], 2u);
  EXPECT_EQ(layout.countColumn[kUI], 8u);
  EXPECT_EQ(layout.countColumn[kU], 5u);
}

TEST(FindCountColumns, NamesEveryColumnMissingOrDoubled) {
  struct Row {
    std::vector<std::string> header;
    const char* message;
  } rows[] = {
      {{"a", "b"},
       "no column is named UI, UG, IG, UIG, U, I, G or other: the first row "
       "must name the eight count columns (in any order, any letter case)."},
      {{"UI", "UG", "U", "I", "G", "other"},
       "no columns are named IG and UIG: each of the eight counts UI, UG, IG, "
       "UIG, U, I, G and other needs a column of that name (in any order, any "
       "letter case)."},
      {{"UI", "UG", "IG", "UIG", "U", "I", "G", "other", "ug", "I"},
       "more than one column is named UG (columns 2 and 9) and I (columns 6 "
       "and 10): each count needs exactly one column."},
  };
  // Each header must throw FileError; if FindCountColumns returns instead, the expected message is
  // reported as the failure.
  for (const Row& row : rows) {
    try {
      FindCountColumns(row.header);
      ADD_FAILURE() << row.message;
    } catch (const FileError& e) {
      // The messages count columns from 1: "ug", at position 8 of the third header, is named as
      // column 9.
      EXPECT_STREQ(e.what(), row.message);
    }
  }
}

// Output is built in one string, by default as CSV and with default reading rules.
std::string Convert(const std::string& text, Format format = Format::kCsv,
                    ReadingRules rules = {}) {
  std::string out;
  ConvertText(text, out, format, rules);
  return out;
}

// Every row gives one row, in order, its own columns unchanged and in their
// place; a row that cannot be read says why and the rows around it are
// computed as usual.
TEST(ActorsOfHeader, FindsTheActorsTheCountColumnsName) {
  // Splits at single spaces. The loop runs while at <= size, so the last name is taken where find
  // gives npos, which min turns into the text's end: for "a b", at 0 gives "a", at 2 gives "b",
  // and at 4 the loop ends.
  const auto split = [](std::string_view text) {
    std::vector<std::string> names;
    for (std::size_t at = 0; at <= text.size();) {
      const std::size_t space = std::min(text.find(' ', at), text.size());
      names.emplace_back(text.substr(at, space - at));
      at = space + 1;
    }
    return names;
  };
  const struct {
    const char* header;
    const char* actors;
  } cases[] = {
      {"year UI UG IG UIG U I G other", "UIG"},
      {"year p u i g ui ug up ig ip gp uig uip ugp igp uigp other", "UIGP"},
      // A one-letter label beside the window's counts: still U, I and G.
      {"N UI UG IG UIG U I G other", "UIG"},
      // Three actors, not the window's.
      {"U I P UI UP IP UIP other", "UIP"},
      // A count missing is left to be named when the columns are looked up.
      {"U I G P UI UG UP IG IP GP UIG UIP UGP UIGP other", "UIGP"},
      {"U I G F E UF", "UIGFE"},
      {"A B C D E F G AB", "UIG"},  // seven letters
  };
  for (const auto& c : cases) {
    // The actors come back as a string of letters, one per actor.
    EXPECT_EQ(ActorsOfHeader(split(c.header)), c.actors) << c.header;
  }
}

TEST(ConvertText, WritesSemicolonsWithTheDecimalPointRead) {
  const std::string text =
      "Land;UI;UG;IG;UIG;U;I;G;other\nDE;110,92;21;7,5;12;331;64;85;11\n";
  ReadingRules rules;
  // With the decimal comma, "110,92" and "7,5" are read as numbers.
  rules.decimalPoint = ',';
  std::string semicolons, points;
  // The same text is written twice, once with semicolons and once as CSV, so the figures of both
  // can be compared.
  ConvertText(text, semicolons, Format::kSemicolons, rules);
  ConvertText(text, points, Format::kCsv, rules);
  // The figures as the CSV writes them, with points; the semicolon output below has the same
  // figures with commas, so only the writing differs.
  const std::string figures = "-110.3,64.14,-46.16,5.88903724301057e-07,21,";
  // ASSERT stops the test here, so a wrong figure is not reported a second time through the
  // semicolon comparison.
  ASSERT_NE(points.find(figures), std::string::npos) << points;
  EXPECT_EQ(semicolons,
            "Land;UI;UG;IG;UIG;U;I;G;other;T_mbit;I_mbit;R_mbit;convergence;"
            "iterations;error\nDE;110,92;21;7,5;12;331;64;85;11;-110,3;64,14;"
            "-46,16;5,88903724301057e-07;21;\n");
}

TEST(ConvertText, WritesEveryRowWithItsFigures) {
  const std::string in =
      "year,UI,UG,IG,UIG,U,I,G,other,note\n"
      "1981,10,20,30,40,50,60,70,80,\"a, b\"\n"
      "1982,1,2\n"
      "1983,10,20,30,40,50,60,70,80,x,y\n"
      "1984,x,1,1,1,1,1,1,1,\n"
      "1985,,,1,,-1,-1,,,\n";
  EXPECT_EQ(
      Convert(in),
      "year,UI,UG,IG,UIG,U,I,G,other,note,T_mbit,I_mbit,R_mbit,convergence,"
      "iterations,error\n"
      "1981,10,20,30,40,50,60,70,80,\"a, b\",-67.85,68.21,0.36,"
      "9.71660562031074e-07,3,\n"
      "1982,1,2,,,,,,,,,,,,,Line 3 cannot be read: it has 3 fields where the "
      "header row has 10.\n"
      "1983,10,20,30,40,50,60,70,80,x,,,,,,Line 4 cannot be read: it has 11 "
      "fields where the header row has 10.\n"
      "1984,x,1,1,1,1,1,1,1,,,,,,,\"UI on line 5: \"\"x\"\" is not a "
      "number.\"\n"
      "1985,,,1,,-1,-1,,,,-2000,,,0.5,5,\"line 6: the fitting repeats the same "
      "values every 1 iteration from iteration 4 on, so its convergence value "
      "can never fall to one millionth; the last one was 0.5. Negative counts "
      "can do this.\"\n");
}

TEST(ConvertText, ReadsSpreadsheetLayouts) {
  // The output header keeps the input's own column order and adds the figure columns after it.
  const std::string header =
      "Year,other,I,U,UI,G,IG,UG,UIG,T_mbit,I_mbit,R_mbit,convergence,"
      "iterations,error\n";
  // The tail every row below shares: the output figures of the row's counts.
  const std::string figures =
      ",7,3,2,4,-53.58,53.95,0.37,2.04005478898761e-07,4,\n";
  // Semicolons and decimal commas, as spreadsheets in many European locales
  // save them, with a byte-order mark and CRLF.
  EXPECT_EQ(Convert("\xEF\xBB\xBFYear;other;I;U;UI;G;IG;UG;UIG\r\n"
                    "1990;8;6;5;1,5;7;3;2;4\r\n",
                    Format::kCsv, {0, ','}),
            header + "1990,8,6,5,\"1,5\"" + figures);
  // A tab file is read through the separator found in its header, and its output is still CSV.
  EXPECT_EQ(Convert("Year\tother\tI\tU\tUI\tG\tIG\tUG\tUIG\n"
                    "1990\t8\t6\t5\t1.5\t7\t3\t2\t4\n"),
            header + "1990,8,6,5,1.5" + figures);
  // With decimal commas a point is refused, whatever it meant.
  EXPECT_NE(Convert("UI;UG;IG;UIG;U;I;G;other\n1.5;2;3;4;5;6;7;8\n",
                    Format::kCsv, {0, ','})
                .find("UI on line 2: \"\"1.5\"\" is not a number. Use ',' as "
                      "the decimal point."),
            std::string::npos);
}

TEST(ConvertText, WritesTabsAndJsonLines) {
  const std::string in =
      "label,UI,UG,IG,UIG,U,I,G,other\n"
      "\"tab\there\",10,20,30,40,50,60,70,80\n"
      "bad,x,,,,,,,\n";
  // The label holds a real tab, so the TSV writer quotes it; the error text is quoted because it
  // holds quotes.
  EXPECT_EQ(Convert(in, Format::kTsv),
            "label\tUI\tUG\tIG\tUIG\tU\tI\tG\tother\tT_mbit\tI_mbit\tR_mbit\t"
            "convergence\titerations\terror\n"
            "\"tab\there\"\t10\t20\t30\t40\t50\t60\t70\t80\t-67.85\t68.21\t"
            "0.36\t9.71660562031074e-07\t3\t\n"
            "bad\tx\t\t\t\t\t\t\t\t\t\t\t\t\t\"UI on line 3: \"\"x\"\" is not "
            "a number.\"\n");
  // In JSON Lines, numbers stay numbers, empty cells and an absent error become null, the
  // unreadable "x" stays a string, and the tab inside the label is escaped as \t.
  EXPECT_EQ(
      Convert(in, Format::kJsonLines),
      "{\"label\":\"tab\\there\",\"UI\":10,\"UG\":20,\"IG\":30,"
      "\"UIG\":40,\"U\":50,\"I\":60,\"G\":70,\"other\":80,"
      "\"T_mbit\":-67.85,\"I_mbit\":68.21,\"R_mbit\":"
      "0.36,\"convergence\":9.71660562031074e-07,"
      "\"iterations\":3,\"error\":null}\n"
      "{\"label\":\"bad\",\"UI\":\"x\",\"UG\":null,\"IG\":null,"
      "\"UIG\":null,\"U\":null,\"I\":null,\"G\":null,\"other\":null,"
      "\"T_mbit\":null,\"I_mbit\":null,\"R_mbit\":null,\"convergence\":null,"
      "\"iterations\":null,\"error\":\"UI on line 3: \\\"x\\\" is not a "
      "number.\"}\n");
}

TEST(NumberOf, ReadsOnlyWhatANumberCellHoldsExactly) {
  struct Case {
    const char* text;
    char point;
    std::optional<double> value;
  };
  // Spaces around a number are allowed. A leading zero, a plus sign, a point with no digit on one
  // side, a point in a file read with decimal commas, and more digits than a double holds are all
  // refused: the 16-digit number is refused, the 15-digit one is taken.
  const Case cases[] = {
      {"2005", '.', 2005},
      {" -1.5 ", '.', -1.5},
      {"1,5", ',', 1.5},
      {"1e3", '.', 1000},
      {"0.25", '.', 0.25},
      {"0", '.', 0},
      {"007", '.', std::nullopt},  // a code: its zeros would be lost
      {"1234567890123456", '.', std::nullopt},  // more than a double holds
      {"123456789012345", '.', 123456789012345.0},
      {"1,5", '.', std::nullopt},
      {"+1", '.', std::nullopt},
      {".5", '.', std::nullopt},
      {"1.", '.', std::nullopt},
      {"", '.', std::nullopt},
      {"x", '.', std::nullopt},
      {"1e", '.', std::nullopt},
      {"NaN", '.', std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberOf(c.text, c.point), c.value) << c.text;
  }
}

TEST(ConvertText, ReplacesResultColumnsAndNamesEveryColumnOnce) {
  // The tool's own output read again, with two columns of one name.
  const std::string once = Convert(
      "note,UI,UG,IG,UIG,U,I,G,other,note,note_2\n"
      "a,10,20,30,40,50,60,70,80,b,c\n");
  // The second "note" becomes note_2, and since the file already has a note_2, that one becomes
  // note_2_2, so no name is given twice.
  EXPECT_EQ(once.substr(0, once.find('\n')),
            "note,UI,UG,IG,UIG,U,I,G,other,note_2,note_2_2,T_mbit,I_mbit,"
            "R_mbit,convergence,iterations,error");
  // Reading the output again gives it back unchanged: the figure columns already there are
  // replaced, not added a second time.
  EXPECT_EQ(Convert(once), once);
  const std::string json = Convert(once, Format::kJsonLines);
  // The JSON keys are the renamed names, so no key repeats within an object.
  EXPECT_NE(json.find("\"note_2\":\"b\",\"note_2_2\":\"c\",\"T_mbit\""),
            std::string::npos)
      << json;
}

TEST(ConvertText, AHeaderAloneGivesAHeaderAndNothingGivesAnError) {
  // With no rows, the output is the header with the figure columns added.
  EXPECT_EQ(Convert("UI,UG,IG,UIG,U,I,G,other\n"),
            "UI,UG,IG,UIG,U,I,G,other,T_mbit,I_mbit,R_mbit,convergence,"
            "iterations,error\n");
  std::string out;
  EXPECT_THROW(ConvertText("", out, Format::kCsv, {}), FileError);
  // Empty lines are no rows, so a text of line breaks alone has no header and is refused like an
  // empty one.
  EXPECT_THROW(ConvertText("\n\n", out, Format::kCsv, {}), FileError);
}

TEST(CountNotes, TellsPointsThatMayGroupThousands) {
  struct Case {
    const char* field;
    bool thousands;
  };
  // The cases taken have one to three digits before the point, not a leading 0, and exactly three
  // after it. Four digits after the point, four before it, a second point, a comma, letters or an
  // empty field are not taken.
  for (const Case& c : std::vector<Case>{{"1.234", true},
                                         {" -12.345 ", true},
                                         {"999.000", true},
                                         {"0.125", false},  // a fraction
                                         {"1.5", false},
                                         {"1.2345", false},
                                         {"1234.567", false},
                                         {"1.234.567", false},
                                         {"1,234", false},
                                         {"k.A.", false},
                                         {"", false}}) {
    EXPECT_EQ(LooksLikeThousands(c.field), c.thousands) << c.field;
  }
}

TEST(CountNotes, NoticesBlanksAndThousandsOnlyWhereTheyMayMislead) {
  const std::vector<std::size_t> counts = {1, 2, 3};
  // Fields: the year, an empty field, "1.234" and a white-space field; 2 is the line.
  const Record row{{"2019", "", "1.234", " \xC2\xA0"}, 2, {}, 0};
  // Blank: empty, or white space of any kind (a no-break space).
  const CountNotes semicolons = NoticeCounts(row, counts, 4, ';', '.');
  EXPECT_EQ(semicolons.blank, 0b101u);
  EXPECT_EQ(semicolons.thousands, 0b010u);
  // A comma file, or one read with decimal commas, groups no thousands
  // with a point that a note should name.
  EXPECT_EQ(NoticeCounts(row, counts, 4, ',', '.').thousands, 0u);
  EXPECT_EQ(NoticeCounts(row, counts, 4, ';', ',').thousands, 0u);
  // A row that cannot be read gives nothing to notice.
  EXPECT_EQ(NoticeCounts(row, counts, 5, ';', '.').blank, 0u);
}

TEST(DecimalComma, OneTextThatIsNoNumberDoesNotTurnTheSheet) {
  const std::vector<std::size_t> counts = {0, 1};
  const auto rows = [](std::vector<std::vector<std::string>> fields) {
    std::vector<Record> out;
    for (auto& f : fields) out.push_back(Record{std::move(f), 0, {}, 0});
    return out;
  };
  // A decimal comma in a count column turns the sheet even beside "k.A.", a text that is no number
  // at all.
  EXPECT_TRUE(UsesDecimalComma(';', counts, rows({{"110,5", "k.A."}})));
  // "1.234" could group thousands, so it does not stop the decimal comma.
  EXPECT_TRUE(UsesDecimalComma(';', counts, rows({{"110,5", "1.234"}})));
  // A number with a decimal point beside one with a decimal comma leaves the sheet with points.
  EXPECT_FALSE(UsesDecimalComma(';', counts, rows({{"110,5", "110.5"}})));
  EXPECT_FALSE(UsesDecimalComma(';', counts, rows({{"k.A.", "1.234"}})));
  // In a comma-separated file a comma is never taken as the decimal point.
  EXPECT_FALSE(UsesDecimalComma(',', counts, rows({{"110,5", "7"}})));
}

}  // namespace
}  // namespace quindle::tables
