// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Compression for the zip archive of a workbook, written out here so that
// the tool and the page make the same bytes from the same rows on every
// build: a CRC-32 and a deflate encoder (matches found through hash chains,
// each block coded with Huffman codes of its own or the fixed ones,
// whichever is shorter).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quindle::tables {

// The CRC-32 of zip and gzip files (reflected, polynomial 0xEDB88320) of
// `bytes`, continuing `crc`, the CRC of the bytes before them (0 at first).
std::uint32_t Crc32(std::uint32_t crc, std::string_view bytes);

// A deflate stream made in pieces, in memory that does not grow with it.
class Deflater {
 public:
  // Compressed bytes are appended to `out` as they are made; the caller may
  // take them away between calls.
  explicit Deflater(std::string& out);

  void Write(std::string_view bytes);
  // Compresses what is left and ends the stream; nothing may follow.
  void Finish();

 private:
  std::pair<std::size_t, std::size_t> Longest(std::size_t position) const;
  void Compress(bool all);
  void Slide();
  void Insert(std::size_t position);
  void EndBlock(bool last);
  void Put(std::uint32_t bits, unsigned count);

  std::string& out_;
  std::vector<std::uint8_t> window_;  // two windows' worth of input
  std::size_t end_ = 0;               // bytes held in window_
  std::size_t position_ = 0;          // the first byte not yet coded
  // The latest position of each hash of three bytes, and before each
  // position the previous one of the same hash; -1 for none.
  std::vector<std::int32_t> head_, previous_;
  // The block's literals (below 256) and matches (distance << 9 | length)
  // not yet coded.
  std::vector<std::uint32_t> symbols_;
  std::uint64_t bits_ = 0;  // bits not yet appended, the first lowest
  unsigned bitCount_ = 0;
};

}  // namespace quindle::tables
