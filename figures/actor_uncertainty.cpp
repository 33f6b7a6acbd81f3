// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "figures/actor_uncertainty.h"

#include <array>

namespace quindle {

// With a bootstrap the seed is one column for the whole table, so each triad has one column fewer
// than UncertaintyColumns gives.
std::size_t TriadUncertaintyColumnCount(const UncertaintyRequest& request) {
  const std::size_t all = UncertaintyColumns(request).size();
  return request.replicates > 0 ? all - 1 : all;  // but the seed
}

std::vector<ActorUncertaintyColumn> ActorUncertaintyColumns(
    std::string_view letters, const UncertaintyRequest& request) {
  std::vector<ActorUncertaintyColumn> columns;
  // A request for no figures adds no columns at all, not even the seed.
  if (!request.any()) return columns;
  std::vector<std::string> measures = UncertaintyColumns(request);
  // Cutting the list to the triad's count drops its last column, which is then added once for the
  // whole table.
  measures.resize(TriadUncertaintyColumnCount(request));
  const int n = static_cast<int>(letters.size());
  for (const unsigned subset : SubsetsOfSize(n, 3)) {
    const std::string triad = SubsetName(letters, subset);
    for (const std::string& measure : measures) {
      columns.push_back({measure + "_" + triad, measure, triad});
    }
  }
  if (request.replicates > 0) {
    columns.push_back({"seed", "seed", std::string(letters)});
  }
  return columns;
}

std::uint64_t TriadStreamRow(int actors, std::uint64_t row, unsigned subset) {
  // For example, row 5 of a four-actor table with the triad of subset 7 (its first three actors)
  // draws from row 5 + 7 × 2^32, while a three-actor table draws from row 5 itself.
  return actors == 3 ? row : row + (std::uint64_t{subset} << 32);
}

void AddTriadUncertainty(ActorFigures& figures, std::uint64_t row,
                         const UncertaintyRequest& request,
                         BootstrapWorkspace& workspace) {
  if (!request.any()) return;
  const int n = figures.actors();
  for (Triad& triad : figures.triads) {
    AddUncertaintyFigures(triad.run, triad.CellNameViews(),
                          TriadStreamRow(n, row, triad.subset), request,
                          workspace);
  }
}

}  // namespace quindle
