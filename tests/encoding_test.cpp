// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "sheets/encoding.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sheets/table_file.h"

namespace quindle::tables {
namespace {

// The size of the pieces the tool reads.
constexpr std::size_t kPiece = std::size_t{1} << 20;

TEST(Utf8, TellsWellFormedTextAndRepairsTheRest) {
  struct Row {
    std::string bytes, repaired;
  } rows[] = {
      {"", ""},
      {"Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80", ""},
      {"\xEF\xBB\xBFUI", ""},
      // One replacement character for each ill-formed sequence as far as it
      // went, as browsers decode.
      {"Z\xFCrich", "Z\xEF\xBF\xBDrich"},
      {"\xE2\x82x", "\xEF\xBF\xBDx"},
      {"x\xF0\x9F\x98", "x\xEF\xBF\xBD"},
      // Overlong forms, surrogates, values past U+10FFFF: every byte on its
      // own, since none starts a well-formed sequence.
      {"\xC0\xA0", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE0\x80\xA0", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\x80\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Row& row : rows) {
    const bool valid = row.repaired.empty() && !row.bytes.empty();
    if (row.bytes.empty() || valid) {
      EXPECT_TRUE(IsUtf8(row.bytes)) << row.bytes;
      EXPECT_EQ(RepairedUtf8(row.bytes), row.bytes);
    } else {
      EXPECT_FALSE(IsUtf8(row.bytes)) << row.repaired;
      EXPECT_EQ(RepairedUtf8(row.bytes), row.repaired);
      EXPECT_TRUE(IsUtf8(RepairedUtf8(row.bytes)));
    }
  }
}

TEST(Encoding, KnowsItsNames) {
  EXPECT_EQ(EncodingOfName("utf-8"), Encoding::kUtf8);
  EXPECT_EQ(EncodingOfName("UTF-8"), Encoding::kUtf8);
  EXPECT_EQ(EncodingOfName("Windows-1252"), Encoding::kWindows1252);
  EXPECT_EQ(EncodingOfName("latin-1"), Encoding::kLatin1);
  EXPECT_EQ(EncodingOfName(""), std::nullopt);
  EXPECT_EQ(EncodingOfName("utf-16"), std::nullopt);
}

// The spellings Python's codecs and iconv take, and none that names
// another encoding.
TEST(Encoding, KnowsTheSpellingsOthersTake) {
  const struct {
    const char* name;
    std::optional<Encoding> encoding;
  } cases[] = {
      {"utf8", Encoding::kUtf8},
      {"UTF8", Encoding::kUtf8},
      {"utf_8", Encoding::kUtf8},
      {"U8", Encoding::kUtf8},
      {"cp65001", Encoding::kUtf8},
      {"cp1252", Encoding::kWindows1252},
      {"CP-1252", Encoding::kWindows1252},
      {"windows_1252", Encoding::kWindows1252},
      {"MS-ANSI", Encoding::kWindows1252},
      {"latin1", Encoding::kLatin1},
      {"LATIN-1", Encoding::kLatin1},
      {"L1", Encoding::kLatin1},
      {"ISO-8859-1", Encoding::kLatin1},
      {"iso8859_1", Encoding::kLatin1},
      {"ISO_8859-1:1987", Encoding::kLatin1},
      {"ISO-IR-100", Encoding::kLatin1},
      {"IBM819", Encoding::kLatin1},
      {"utf16", std::nullopt},
      {"utf-8-sig2", std::nullopt},
      {"iso-8859-15", std::nullopt},
      {"windows-1250", std::nullopt},
      {"latin-2", std::nullopt},
      {"---", std::nullopt},
      {"u 8x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodingOfName(c.name), c.encoding);
  }
}

// What a TextInput makes of `bytes`: the text and the notes.
struct Reading {
  std::string text;
  std::vector<std::string> notes;
  Encoding encoding;
};

// `bytes` read from a regular file (`piece` 0), which is checked whole, or
// from a pipe that delivers them `piece` bytes at a time.
Reading Read(const std::string& bytes, std::optional<Encoding> given,
             std::size_t piece = 0) {
  std::string path = "-";
  std::FILE* file = nullptr;
  std::vector<char> buffer(std::size_t{1} << 20);
  std::size_t at = 0;
  TextInput::Source source;
  if (piece == 0) {
    char name[] = "/tmp/encoding_test_XXXXXX";
    const int fd = ::mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    path = name;
    file = std::fopen(name, "rb");
    source = [&] {
      return std::string_view(
          buffer.data(), std::fread(buffer.data(), 1, buffer.size(), file));
    };
  } else {
    source = [&] {
      const std::string_view next = std::string_view(bytes).substr(at, piece);
      at += next.size();
      return next;
    };
  }
  Reading reading;
  std::exception_ptr failure;
  try {
    TextInput input(
        source, path, "tables.csv", given,
        [&](const std::string& note) { reading.notes.push_back(note); });
    for (std::string_view text; !(text = input.Read()).empty();) {
      reading.text += text;
    }
    reading.encoding = input.encoding();
  } catch (...) {
    failure = std::current_exception();
  }
  if (file) {
    std::fclose(file);
    std::remove(path.c_str());
  }
  if (failure) std::rethrow_exception(failure);
  return reading;
}

const std::string kIsWindows1252 =
    "tables.csv is not UTF-8; read as Windows-1252.";
const std::string kHoldsOtherBytes =
    "tables.csv holds bytes that are not UTF-8: the rows that hold them are "
    "not computed, and their error names them.";
// A regular file, and pipes whose pieces cut characters and marks.
constexpr std::size_t kPieces[] = {0, 1, 2, 3, 5, kPiece};

TEST(TextInput, ReadsUtf8AsItIs) {
  const std::string ascii(kPiece - 1, 'a');
  for (const std::size_t piece : kPieces) {
    for (const std::string& bytes :
         {std::string("\xEF\xBB\xBFStadt;UI\r\nZ\xC3\xBCrich;1\r\n"),
          std::string("S\xC3\xA3o Paulo"), std::string(), std::string("x"),
          std::string("a\xC3\xA9"),
          // A character cut by the end of a piece.
          ascii + "\xC3\xBC" + "b", ascii + "\xF0\x9F\x98\x80",
          ascii + "a\xE2\x82\xAC"}) {
      if (piece == 1 && bytes.size() > 100) continue;
      const Reading reading = Read(bytes, std::nullopt, piece);
      EXPECT_EQ(reading.text, bytes) << piece;
      EXPECT_EQ(reading.encoding, Encoding::kUtf8);
      EXPECT_EQ(reading.notes, std::vector<std::string>{}) << piece;
    }
  }
}

TEST(TextInput, ReadsAFileThatIsNotUtf8AsWindows1252AndSaysSo) {
  const std::string bytes =
      "Stadt;UI\r\nZ\xFCrich;12,5\r\nS\xE3o Paulo;1\r\n\x80;\x81\x9F\r\n";
  const std::string utf8 =
      "Stadt;UI\r\nZ\xC3\xBCrich;12,5\r\nS\xC3\xA3o Paulo;1\r\n"
      "\xE2\x82\xAC;\xC2\x81\xC5\xB8\r\n";
  for (const std::size_t piece : kPieces) {
    const Reading reading = Read(bytes, std::nullopt, piece);
    EXPECT_EQ(reading.text, utf8) << piece;
    EXPECT_EQ(reading.encoding, Encoding::kWindows1252);
    EXPECT_EQ(reading.notes, std::vector<std::string>{kIsWindows1252});
  }
  // A lead byte of UTF-8 (\xE9, e acute) at the very end is no character.
  EXPECT_EQ(Read("Caf\xE9", std::nullopt, 3).text, "Caf\xC3\xA9");
  EXPECT_EQ(Read("Caf\xE9", std::nullopt).text, "Caf\xC3\xA9");
  // Given, it is not noted.
  EXPECT_EQ(Read(bytes, Encoding::kWindows1252).text, utf8);
  EXPECT_EQ(Read(bytes, Encoding::kWindows1252).notes.size(), 0u);
}

TEST(TextInput, ReadsEveryByteOfTheSingleByteEncodingsAsText) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const Reading windows = Read(all, Encoding::kWindows1252);
  const Reading latin = Read(all, Encoding::kLatin1);
  for (const Reading& reading : {windows, latin}) {
    EXPECT_TRUE(IsUtf8(reading.text));
    EXPECT_EQ(reading.text.substr(0, 128), all.substr(0, 128));
  }
  // The euro sign, then the five bytes Windows-1252 leaves undefined read
  // as control characters, as browsers read them; Latin-1 has controls in
  // all 32 places. From A0 on, both are Unicode's first 256 characters.
  EXPECT_EQ(windows.text.substr(128, 3), "\xE2\x82\xAC");
  EXPECT_EQ(windows.text.substr(131, 2), "\xC2\x81");
  EXPECT_EQ(windows.text.substr(windows.text.size() - 4), "\xC3\xBE\xC3\xBF");
  EXPECT_EQ(latin.text.substr(128, 4), "\xC2\x80\xC2\x81");
  EXPECT_EQ(latin.text.size(), 128u + 2 * 128);
}

TEST(TextInput, ChecksAWholeFileButOnlyTheStartOfAPipe) {
  // UTF-8 at first; the first byte that is not comes later, after the
  // first MiB.
  const std::string bytes =
      "Z\xC3\xBCrich\n" + std::string(kPiece, 'a') + "\nS\xE3o Paulo\n";
  const Reading file = Read(bytes, std::nullopt);
  EXPECT_EQ(file.encoding, Encoding::kWindows1252);
  EXPECT_EQ(file.text.substr(0, 10), "Z\xC3\x83\xC2\xBCrich\n");
  EXPECT_EQ(file.notes, std::vector<std::string>{kIsWindows1252});

  // A pipe is read as UTF-8 once its first characters beyond ASCII are;
  // the row with the byte is left to the record reader, and the note tells
  // what to do.
  for (const std::size_t piece : {std::size_t{3}, kPiece}) {
    const Reading pipe = Read(bytes, std::nullopt, piece);
    EXPECT_EQ(pipe.encoding, Encoding::kUtf8);
    EXPECT_EQ(pipe.text, bytes);
    EXPECT_EQ(pipe.notes,
              std::vector<std::string>{
                  kHoldsOtherBytes +
                  " Its start is UTF-8, so it is read as UTF-8; give "
                  "--encoding windows-1252 to read it all in that encoding."});
  }

  // A pipe's text up to its first byte beyond ASCII reads the same either
  // way: that byte decides, however late it comes.
  const std::string late = std::string(kPiece + 100, 'a') + "Z\xFCrich\n";
  EXPECT_EQ(Read(late, std::nullopt, kPiece).encoding, Encoding::kWindows1252);

  // A sequence cut short by the end of the file, just where a piece ends.
  const std::string cut = "\xC3\xA9" + std::string(kPiece - 3, 'a') + "\xC3";
  EXPECT_EQ(Read(cut, std::nullopt).encoding, Encoding::kWindows1252);
  EXPECT_EQ(Read(cut, std::nullopt, kPiece).notes.size(), 1u);
}

TEST(TextInput, RefusesUtf16RatherThanReadItAsWindows1252) {
  for (const std::size_t piece : kPieces) {
    for (const std::string& bytes :
         {std::string("\xFF\xFES\0t\0", 6), std::string("\xFE\xFF\0S", 4)}) {
      try {
        Read(bytes, std::nullopt, piece);
        ADD_FAILURE() << piece;
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "tables.csv is UTF-16 text, which is not read: save it "
                     "as CSV in UTF-8, or as CSV.");
      }
    }
  }
}

TEST(TextInput, PassesOnBytesThatAreNotUtf8WhenToldItIsUtf8) {
  // Given, or with a byte-order mark, a file is UTF-8: the bytes that are
  // not are noted once and left to the rows that hold them.
  for (const auto& [bytes, given] :
       {std::pair<std::string, std::optional<Encoding>>{
            "Stadt\nZ\xFCrich\nS\xE3o Paulo\n", Encoding::kUtf8},
        {"\xEF\xBB\xBFStadt\nZ\xFCrich\nS\xE3o Paulo\n", std::nullopt}}) {
    for (const std::size_t piece : {std::size_t{0}, std::size_t{3}, kPiece}) {
      const Reading reading = Read(bytes, given, piece);
      EXPECT_EQ(reading.text, bytes) << piece;
      EXPECT_EQ(reading.encoding, Encoding::kUtf8);
      EXPECT_EQ(reading.notes, std::vector<std::string>{kHoldsOtherBytes});
    }
  }
}

TEST(RecordReader, RefusesARowThatIsNotUtf8AndWritesItAsValidText) {
  const std::string text =
      "Stadt,UI,UG,IG,UIG,U,I,G,other\n"
      "Z\xFCrich,1,2,3,4,5,6,7,8\n"
      "Bern,1,2,3,4,5,6,7,\xC0\xB8\n"
      "Basel,1,2,3,4,5,6,7,8\n";
  std::string out;
  EXPECT_FALSE(ConvertText(text, out, Format::kCsv, {}));
  EXPECT_TRUE(IsUtf8(out));
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1],
            "Z\xEF\xBF\xBDrich,1,2,3,4,5,6,7,8,,,,,,Line 2 cannot be read: "
            "field 1 holds bytes that are not UTF-8 text (shown as "
            "\xEF\xBF\xBD).");
  EXPECT_EQ(lines[2],
            "Bern,1,2,3,4,5,6,7,\xEF\xBF\xBD\xEF\xBF\xBD,,,,,,Line 3 cannot be "
            "read: field 9 holds bytes that are not UTF-8 text (shown as "
            "\xEF\xBF\xBD).");
  // The file goes on.
  EXPECT_EQ(lines[3].substr(0, 23), "Basel,1,2,3,4,5,6,7,8,-");
  EXPECT_EQ(lines[3].back(), ',');
}

}  // namespace
}  // namespace quindle::tables
