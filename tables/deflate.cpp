// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tables/deflate.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quindle::tables {
namespace {

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// How far back a match may reach, and how long it may be.
constexpr std::size_t kWindow = 32768;
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 258;
constexpr unsigned kHashBits = 15;
// How many earlier positions are tried for a match, and a length long
// enough to stop looking: more of either compresses a little better and
// takes longer.
constexpr int kChainTries = 48;
constexpr std::size_t kGoodEnough = 128;

// A code as it is written: its bits in the order they go out (a Huffman
// code reversed, since it is read from its first bit), then extra bits.
struct Code {
  std::uint32_t bits = 0;
  unsigned count = 0;
};

constexpr std::uint32_t Reversed(std::uint32_t code, unsigned count) {
  std::uint32_t r = 0;
  for (unsigned i = 0; i < count; ++i) r |= ((code >> i) & 1) << (count - 1 - i);
  return r;
}

// The fixed Huffman code of a literal or length symbol, 0 to 287.
constexpr Code FixedCode(unsigned symbol) {
  if (symbol < 144) return {Reversed(0x30 + symbol, 8), 8};
  if (symbol < 256) return {Reversed(0x190 + symbol - 144, 9), 9};
  if (symbol < 280) return {Reversed(symbol - 256, 7), 7};
  return {Reversed(0xC0 + symbol - 280, 8), 8};
}

constexpr std::array<std::uint16_t, 29> kLengthBase = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
    33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
    1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {
    0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Each match length's code and extra bits, written as one.
struct LengthCodes {
  std::array<Code, kMaxMatch + 1> of{};
  constexpr LengthCodes() {
    unsigned symbol = 0;
    for (std::size_t length = kMinMatch; length <= kMaxMatch; ++length) {
      while (symbol + 1 < kLengthBase.size() &&
             kLengthBase[symbol + 1] <= length) {
        ++symbol;
      }
      const Code code = FixedCode(257 + symbol);
      of[length] = {code.bits | static_cast<std::uint32_t>(
                                    (length - kLengthBase[symbol]) << code.count),
                    code.count + kLengthExtra[symbol]};
    }
  }
};
constexpr LengthCodes kLengthCodes;

// The distance code of each distance; the code is five bits, reversed.
std::uint8_t DistanceSymbol(std::size_t distance) {
  return static_cast<std::uint8_t>(
      std::upper_bound(kDistanceBase.begin(), kDistanceBase.end(), distance) -
      kDistanceBase.begin() - 1);
}

std::uint32_t Hash(const std::uint8_t* p) {
  const std::uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
  return (v * 2654435761u) >> (32 - kHashBits);
}

}  // namespace

std::uint32_t Crc32(std::uint32_t crc, std::string_view bytes) {
  crc = ~crc;
  for (const char c : bytes) {
    crc = kCrcTable[(crc ^ static_cast<std::uint8_t>(c)) & 0xFF] ^ (crc >> 8);
  }
  return ~crc;
}

Deflater::Deflater(std::string& out)
    : out_(out),
      window_(2 * kWindow),
      head_(std::size_t{1} << kHashBits, -1),
      previous_(kWindow, -1) {
  // One block with the fixed codes, not the last: the stream ends with an
  // empty last block, as its length is not known before.
  Put(0, 1);
  Put(1, 2);
}

void Deflater::Put(std::uint32_t bits, unsigned count) {
  bits_ |= static_cast<std::uint64_t>(bits) << bitCount_;
  bitCount_ += count;
  if (bitCount_ >= 32) {
    char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(bits_ >> (8 * i));
    out_.append(bytes, 4);
    bits_ >>= 32;
    bitCount_ -= 32;
  }
}

void Deflater::Insert(std::size_t position) {
  const std::uint32_t h = Hash(&window_[position]);
  previous_[position & (kWindow - 1)] = head_[h];
  head_[h] = static_cast<std::int32_t>(position);
}

void Deflater::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), window_.size() - end_);
    std::memcpy(&window_[end_], bytes.data(), n);
    end_ += n;
    bytes.remove_prefix(n);
    if (end_ == window_.size()) {
      Compress(false);
      Slide();
    }
  }
}

// Codes the bytes from position_ on: all of them, or those with a longest
// match's worth of bytes after them.
void Deflater::Compress(bool all) {
  const std::size_t stop = all ? end_ : end_ - kMaxMatch;
  const std::uint8_t* const w = window_.data();
  while (position_ < stop) {
    std::size_t best = 0, distance = 0;
    const std::size_t room = std::min(kMaxMatch, end_ - position_);
    if (room >= kMinMatch) {
      std::int32_t candidate = head_[Hash(w + position_)];
      int tries = kChainTries;
      while (candidate >= 0 && tries-- > 0) {
        const auto c = static_cast<std::size_t>(candidate);
        if (position_ - c > kWindow) break;
        // Only a match longer than the best so far is worth comparing.
        if (w[c + best] == w[position_ + best]) {
          std::size_t length = 0;
          while (length < room && w[c + length] == w[position_ + length]) {
            ++length;
          }
          if (length > best) {
            best = length;
            distance = position_ - c;
            if (best >= kGoodEnough || best == room) break;
          }
        }
        const std::int32_t next = previous_[c & (kWindow - 1)];
        if (next >= candidate) break;
        candidate = next;
      }
      Insert(position_);
    }
    if (best >= kMinMatch) {
      const Code& length = kLengthCodes.of[best];
      Put(length.bits, length.count);
      const std::uint8_t symbol = DistanceSymbol(distance);
      Put(Reversed(symbol, 5) |
              static_cast<std::uint32_t>((distance - kDistanceBase[symbol])
                                         << 5),
          5 + kDistanceExtra[symbol]);
      for (std::size_t i = 1; i < best; ++i) {
        if (position_ + i + kMinMatch <= end_) Insert(position_ + i);
      }
      position_ += best;
    } else {
      const Code code = FixedCode(w[position_]);
      Put(code.bits, code.count);
      ++position_;
    }
  }
}

// Moves the second window's bytes to the first, and the positions with them.
void Deflater::Slide() {
  std::memcpy(window_.data(), window_.data() + kWindow, kWindow);
  end_ -= kWindow;
  position_ -= kWindow;
  const auto shift = [](std::int32_t& p) {
    p = p >= static_cast<std::int32_t>(kWindow)
            ? p - static_cast<std::int32_t>(kWindow)
            : -1;
  };
  std::for_each(head_.begin(), head_.end(), shift);
  std::for_each(previous_.begin(), previous_.end(), shift);
}

void Deflater::Finish() {
  Compress(true);
  const Code endOfBlock = FixedCode(256);
  Put(endOfBlock.bits, endOfBlock.count);
  Put(1, 1);  // the last block, empty, with the fixed codes
  Put(1, 2);
  Put(endOfBlock.bits, endOfBlock.count);
  while (bitCount_ > 0) {
    out_ += static_cast<char>(bits_ & 0xFF);
    bits_ >>= 8;
    bitCount_ = bitCount_ > 8 ? bitCount_ - 8 : 0;
  }
}

}  // namespace quindle::tables
