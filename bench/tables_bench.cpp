// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The calculation alone over every table of a file, on one thread, with the
// file read before the clock starts and nothing written: what
// bench/tables_bench.sh sets quindle-tables' wall time against. And the
// writing of the workbook alone, the rows computed before the clock starts,
// its bytes counted and dropped.
//
//   tables_bench [benchmark options] FILE
#include <benchmark/benchmark.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "sheets/table_file.h"
#include "workbook/workbook.h"

namespace {

std::vector<quindle::tables::Record> gRows;
quindle::tables::Layout gLayout;

void BM_CalculationAlone(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& row : gRows) {
      benchmark::DoNotOptimize(quindle::tables::ComputeRow(row, gLayout, {}));
    }
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(gRows.size()));
}
BENCHMARK(BM_CalculationAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WorkbookAlone(benchmark::State& state) {
  // The layout as the tool has it for a workbook.
  quindle::tables::Layout layout = gLayout;
  quindle::tables::NameWrittenColumns(layout);
  quindle::tables::NumberColumns numbers(layout);
  std::vector<quindle::RunOutcome> outcomes;
  for (const auto& row : gRows) {
    numbers.Add(row);
    outcomes.push_back(quindle::tables::ComputeRow(row, layout, {}));
  }
  numbers.MarkIn(layout);
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    quindle::tables::Workbook book(
        layout, '.', [&bytes](std::string_view b) { bytes += b.size(); });
    for (std::size_t r = 0; r < gRows.size(); ++r) {
      book.AddRow(gRows[r], outcomes[r]);
    }
    book.Close();
  }
  // The workbook's bytes a second.
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(gRows.size()));
}
BENCHMARK(BM_WorkbookAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::cerr << "usage: tables_bench [benchmark options] FILE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  quindle::tables::RecordReader reader(
      quindle::tables::DetectDelimiter(all.substr(0, all.find('\n'))));
  reader.Feed(all, gRows);
  reader.Finish(gRows);
  gLayout = quindle::tables::FindCountColumns(gRows.front().fields);
  gRows.erase(gRows.begin());
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
