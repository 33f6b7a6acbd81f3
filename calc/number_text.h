// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Numbers as the researcher sees them: the shortest text that reads back as
// the same value, always with '.' as the decimal point, whatever the locale.
#pragma once

#include <string>

namespace quindle {

std::string ShortestText(double value);
std::string ShortestText(float value);

}  // namespace quindle
