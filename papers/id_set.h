// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// A set of 64-bit ids that many threads fill at once, in little memory: open
// addressing in shards of their own lock, 8 bytes a slot, kept at most three
// quarters full, so about 11 to 21 bytes an id, and 32 while a shard grows.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace quindle::tables {

class IdSet {
 public:
  // The one id the set cannot hold.
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

  // Adds `id`; false when it was there already.
  bool Insert(std::uint64_t id) {
    const std::uint64_t hash = Mix(id);
    Shard& shard = shards_[hash >> (64 - kShardBits)];
    std::lock_guard lock(shard.mutex);
    if (4 * (shard.used + 1) > 3 * shard.slots.size()) Grow(shard);
    const std::size_t mask = shard.slots.size() - 1;
    for (std::size_t k = hash & mask;; k = (k + 1) & mask) {
      if (shard.slots[k] == id) return false;
      if (shard.slots[k] == kEmpty) {
        shard.slots[k] = id;
        ++shard.used;
        return true;
      }
    }
  }

 private:
  static constexpr int kShardBits = 6;
  struct Shard {
    std::mutex mutex;
    std::vector<std::uint64_t> slots;
    std::size_t used = 0;
  };

  static std::uint64_t Mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9u;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebu;
    return x ^ (x >> 31);
  }

  static void Grow(Shard& shard) {
    std::vector<std::uint64_t> old(
        std::max<std::size_t>(64, 2 * shard.slots.size()), kEmpty);
    old.swap(shard.slots);
    const std::size_t mask = shard.slots.size() - 1;
    for (const std::uint64_t id : old) {
      if (id == kEmpty) continue;
      std::size_t k = Mix(id) & mask;
      while (shard.slots[k] != kEmpty) k = (k + 1) & mask;
      shard.slots[k] = id;
    }
  }

  std::array<Shard, std::size_t{1} << kShardBits> shards_;
};

}  // namespace quindle::tables
