#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

// What every benchmark program shares: the smoke setting, and a run that fails on an error.
namespace bench {

// FINORA_BENCH_SMOKE=1 (ctest sets it): each case once, on small fixtures, so that a
// benchmark that no longer runs is caught by the tests in seconds. Times mean nothing then.
bool Smoke();

// The full figure, or the small one of a smoke run.
int64_t Scaled(int64_t full, int64_t smoke);

// The console's report, keeping count of cases that ended in an error.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  int Errors() const { return m_errors; }

 private:
  int m_errors = 0;
};

// Runs the cases the command line picks (one iteration each in a smoke run) and reports
// them through the reporter (a plain Reporter when null); 1 when any case ended in an
// error or the command line was wrong, else 0.
int RunAll(int argc, char** argv, Reporter* reporter = nullptr);

}  // namespace bench

// In place of BENCHMARK_MAIN().
#define FINORA_BENCHMARK_MAIN() \
  int main(int argc, char** argv) { return bench::RunAll(argc, argv); }
