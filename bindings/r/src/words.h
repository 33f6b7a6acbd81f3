// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// This package's words for its arguments, in the sentences of the C++ it
// shares with quindle-tables.
#pragma once

#include <string_view>

#include "papers/records.h"

// The sentences about records and works: the arguments by, types and map,
// and the actors of `letters` a map may name.
inline quindle::tables::RecordWords PackageWords(std::string_view letters) {
  quindle::tables::RecordWords words;
  words.byColumn = "by = \"{name}\"";
  words.typesColumn = "types = \"{name}\"";
  words.typesArgument = "types";
  words.mapEntry = "map = c({type} = \"{actor}\")";
  words.actors = quindle::tables::QuotedActors(letters);
  return words;
}
