// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// How sure each triad of a table of three to six actors is: the figures a
// table of three actors gets beside it (uncertainty_columns.h), each from
// the triad's collapsed counts, bit for bit what those counts give as a
// table of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "figures/actors.h"
#include "figures/uncertainty_columns.h"

namespace quindle {

// A column of these figures: its name in the wide form, and in the long
// form its measure and the actors it is about.
struct ActorUncertaintyColumn {
  std::string name;     // T_se_UIP
  std::string measure;  // T_se
  std::string subset;   // UIP
};

// The columns `request` adds to a table of `letters` (checked by
// ActorLetters): for each triad, in the order of SubsetsOfSize, those of
// UncertaintyColumns but the seed, named after the triad as its other
// columns are (T_se_UIP, I_se_UIP, G2_UIP, p_UIP, T_mm_UIP, T_lo_UIP, ...,
// R_pct_hi_UIP); then, with a bootstrap, one `seed` for the whole table.
std::vector<ActorUncertaintyColumn> ActorUncertaintyColumns(
    std::string_view letters, const UncertaintyRequest& request);

// How many columns each triad has of those.
std::size_t TriadUncertaintyColumnCount(const UncertaintyRequest& request);

// The row whose stream the bootstrap of the triad `subset` of the table in
// row `row` draws from (RandomStream::ForTable): the table's own for three
// actors, where the triad is the table; row + 2^32 subset for more, so that
// no two triads, and no triad and table of a file below 2^32 rows, share
// one.
std::uint64_t TriadStreamRow(int actors, std::uint64_t row, unsigned subset);

// Sets each triad's run.more to the request's figures of its collapsed
// counts, in the order of UncertaintyColumns, as AddUncertaintyFigures
// gives them for a table of three actors drawing from the stream of
// TriadStreamRow; a sentence of their own becomes the triad's. Nothing for
// a table without figures. `workspace` is the calling thread's own.
void AddTriadUncertainty(ActorFigures& figures, std::uint64_t row,
                         const UncertaintyRequest& request,
                         BootstrapWorkspace& workspace);

}  // namespace quindle
