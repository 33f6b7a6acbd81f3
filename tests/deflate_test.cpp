// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The workbook's own compression, inflated by zlib and checked against its
// CRC-32.
#include "workbook/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quindle::tables {
namespace {

// Feeds text to a Deflater in pieces of pieceSize, appending to out, then Finish ends the stream.
// A pieceSize above the text's length gives a single Write, or none for empty text.
std::string Deflated(const std::string& text, std::size_t pieceSize) {
  std::string out;
  Deflater deflater(out);
  for (std::size_t at = 0; at < text.size(); at += pieceSize) {
    deflater.Write(std::string_view(text).substr(at, pieceSize));
  }
  deflater.Finish();
  return out;
}

// The bytes of a raw deflate stream, which must end exactly at its end.
std::string Inflated(const std::string& data, std::size_t expected) {
  // Window bits of -15 make zlib read a raw deflate stream with no header or checksum.
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  // One byte more than expected, so output that runs long shows in the comparison instead of being
  // cut to size.
  std::string out(expected + 1, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // All input and all output space go in at once, so the stream must reach its end in this single
  // call.
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END) << (z.msg ? z.msg : "");
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the stream's end";
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// Draws bytes uniformly from the first alphabet values. Alphabet 256 covers every byte value, and
// a small one gives many short repeats.
std::string Random(std::size_t size, int alphabet, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, alphabet - 1);
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>(byte(random));
  return text;
}

// Rows of a sheet as the workbook writes them: long repeats at every
// distance, with numbers that differ.
std::string SheetLike(std::size_t rows) {
  std::string text;
  std::mt19937 random(7);
  // Row numbers start at 2, and each row differs from the others only in its numbers.
  for (std::size_t r = 2; r < rows + 2; ++r) {
    text += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" +
            std::to_string(r) + "\"><v>" + std::to_string(random() % 3000) +
            "</v></c><c r=\"B" + std::to_string(r) +
            "\" t=\"inlineStr\"><is><t>Deutschland</t></is></c></row>";
  }
  return text;
}

TEST(Deflate, ZlibInflatesWhatItMakesOfEveryKindOfInput) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"nothing", ""},
      {"one byte", "x"},
      {"three bytes", "abc"},
      {"every byte value", Random(1000, 256, 1)},
      {"random bytes over several windows", Random(300000, 256, 2)},
      {"random letters of a small alphabet", Random(200000, 4, 3)},
      {"one byte repeated", std::string(500000, 'a')},
      {"a short cycle",
       [] {
         std::string t;
         while (t.size() < 200000) t += "abcabd";
         return t;
       }()},
      {"a cycle of exactly the window",
       [] {
         // 32768 bytes is the farthest distance deflate can refer back. This block repeats exactly
         // at the window's edge, and the next case repeats just beyond it.
         const std::string block = Random(32768, 256, 4);
         return block + block + block;
       }()},
      {"a cycle just over the window",
       [] {
         const std::string block = Random(32769, 256, 5);
         return block + block + block;
       }()},
      {"sheet rows", SheetLike(20000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A piece one byte longer than the text makes the whole text a single Write.
    const std::string whole = Deflated(c.text, c.text.size() + 1);
    EXPECT_EQ(Inflated(whole, c.text.size()), c.text);
    // The bytes do not depend on how the input came in pieces.
    for (const std::size_t piece : {1u, 7u, 4096u, 65536u}) {
      // Pieces of 1 or 7 bytes are skipped on inputs over 50000 bytes to keep the test quick.
      if (c.text.size() > 50000 && piece < 4096) continue;
      EXPECT_EQ(Deflated(c.text, piece), whole) << "in pieces of " << piece;
    }
  }
}

TEST(Deflate, CompressesRepeatsWell) {
  const std::string rows = SheetLike(20000);
  // The sheet rows must shrink below a quarter of their size, and a million zeros below 10000
  // bytes.
  EXPECT_LT(Deflated(rows, rows.size()).size(), rows.size() / 4);
  EXPECT_LT(Deflated(std::string(1000000, '0'), 1000000).size(), 10000u);
}

TEST(Crc32, IsZipsCrc) {
  // An empty text leaves a start of 0 unchanged. 0xCBF43926 is the well-known CRC-32 check value
  // for "123456789".
  EXPECT_EQ(Crc32(0, ""), 0u);
  EXPECT_EQ(Crc32(0, "123456789"), 0xCBF43926u);
  // The same 100000 random bytes are checked against zlib's crc32 in one piece, and again
  // continued from the CRC of their first 333 bytes.
  const std::string text = Random(100000, 256, 6);
  const auto zlib = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(text.data()),
            static_cast<uInt>(text.size())));
  EXPECT_EQ(Crc32(0, text), zlib);
  // Continued over pieces.
  EXPECT_EQ(Crc32(Crc32(0, text.substr(0, 333)), text.substr(333)), zlib);
}

}  // namespace
}  // namespace quindle::tables
