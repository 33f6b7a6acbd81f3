// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// What one click on Run costs in the window, against the calculation alone,
// for the table that reports the most convergence values before settling.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "calc/calculation.h"
#include "ui/main_window.h"

namespace {

// Window order: UI, UG, IG, UIG, U, I, G, other. 1 in U, I and G.
const char* const kSlowTable[] = {"", "", "", "", "1", "1", "1", ""};

struct NullSink final : quindle::ResultSink {
  void ReportTransmission(double) override {}
  void ReportConvergence(double) override {}
  void ReportDivergence(double) override {}
  void ReportR(double) override {}
};

void BM_SlowTableCalculationAlone(benchmark::State& state) {
  const quindle::CountTexts texts{"1", "1", "1", "", "", "", "", ""};
  for (auto _ : state) {
    NullSink sink;
    benchmark::DoNotOptimize(quindle::RunCalculation(texts, sink));
  }
}

void BM_SlowTableClickRun(benchmark::State& state) {
  MainWindow window;
  for (int i = 0; i < 8; ++i) {
    window.findChild<QLineEdit*>(QStringLiteral("Text%1").arg(i + 1))
        ->setText(QString::fromLatin1(kSlowTable[i]));
  }
  auto* run = window.findChild<QPushButton*>(QStringLiteral("Command1"));
  for (auto _ : state) run->click();
}

BENCHMARK(BM_SlowTableCalculationAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlowTableClickRun)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
