// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tool/source.h"

#include "tool/messages.h"

namespace quindle::tables {

// Turns a FileError raised while finding the count columns in the header into a failure that
// begins with the source's name, as "NAME: why".
Layout RowSource::FindLayout() const {
  try {
    return FindCountColumns(header());
  } catch (const FileError& e) {
    Fail(name() + ": " + e.what());
  }
}

ActorLayout RowSource::FindActorLayout(const std::string& letters,
                                       const UncertaintyRequest& uncertainty) {
  try {
    return FindActorColumns(header(), letters, uncertainty);
  } catch (const FileError& e) {
    Fail(name() + ": " + e.what());
  }
}

std::string RowSource::RowPrefix(const Record&) const { return {}; }

std::string RowSource::Place(const Record& row) const {
  return std::to_string(row.line);
}

}  // namespace quindle::tables
