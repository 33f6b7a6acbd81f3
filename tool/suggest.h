// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// "Did you mean": the names a mistyped word was probably meant to be, found
// by how few edits turn one into the other.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quindle::tables {

// The fewest single-character insertions, deletions, substitutions or swaps
// of two neighbours that turn `a` into `b`, letter case ignored: a swap is
// one slip of the fingers ("jsnol"), not two.
std::size_t EditDistance(std::string_view a, std::string_view b);

// The candidates `given` was most probably meant to be, in the candidates'
// order: the one that differs only in letter case, or those that start with
// `given` when there are a few ("--out"); otherwise those nearest to it, when
// they are near enough that the likeness is no accident (one edit in a short
// word, about one in four in a long one). Leading dashes are not counted,
// and a word of one letter is never near another. Empty when none is.
std::vector<std::string> Suggestions(
    std::string_view given, const std::vector<std::string>& candidates);

// "did you mean X?" or "did you mean X or Y?", or empty when there is no
// suggestion, to end a refusal with.
std::string DidYouMean(std::string_view given,
                       const std::vector<std::string>& candidates);
// The same for suggestions already found.
std::string DidYouMean(const std::vector<std::string>& suggestions);

}  // namespace quindle::tables
