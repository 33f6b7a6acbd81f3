// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "figures/actor_uncertainty.h"

#include <array>

namespace quindle {

std::size_t TriadUncertaintyColumnCount(const UncertaintyRequest& request) {
  const std::size_t all = UncertaintyColumns(request).size();
  return request.replicates > 0 ? all - 1 : all;  // but the seed
}

std::vector<ActorUncertaintyColumn> ActorUncertaintyColumns(
    std::string_view letters, const UncertaintyRequest& request) {
  std::vector<ActorUncertaintyColumn> columns;
  if (!request.any()) return columns;
  std::vector<std::string> measures = UncertaintyColumns(request);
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
  return actors == 3 ? row : row + (std::uint64_t{subset} << 32);
}

void AddTriadUncertainty(ActorFigures& figures, std::uint64_t row,
                         const UncertaintyRequest& request,
                         BootstrapWorkspace& workspace) {
  if (!request.any()) return;
  const int n = figures.actors();
  for (Triad& triad : figures.triads) {
    // The triad's cells named by their actors, as its run names them.
    std::array<unsigned, 3> bit{};
    for (unsigned j = 0, k = 0; j < static_cast<unsigned>(n); ++j) {
      if (triad.subset & (1u << j)) bit[k++] = 1u << j;
    }
    std::array<std::string, kCellCount> cellNames;
    CellNames names;
    for (int k = 0; k < kCellCount; ++k) {
      const unsigned s = ((k & 2) ? bit[0] : 0) | ((k & 1) ? bit[1] : 0) |
                         ((k & 4) ? bit[2] : 0);
      cellNames[k] = SubsetName(figures.letters, s);
      names[k] = cellNames[k];
    }
    AddUncertaintyFigures(triad.run, triad.counts, names, '.',
                          TriadStreamRow(n, row, triad.subset), request,
                          workspace);
  }
}

}  // namespace quindle
