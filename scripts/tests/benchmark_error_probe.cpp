// A benchmark that reports an error when KPL_PROBE_ERROR is set (the error's text), and otherwise runs clean: the
// fixture of the test that an error a benchmark reports fails the benchmark runner (gate_tests.py).
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void ProbeRun(benchmark::State& state) {
  if (const char* error = std::getenv("KPL_PROBE_ERROR")) {
    state.SkipWithError(error);
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
}
BENCHMARK(ProbeRun);

}  // namespace
