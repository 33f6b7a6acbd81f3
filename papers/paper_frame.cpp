// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "papers/paper_frame.h"

#include <algorithm>
#include <cmath>

#include "calc/number_text.h"

namespace quindle::tables {

std::vector<std::size_t> FramePaperColumns::Read() const {
  // Sorted and deduplicated, so a column used both as a group and as the types column is read
  // once: groups {3, 0} with types 3 give {0, 3}.
  std::vector<std::size_t> read = groups;
  read.insert(read.end(), flags.begin(), flags.end());
  if (types) read.push_back(*types);
  std::sort(read.begin(), read.end());
  read.erase(std::unique(read.begin(), read.end()), read.end());
  return read;
}

FramePaperColumns FramePaperColumnsOf(const PaperColumns& papers) {
  return {papers.GroupColumns(), papers.FlagColumns(), papers.TypesColumn()};
}

std::string NumberField(double value) {
  if (std::isnan(value)) return {};
  // value == 0 also holds for -0.0, which becomes 0.0 and so prints as "0".
  return ShortestText(value == 0 ? 0.0 : value);
}

std::string_view FlagField(bool value) { return value ? "1" : "0"; }

}  // namespace quindle::tables
