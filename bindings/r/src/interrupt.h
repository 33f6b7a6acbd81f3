// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#pragma once

#include <Rcpp.h>

// Whether R has been interrupted (Ctrl-C, Esc), asked from the thread that
// runs R while the others compute. R's own check jumps out of the C++ that
// calls it; Rcpp's runs it apart and throws, which is caught here, so that
// no destructor is passed over.
inline bool InterruptedInR() {
  try {
    Rcpp::checkUserInterrupt();
    return false;
  } catch (const Rcpp::internal::InterruptedException&) {
    return true;
  }
}
