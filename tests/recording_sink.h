// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// A sink that keeps every report, so tests can check values and their order.
#pragma once

#include <string>
#include <vector>

#include "calc/calculation.h"

namespace quindle {

struct RecordingSink : ResultSink {
  // One letter per call, in order: T, C (convergence), I, R.
  std::string calls;
  std::vector<double> convergence;
  double T = 0, I = 0, R = 0;

  void ReportTransmission(double value) override {
    calls += 'T';
    T = value;
  }
  void ReportConvergence(double value) override {
    // A run can report millions of values: keep the order string short.
    if (calls.empty() || calls.back() != 'C') calls += 'C';
    convergence.push_back(value);
  }
  void ReportDivergence(double value) override {
    calls += 'I';
    I = value;
  }
  void ReportR(double value) override {
    calls += 'R';
    R = value;
  }
};

}  // namespace quindle
