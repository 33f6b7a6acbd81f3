// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// One press of Run, without a window: the texts the window's fields show
// afterwards and the message it puts up. The browser page runs this compiled
// to WebAssembly, and the native build runs the same code to check, table by
// table, that the two builds show the same.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "calc/calculation.h"

namespace quindle::page {

// A field's new text, written as the whole text of the field.
struct ShownText {
  std::string_view field;  // the field's name in the window description
  std::string text;
};

struct RunRecord {
  // In the order the window writes them; a field not listed keeps its text.
  std::vector<ShownText> shown;
  long long iterations = 0;  // fitting iterations reported
  std::string message;       // the message shown, empty when none
  // The count field the message is about, empty when it is about none.
  std::string_view refusedField;
};

// The texts of the eight count fields, indexed by Cell.
using FieldTexts = std::array<std::string, kCellCount>;

RunRecord RunFromFields(const FieldTexts& texts);

// A record as one line of text, its parts separated by tabs, with \xNN for a
// character below a space or a backslash, so that two builds' records compare
// byte for byte.
std::string RecordLine(const RunRecord& record);

}  // namespace quindle::page
