// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Reading one count: a text becomes a 32-bit float, or a refusal that names
// the count and says how to write it so that it reads.
#pragma once

#include <string_view>

#include "calc/types.h"

namespace quindle {

// The count of `cell` written as `text`. A blank text (empty or only white
// space) is exactly 0; otherwise the text must be one decimal number,
// optionally signed, with `decimalPoint` ('.', or ',' for files saved with
// decimal commas) and an optional exponent, with white space of any kind
// allowed around it. Throws RunFailure for `cell`, naming the count `name`,
// quoting the text and saying how to write it, when the text is not such a
// number or lies beyond the range of a 32-bit float. The text is UTF-8: a
// byte that is not part of well-formed UTF-8 is never white space nor part
// of a number. The sentence is valid UTF-8 whatever the bytes: the quote
// spells out such bytes and control characters as \xNN, characters that
// show nothing or reorder the text as \uXXXX, and a backslash as \\, so
// that it reads back as exactly what was typed.
// The advice asks for the count in `words`.
float ReadCount(std::string_view text, Cell cell, std::string_view name,
                char decimalPoint = '.',
                const CountWords& words = kWindowWords);

// Whether `text` is blank as a count: empty or only white space, read as 0.
bool IsBlankCount(std::string_view text);

// Whether ReadCount takes `text` as a blank count, 0: empty or only white
// space. A file's reader counts them, since a blank may be a cell that was
// never filled in rather than a zero.
bool IsBlankCount(std::string_view text);

}  // namespace quindle
