// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tool/messages.h"

#include <cstdio>

namespace quindle::tables {

void Say(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
}

void DrawProgress(const std::string& text) { std::fputs(text.c_str(), stderr); }

void Fail(const std::string& message) {
  throw Failure(kCannotCarryOut, message);
}

// count_ grows with every problem, but only the first kShown (100) get a line of their own.
void ProblemReport::operator()(const std::string& where,
                               const std::string& why) {
  if (++count_ <= kShown) {
    Say(where + ": " + why + "; left out, counted as unplaced.");
  }
}

// Writes nothing unless some problems went unshown: 150 problems give 100 lines, then this one
// saying 150.
void ProblemReport::SayTotal() const {
  if (count_ > kShown) {
    Say(std::to_string(count_) + " records left out in all.");
  }
}

}  // namespace quindle::tables
