// The record table's text form and its searches on a table of the size of a long list.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/bench_run.h"
#include "platform/table/record_table.h"

namespace {

constexpr int32_t kColumns = 20;

// Cells of mixed length, some with characters that the text form escapes.
platform::RecordTable MakeTable(int32_t rows) {
  platform::RecordTable t;
  for (int32_t c = 1; c <= kColumns; ++c) t.TextArray(c, 1, "column" + std::to_string(c));
  for (int32_t r = 2; r <= rows; ++r) {
    for (int32_t c = 1; c <= kColumns; ++c) {
      std::string cell = "r" + std::to_string(r) + "c" + std::to_string(c);
      if (c % 5 == 0) cell += "\tmed tab\nog linjeskift\\ æøå";
      t.TextArray(c, r, std::move(cell));
    }
  }
  return t;
}

void BM_TableTextWrite(benchmark::State& state) {
  const platform::RecordTable table = MakeTable(static_cast<int32_t>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = table.TableText();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_TableTextWrite)->Arg(bench::Scaled(10000, 500))->Unit(benchmark::kMillisecond);

void BM_TableTextRead(benchmark::State& state) {
  const std::string text = MakeTable(static_cast<int32_t>(state.range(0))).TableText();
  for (auto _ : state) {
    platform::RecordTable table;
    table.TableText(text);
    benchmark::DoNotOptimize(table);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TableTextRead)->Arg(bench::Scaled(10000, 500))->Unit(benchmark::kMillisecond);

// Write and read back, as a layout or record call does.
void BM_TableTextRoundTrip(benchmark::State& state) {
  const platform::RecordTable table = MakeTable(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    platform::RecordTable back;
    back.TableText(table.TableText());
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_TableTextRoundTrip)->Arg(bench::Scaled(10000, 500))->Unit(benchmark::kMillisecond);

// Filling cell by cell must grow linearly with the number of cells.
void BM_FillCellByCell(benchmark::State& state) {
  const auto rows = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(MakeTable(rows));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FillCellByCell)
    ->RangeMultiplier(4)
    ->Range(625, bench::Scaled(40000, 2500))
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

// The key of the last row, in another letter case: the longest search that finds.
void BM_FindRowLast(benchmark::State& state) {
  const auto rows = static_cast<int32_t>(state.range(0));
  const platform::RecordTable table = MakeTable(rows);
  const std::string key = "R" + std::to_string(rows) + "C3";
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.FindRow(key, 1, 3));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FindRowLast)->RangeMultiplier(10)->Range(100, bench::Scaled(10000, 1000))->Complexity();

void BM_FindRowMissing(benchmark::State& state) {
  const platform::RecordTable table = MakeTable(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.FindRow("no such key", 1, 3));
  }
}
BENCHMARK(BM_FindRowMissing)->Arg(bench::Scaled(10000, 500));

void BM_FindColumn(benchmark::State& state) {
  const platform::RecordTable table = MakeTable(2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.FindColumn("COLUMN20", 1, 1));
  }
}
BENCHMARK(BM_FindColumn);

}  // namespace

FINORA_BENCHMARK_MAIN()
