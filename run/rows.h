// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Many rows computed on many threads, for the packages, which compute a
// whole frame at once: rows are handed out in small ranges so that a thread
// that meets a slow table does not hold up the rest, a long table's pieces
// (run/team.h) go to the threads that have no row left, the calling thread
// looks now and then whether the researcher asked to stop, and the first
// exception a row throws stops the others and goes on to the caller.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/types.h"
#include "run/run.h"

namespace quindle {

struct RowsRun {
  std::size_t rows = 0;
  // Threads to compute on; 0 is one a core. Rows are computed on no more
  // threads than there are rows; a row's pieces take the rest.
  unsigned threads = 0;
  // Asked on the calling thread about ten times a second while the rows are
  // computed (which then run on other threads); when it answers true, every
  // thread stops at its next look, within the row it is on where the row
  // looks (StopIfAsked). May be empty.
  std::function<bool()> interrupted;
};

// Calls compute(row) once for every row, each row on one thread, rows in
// any order. Returns false when `interrupted` stopped it (some rows are then
// not computed); rethrows the first exception a row threw, after every
// thread has stopped.
bool ComputeRows(const RowsRun& run,
                 const std::function<void(std::size_t row)>& compute);

// A count missing from a data frame (NA, None, NaN: unknown, which is not
// none) leaves its row without figures. `missing` marks the missing counts,
// indexed by Cell; the sentence names each by `names`, in the order the
// counts are written (UI, UG, IG, UIG, U, I, G, other).
using MissingCounts = std::array<bool, kCellCount>;
RunOutcome MissingCountOutcome(const MissingCounts& missing,
                               const CellNames& names);

// The warning for a frame with `rows` rows left without figures by a
// missing count; `zeroArgument` is how the caller writes the argument that
// reads a missing count as 0 instead.
std::string MissingRowsSentence(std::size_t rows,
                                std::string_view zeroArgument);

// How many rows ZeroCountsSentence names one by one.
inline constexpr std::size_t kZeroRowsNamed = 5;

// The warning for a frame in which `rows` rows had a missing count read as
// 0, as a blank field of a file is read: `named` labels the first of them
// (at most kZeroRowsNamed) as the caller labels rows, `columns` names the
// count columns missing in any of them; `naArgument` is how the caller
// writes the argument that leaves such a row without figures instead.
std::string ZeroCountsSentence(std::size_t rows,
                               const std::vector<std::string>& named,
                               const std::vector<std::string>& columns,
                               std::string_view naArgument);

// The warning for a frame in which `failed` of `rows` tables, with every
// count given, could not be computed; `errorColumn` names where each says
// why.
std::string FailedRowsSentence(std::size_t failed, std::size_t rows,
                               std::string_view errorColumn);

}  // namespace quindle
