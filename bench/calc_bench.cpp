// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// What a Run costs without the window, for the tables that fit slowest.
#include <benchmark/benchmark.h>

#include "calc/calculation.h"

namespace {

struct CountingSink final : quindle::ResultSink {
  double last = 0;
  long reports = 0;
  void ReportTransmission(double) override {}
  void ReportConvergence(double value) override {
    last = value;
    ++reports;
  }
  void ReportDivergence(double) override {}
  void ReportR(double) override {}
};

void Run(benchmark::State& state, const quindle::CountTexts& texts) {
  long iterations = 0;
  for (auto _ : state) {
    CountingSink sink;
    try {
      benchmark::DoNotOptimize(quindle::RunCalculation(texts, sink));
    } catch (const quindle::RunFailure&) {
    }
    iterations = sink.reports;
  }
  state.counters["fit_iterations"] = static_cast<double>(iterations);
  state.counters["ns_per_fit_iteration"] = benchmark::Counter(
      static_cast<double>(iterations) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ThreeIterationTable(benchmark::State& state) {
  Run(state, {"50", "60", "70", "10", "20", "30", "40", "80"});
}
void BM_SlowTable(benchmark::State& state) {
  Run(state, {"1", "1", "1", "", "", "", "", ""});
}
// Negative counts whose fitting cycles: found at the first repetition.
void BM_CyclingTable(benchmark::State& state) {
  Run(state, {"-1", "-1", "", "", "", "1", "", ""});
}
// Cycles only after some thousand iterations, two fitted values subnormal.
void BM_SubnormalCyclingTable(benchmark::State& state) {
  Run(state, {"12", "1", "13", "2", "11", "4", "-1", ""});
}
// Tables that fuzzing found slowest. This one cycles with period 1 from
// iteration 7,778,545 on, the repetition seen at 2^23 + 1; two fitted values
// turn subnormal within a few thousand iterations and a third decays into
// that range.
void BM_LateCyclingTable(benchmark::State& state) {
  Run(state, {"6", "555556", "", "", "14", "-51", "-5", ""});
}
// Neither settles nor repeats: all 10,000,000 iterations, one fitted value
// subnormal after a few thousand.
void BM_SubnormalUnsettledTable(benchmark::State& state) {
  Run(state, {"6", "55", "1", "-11", "", "", "", ""});
}
// Neither settles nor repeats, with a subnormal fitted value: the slowest
// now that subnormal values cost no more than others.
void BM_SlowestUnsettledTable(benchmark::State& state) {
  Run(state, {"", "-25", "40", "", "47", "-39", "-1", "5555556"});
}
// Margin sums overflow: refused before any report.
void BM_NotFiniteTable(benchmark::State& state) {
  Run(state, {"2", "-2", "", "2", "-2", "", "", "1e-38"});
}

BENCHMARK(BM_ThreeIterationTable);
BENCHMARK(BM_SlowTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CyclingTable);
BENCHMARK(BM_SubnormalCyclingTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotFiniteTable);
BENCHMARK(BM_LateCyclingTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubnormalUnsettledTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlowestUnsettledTable)->Unit(benchmark::kMillisecond);

}  // namespace
