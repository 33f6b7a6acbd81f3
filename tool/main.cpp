// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The program quindle-tables; the tool itself is RunTool (tool.h), which
// the packages' libraries call in-process.
#include "tool/tool.h"

#ifndef QUINDLE_NO_MAIN
int main(int argc, char** argv) { return quindle::tables::RunTool(argc, argv); }
#endif
