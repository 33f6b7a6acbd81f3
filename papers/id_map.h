// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// A map from 64-bit ids to values for one thread, in one flat table (open
// addressing, kept at most half full): a lookup is one probe into memory
// rather than a walk through nodes, which matters when every institution of
// every work is looked up.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace quindle::tables {

template <typename Value>
class IdMap {
 public:
  // The one id the map cannot hold.
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

  // The value of `id`, made with Value() when it is new.
  Value& operator[](std::uint64_t id) {
    if (2 * (used_ + 1) > ids_.size()) Grow();
    const std::size_t mask = ids_.size() - 1;
    std::size_t k = Slot(id, mask);
    while (ids_[k] != id) {
      if (ids_[k] == kEmpty) {
        ids_[k] = id;
        ++used_;
        break;
      }
      k = (k + 1) & mask;
    }
    return values_[k];
  }

  // The value of `id`, or nullptr.
  const Value* Find(std::uint64_t id) const {
    if (ids_.empty()) return nullptr;
    const std::size_t mask = ids_.size() - 1;
    for (std::size_t k = Slot(id, mask);; k = (k + 1) & mask) {
      if (ids_[k] == id) return &values_[k];
      if (ids_[k] == kEmpty) return nullptr;
    }
  }

  std::size_t size() const { return used_; }

  // Calls visit(id, value) for every id, in no particular order.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (std::size_t k = 0; k < ids_.size(); ++k) {
      if (ids_[k] != kEmpty) visit(ids_[k], values_[k]);
    }
  }

 private:
  static std::size_t Slot(std::uint64_t id, std::size_t mask) {
    id ^= id >> 31;
    id *= 0x9e3779b97f4a7c15u;
    return static_cast<std::size_t>(id >> 17) & mask;
  }

  void Grow() {
    std::vector<std::uint64_t> ids(ids_.empty() ? 64 : 2 * ids_.size(), kEmpty);
    std::vector<Value> values(ids.size());
    const std::size_t mask = ids.size() - 1;
    for (std::size_t k = 0; k < ids_.size(); ++k) {
      if (ids_[k] == kEmpty) continue;
      std::size_t slot = Slot(ids_[k], mask);
      while (ids[slot] != kEmpty) slot = (slot + 1) & mask;
      ids[slot] = ids_[k];
      values[slot] = std::move(values_[k]);
    }
    ids_ = std::move(ids);
    values_ = std::move(values);
  }

  std::vector<std::uint64_t> ids_;
  std::vector<Value> values_;
  std::size_t used_ = 0;
};

}  // namespace quindle::tables
