// The one `main` of every benchmark program: the benchmarks the command line selects, then what the program asked
// to end (kpl::bench::AtEnd), in the order it asked.
#include "bench_main.h"

#include <benchmark/benchmark.h>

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

}  // namespace kpl::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const std::function<void()>& end : kpl::bench::Ends()) end();
  return 0;
}
