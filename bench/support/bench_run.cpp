/*
 * Reads the smoke setting from the environment and runs the benchmarks the command line picks
 * through a reporter that counts the cases that ended in an error, so that the process's exit code
 * shows whether any case failed.
 */
#include "bench/support/bench_run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {

bool Smoke() {
  const char* setting = std::getenv("FINORA_BENCH_SMOKE");
  // An unset variable, an empty one or "0" turns the smoke run off; any other value turns it on.
  return setting != nullptr && std::strcmp(setting, "") != 0 && std::strcmp(setting, "0") != 0;
}

int64_t Scaled(int64_t full, int64_t smoke) { return Smoke() ? smoke : full; }

void Reporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (!run.error_occurred) continue;
    ++m_errors;
    std::fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
  }
  ConsoleReporter::ReportRuns(runs);
}

int RunAll(int argc, char** argv, Reporter* reporter) {
  // A case that sets no iterations of its own stops after its first when the minimum
  // time is this short.
  std::vector<char*> args(argv, argv + argc);
  std::string once = "--benchmark_min_time=0.000001";
  // The flag goes right after the program's name in argv[0], or at the front when argc is 0, so
  // that Initialize reads it as an option.
  if (Smoke()) args.insert(args.begin() + (argc > 0 ? 1 : 0), once.data());
  int count = static_cast<int>(args.size());
  // The null ends the array as argv does; count does not include it.
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  Reporter plain;
  Reporter& used = reporter != nullptr ? *reporter : plain;
  benchmark::RunSpecifiedBenchmarks(&used);
  benchmark::Shutdown();
  return used.Errors() == 0 ? 0 : 1;
}

}  // namespace bench
