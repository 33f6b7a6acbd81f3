// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "workbook/deflate.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <queue>
#include <utility>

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
// Only a match shorter than this is put off for a longer one a byte later.
constexpr std::size_t kPutOffBelow = 8;
// The symbols of a block, each block with codes of its own.
constexpr std::size_t kBlockSymbols = 1 << 15;

// A code as it is written: its bits in the order they go out (a Huffman
// code reversed, since it is read from its first bit), then extra bits.
struct Code {
  std::uint32_t bits = 0;
  unsigned count = 0;
};

constexpr std::uint32_t Reversed(std::uint32_t code, unsigned count) {
  std::uint32_t r = 0;
  for (unsigned i = 0; i < count; ++i)
    r |= ((code >> i) & 1) << (count - 1 - i);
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
    1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {
    0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The length symbol (from 0, for 257) of each match length.
struct LengthSymbols {
  std::array<std::uint8_t, kMaxMatch + 1> of{};
  constexpr LengthSymbols() {
    std::uint8_t symbol = 0;
    for (std::size_t length = kMinMatch; length <= kMaxMatch; ++length) {
      while (symbol + 1u < kLengthBase.size() &&
             kLengthBase[symbol + 1u] <= length) {
        ++symbol;
      }
      of[length] = symbol;
    }
  }
};
constexpr LengthSymbols kLengthSymbol;

// The code lengths of a shortest prefix code for symbols of `counts`, none
// longer than `limit`: Huffman's, built with ties taken in symbol order;
// where it runs too long, built again from counts halved.
std::vector<std::uint8_t> CodeLengths(std::vector<std::uint32_t> counts,
                                      unsigned limit) {
  const std::size_t n = counts.size();
  std::vector<std::uint8_t> lengths(n, 0);
  for (;;) {
    // Nodes: the symbols, then the merged ones; (weight, node) in a heap.
    std::vector<std::size_t> parent(2 * n, 0);
    using Entry = std::pair<std::uint64_t, std::size_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
    for (std::size_t s = 0; s < n; ++s) {
      if (counts[s] > 0) heap.emplace(counts[s], s);
    }
    if (heap.size() == 1) {
      lengths[heap.top().second] = 1;
      return lengths;
    }
    if (heap.empty()) return lengths;
    std::size_t next = n;
    while (heap.size() > 1) {
      const Entry a = heap.top();
      heap.pop();
      const Entry b = heap.top();
      heap.pop();
      parent[a.second] = parent[b.second] = next;
      heap.emplace(a.first + b.first, next++);
    }
    const std::size_t root = next - 1;
    std::vector<std::uint8_t> depth(2 * n, 0);
    for (std::size_t node = root; node-- > n;) {
      depth[node] = static_cast<std::uint8_t>(depth[parent[node]] + 1);
    }
    unsigned longest = 0;
    for (std::size_t s = 0; s < n; ++s) {
      lengths[s] =
          counts[s] > 0 ? static_cast<std::uint8_t>(depth[parent[s]] + 1) : 0;
      longest = std::max<unsigned>(longest, lengths[s]);
    }
    if (longest <= limit) return lengths;
    for (std::uint32_t& c : counts) {
      if (c > 0) c = (c >> 1) | 1;
    }
  }
}

// The canonical codes of code lengths, reversed to be written.
std::vector<Code> CanonicalCodes(const std::vector<std::uint8_t>& lengths) {
  std::array<std::uint32_t, 17> count{}, next{};
  for (const std::uint8_t l : lengths) ++count[l];
  count[0] = 0;
  std::uint32_t code = 0;
  for (unsigned bits = 1; bits <= 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<Code> codes(lengths.size());
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] > 0) {
      codes[s] = {Reversed(next[lengths[s]]++, lengths[s]), lengths[s]};
    }
  }
  return codes;
}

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
  symbols_.reserve(kBlockSymbols);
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

// The longest match for the bytes at `position` among the earlier
// positions of their hash, as (length, distance); a length under kMinMatch
// when there is none.
std::pair<std::size_t, std::size_t> Deflater::Longest(
    std::size_t position) const {
  const std::uint8_t* const w = window_.data();
  const std::size_t room = std::min(kMaxMatch, end_ - position);
  std::size_t best = 0, distance = 0;
  std::int32_t candidate = head_[Hash(w + position)];
  int tries = kChainTries;
  while (candidate >= 0 && tries-- > 0) {
    const auto c = static_cast<std::size_t>(candidate);
    if (position - c > kWindow) break;
    // Only a match longer than the best so far is worth comparing.
    if (w[c + best] == w[position + best]) {
      std::size_t length = 0;
      while (length < room && w[c + length] == w[position + length]) {
        ++length;
      }
      if (length > best) {
        best = length;
        distance = position - c;
        if (best >= kGoodEnough || best == room) break;
      }
    }
    const std::int32_t next = previous_[c & (kWindow - 1)];
    if (next >= candidate) break;
    candidate = next;
  }
  return {best, distance};
}

// Codes the bytes from position_ on: all of them, or those with a longest
// match's worth of bytes after them. A match is put off by a byte when the
// next byte starts a longer one.
void Deflater::Compress(bool all) {
  const std::size_t stop = all ? end_ : end_ - kMaxMatch;
  // The match found for the next position while deciding on this one.
  std::size_t nextPosition = 0;
  std::pair<std::size_t, std::size_t> next;
  while (position_ < stop) {
    std::pair<std::size_t, std::size_t> match{0, 0};
    if (end_ - position_ >= kMinMatch) {
      match = nextPosition == position_ && position_ > 0 ? next
                                                         : Longest(position_);
      Insert(position_);
    }
    const auto [best, distance] = match;
    if (best >= kMinMatch && best < kPutOffBelow && position_ + 1 < stop &&
        end_ - (position_ + 1) >= kMinMatch) {
      next = Longest(position_ + 1);
      nextPosition = position_ + 1;
      if (next.first > best) {
        symbols_.push_back(window_[position_]);
        ++position_;
        if (symbols_.size() == kBlockSymbols) EndBlock(false);
        continue;
      }
    }
    if (best >= kMinMatch) {
      symbols_.push_back(static_cast<std::uint32_t>(distance << 9 | best));
      for (std::size_t i = 1; i < best; ++i) {
        if (position_ + i + kMinMatch <= end_) Insert(position_ + i);
      }
      position_ += best;
    } else {
      symbols_.push_back(window_[position_]);
      ++position_;
    }
    if (symbols_.size() == kBlockSymbols) EndBlock(false);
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

// Codes the block's symbols with the shorter of the fixed codes and codes
// of their own.
void Deflater::EndBlock(bool last) {
  std::vector<std::uint32_t> literals(286, 0), distances(30, 0);
  for (const std::uint32_t s : symbols_) {
    if (s < 256) {
      ++literals[s];
    } else {
      ++literals[257 + kLengthSymbol.of[s & 511]];
      ++distances[DistanceSymbol(s >> 9)];
    }
  }
  ++literals[256];
  // The cost in bits of each way, extra bits aside (the same in both).
  std::vector<std::uint8_t> literalLengths = CodeLengths(literals, 15);
  std::vector<std::uint8_t> distanceLengths = CodeLengths(distances, 15);
  // A block without matches still names one distance code.
  if (std::all_of(distanceLengths.begin(), distanceLengths.end(),
                  [](std::uint8_t l) { return l == 0; })) {
    distanceLengths[0] = 1;
  }
  std::size_t literalCount = 286, distanceCount = 30;
  while (literalCount > 257 && literalLengths[literalCount - 1] == 0) {
    --literalCount;
  }
  while (distanceCount > 1 && distanceLengths[distanceCount - 1] == 0) {
    --distanceCount;
  }
  std::vector<std::uint8_t> all(
      literalLengths.begin(),
      literalLengths.begin() + static_cast<std::ptrdiff_t>(literalCount));
  all.insert(
      all.end(), distanceLengths.begin(),
      distanceLengths.begin() + static_cast<std::ptrdiff_t>(distanceCount));
  // The lengths run-length coded: 16 repeats the last 3 to 6 times, 17 and
  // 18 give 3 to 10 and 11 to 138 zeros; each as symbol | extra << 5.
  std::vector<std::uint32_t> runs;
  for (std::size_t i = 0; i < all.size();) {
    std::size_t n = 1;
    while (i + n < all.size() && all[i + n] == all[i]) ++n;
    std::size_t left = n;
    if (all[i] == 0) {
      while (left >= 11) {
        const std::size_t r = std::min<std::size_t>(left, 138);
        runs.push_back(static_cast<std::uint32_t>(18 | (r - 11) << 5));
        left -= r;
      }
      if (left >= 3) {
        runs.push_back(static_cast<std::uint32_t>(17 | (left - 3) << 5));
        left = 0;
      }
    } else {
      runs.push_back(all[i]);
      --left;
      while (left >= 3) {
        const std::size_t r = std::min<std::size_t>(left, 6);
        runs.push_back(static_cast<std::uint32_t>(16 | (r - 3) << 5));
        left -= r;
      }
    }
    for (; left > 0; --left) runs.push_back(all[i]);
    i += n;
  }
  std::vector<std::uint32_t> runCounts(19, 0);
  for (const std::uint32_t r : runs) ++runCounts[r & 31];
  const std::vector<std::uint8_t> runLengths = CodeLengths(runCounts, 7);
  static constexpr std::uint8_t kRunOrder[19] = {
      16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  std::size_t runCodeCount = 19;
  while (runCodeCount > 4 && runLengths[kRunOrder[runCodeCount - 1]] == 0) {
    --runCodeCount;
  }
  std::uint64_t own = 14 + 3 * runCodeCount, fixed = 0;
  for (std::size_t r = 0; r < 19; ++r) {
    own += runCounts[r] * (runLengths[r] + (r == 16   ? 2
                                            : r == 17 ? 3
                                            : r == 18 ? 7
                                                      : 0));
  }
  for (std::size_t l = 0; l < literals.size(); ++l) {
    own += std::uint64_t{literals[l]} * literalLengths[l];
    fixed +=
        std::uint64_t{literals[l]} * FixedCode(static_cast<unsigned>(l)).count;
  }
  for (std::size_t d = 0; d < distances.size(); ++d) {
    own += std::uint64_t{distances[d]} * distanceLengths[d];
    fixed += std::uint64_t{distances[d]} * 5;
  }

  Put(last ? 1 : 0, 1);
  std::vector<Code> literalCodes(286), distanceCodes(30);
  if (fixed <= own) {
    Put(1, 2);
    for (unsigned l = 0; l < 286; ++l) literalCodes[l] = FixedCode(l);
    for (unsigned d = 0; d < 30; ++d) distanceCodes[d] = {Reversed(d, 5), 5};
  } else {
    Put(2, 2);
    Put(static_cast<std::uint32_t>(literalCount - 257), 5);
    Put(static_cast<std::uint32_t>(distanceCount - 1), 5);
    Put(static_cast<std::uint32_t>(runCodeCount - 4), 4);
    for (std::size_t i = 0; i < runCodeCount; ++i) {
      Put(runLengths[kRunOrder[i]], 3);
    }
    const std::vector<Code> runCodes = CanonicalCodes(runLengths);
    for (const std::uint32_t r : runs) {
      const Code& code = runCodes[r & 31];
      Put(code.bits, code.count);
      const std::uint32_t s = r & 31;
      if (s >= 16) Put(r >> 5, s == 16 ? 2 : s == 17 ? 3 : 7);
    }
    literalCodes = CanonicalCodes(literalLengths);
    distanceCodes = CanonicalCodes(distanceLengths);
  }
  for (const std::uint32_t s : symbols_) {
    if (s < 256) {
      Put(literalCodes[s].bits, literalCodes[s].count);
      continue;
    }
    const std::size_t length = s & 511, distance = s >> 9;
    const unsigned l = kLengthSymbol.of[length];
    Put(literalCodes[257 + l].bits, literalCodes[257 + l].count);
    if (kLengthExtra[l] > 0) {
      Put(static_cast<std::uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
    }
    const std::uint8_t d = DistanceSymbol(distance);
    Put(distanceCodes[d].bits, distanceCodes[d].count);
    if (kDistanceExtra[d] > 0) {
      Put(static_cast<std::uint32_t>(distance - kDistanceBase[d]),
          kDistanceExtra[d]);
    }
  }
  Put(literalCodes[256].bits, literalCodes[256].count);
  symbols_.clear();
}

void Deflater::Finish() {
  Compress(true);
  EndBlock(true);
  while (bitCount_ > 0) {
    out_ += static_cast<char>(bits_ & 0xFF);
    bits_ >>= 8;
    bitCount_ = bitCount_ > 8 ? bitCount_ - 8 : 0;
  }
}

}  // namespace quindle::tables
