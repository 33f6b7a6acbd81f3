// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Papers handed over by a package as a data frame, one column at a time:
// which columns are read, and each value as the text its field would hold
// in a file of papers, so that a frame and the same papers written out give
// the same tables. The packages' bridges share these rules.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "papers/records.h"

namespace quindle::tables {

// The columns of a frame of papers that `papers` reads, by position.
struct FramePaperColumns {
  std::vector<std::size_t> groups;   // in the order of the group names
  std::vector<std::size_t> flags;    // one an actor, without a types column
  std::optional<std::size_t> types;  // the column of institution types
  std::vector<std::size_t> Read() const;  // all of them, each once, in order
};
FramePaperColumns FramePaperColumnsOf(const PaperColumns& papers);

// A number as its field: the shortest digits that read back as it (2020.0
// is "2020", the same group as the whole number 2020; -0 is "0"); NaN, a
// missing value, is an empty field.
std::string NumberField(double value);

// TRUE and FALSE as the flags 1 and 0.
std::string_view FlagField(bool value);

}  // namespace quindle::tables
