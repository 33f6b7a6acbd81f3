// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// T(uig): the mutual information in three dimensions among the presence of
// university, industry and government, from seven Shannon entropies.
#pragma once

#include "calc/types.h"

namespace quindle {

// T(uig) = H(u) + H(i) + H(g) - H(ui) - H(ug) - H(ig) + H(uig), in millibits,
// rounded to two decimals. May be negative. The margins are summed in 32-bit
// arithmetic, as the probabilities are; the entropies are 64-bit.
double ComputeTransmission(const CellProbabilities& p);

}  // namespace quindle
