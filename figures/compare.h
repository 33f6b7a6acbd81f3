// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// T(uig) of two groups of papers (two years, two countries) compared: the
// difference, its standard error and its test, from each table's T and the
// standard error of T by the delta method. The two tables are read as
// independent samples, so the variances add.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quindle {

// One table's side of a comparison, as a front-end holds it: T and T_se in
// millibits, NaN where the table has none.
struct TransmissionWithError {
  double T = 0;
  double se = 0;
};

struct Comparison {
  // T of x minus T of y, millibits, the double nearest its two decimals.
  double difference = 0;
  // sqrt(se_x^2 + se_y^2), millibits, to two decimals.
  double se = 0;
  // difference / se, with se not rounded, so that z does not move with
  // the last shown digit of se.
  double z = 0;
  // The two-sided p of z in the standard normal: erfc(|z| / sqrt 2).
  double p = 0;
  // The normal interval of the difference at the level asked for,
  // difference -+ q se, to two decimals.
  double low = 0;
  double high = 0;
  // Why some figures are NaN; empty when none is.
  std::string note;
};

// How a front-end names the two sides and its arguments in sentences.
struct CompareWords {
  std::string_view x = "x";
  std::string_view y = "y";
  std::string_view uncertainty = "--uncertainty";
  std::string_view level = "--level";
};

// x against y. A side without T or T_se (NaN or infinite) gives NaN
// figures and a note naming it; a standard error of 0 on both sides gives
// the difference and its interval but no z or p, for there is nothing to
// test against. `level` must lie strictly between 0 and 1 (see
// CompareAll, which checks it).
Comparison Compare(const TransmissionWithError& x,
                   const TransmissionWithError& y, double level,
                   const CompareWords& words = {});

// Every row of x against the same row of y; a side of one row is compared
// with every row of the other. Throws std::invalid_argument, in `words`,
// when the numbers of rows pair in neither way or the level is out of
// range.
std::vector<Comparison> CompareAll(const std::vector<TransmissionWithError>& x,
                                   const std::vector<TransmissionWithError>& y,
                                   double level,
                                   const CompareWords& words = {});

}  // namespace quindle
