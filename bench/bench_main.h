// What the benchmark programs share (bench_main.cpp holds their one `main`): the brief pass of the test run, and
// a test bed made at the first benchmark that needs it and ended before the program's own objects go.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace kpl::bench {

// The test run's brief pass (KPL_BENCH_BRIEF set): the smallest cases only, which show that a program runs.
bool Brief();

// The processor time of the whole process (every thread) so far, in seconds.
double ProcessCpuSeconds();

// The middle value of `values` (the upper of the two middle ones for an even count); 0 for none.
double Median(std::vector<double> values);

// `end` runs after the benchmarks have run and the benchmark library has shut down, before `main` returns: for
// what must go while the process is still whole (the libraries it loaded, the platform's own objects), which the
// destruction of statics at exit does not promise.
void AtEnd(std::function<void()> end);

// The program's one `Bed`, made by the first call and ended by AtEnd.
template <class Bed>
Bed& SharedBed() {
  static std::unique_ptr<Bed> bed;
  if (!bed) {
    bed = std::make_unique<Bed>();
    AtEnd([] { bed.reset(); });
  }
  return *bed;
}

}  // namespace kpl::bench
