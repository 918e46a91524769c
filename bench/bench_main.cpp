// The one `main` of every benchmark program: the benchmarks the command line selects, then what the program asked
// to end (kpl::bench::AtEnd), in the order it asked.
#include "bench_main.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace kpl::bench {
namespace {

std::vector<std::function<void()>>& Ends() {
  static std::vector<std::function<void()>> ends;
  return ends;
}

}  // namespace

bool Brief() { return std::getenv("KPL_BENCH_BRIEF") != nullptr; }

void AtEnd(std::function<void()> end) { Ends().push_back(std::move(end)); }

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace kpl::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const std::function<void()>& end : kpl::bench::Ends()) end();
  return 0;
}
