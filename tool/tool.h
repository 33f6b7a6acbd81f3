// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The command-line tool quindle-tables as a function, so that a package's
// library can run it: its options in argv, its output to standard output or
// the files named, its sentences to standard error. Returns the exit
// status: a call that cannot be carried out returns 2 with its sentence
// said, a write to a pipe whose reader went away ends quietly with 141. A
// process can run it again after either, one run at a time.
#pragma once

namespace quindle::tables {

int RunTool(int argc, char** argv);

}  // namespace quindle::tables
