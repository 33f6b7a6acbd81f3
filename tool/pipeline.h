// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The tool's one pipeline, whatever the rows come from. It streams: rows are
// read in batches, computed on every core and written in their input order,
// so memory stays bounded whatever the input's length.
#pragma once

#include "tool/options.h"
#include "tool/output.h"
#include "tool/source.h"

namespace quindle::tables {

// Reads the tables of `source`, computes each as the options ask (the four
// actors' figures, or those of N actors) and writes them to `output`, with
// a progress line on standard error when `showProgress`. Returns the exit
// status: kAllComputed or kSomeNotComputed. Fails (messages.h) when the
// input cannot be read or the output written, on whichever thread, once
// every thread has stopped.
int RunTables(RowSource& source, const Options& options, Output& output,
              bool showProgress);

}  // namespace quindle::tables
