// A session's `open` lines in-process as drivehost runs them: a project with the default network's drive (its
// drive model built at each open), opened again by every line of a session of N lines. The time per line
// (`per_line`) is what one `open` costs once the session's first line has loaded the libraries: flat as N grows,
// and nowhere near a load of every plug-in again.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "DriveHost.h"
#include "bench_drives.h"
#include "bench_main.h"
#include "kpl/kpltest.h"

namespace {

// drivehost's objects in this process under a temporary root, registered once, with the project saved.
class SessionBed {
 public:
  SessionBed() {
    kpl::test::useInMemoryRegistry();
    host_ = std::make_unique<host::drivehost::DriveHost>();
    const std::string file = File("p.xml");
    const host::AddOptions drive = kpl::bench::DefaultDrive();
    ready_ = host_->Register() && host_->New(file, 21, "") && host_->Add(drive) && host_->Save(file, false);
    host_->CloseProject();
  }
  bool Ready() const { return ready_; }
  std::string File(const char* name) const { return (std::filesystem::path(root_.path()) / name).string(); }
  // A session of `lines` lines opening the project.
  bool Session(int lines) {
    const std::string script = File("open.txt");
    {
      std::ofstream out(script);
      for (int line = 0; line < lines; ++line) out << "open " << File("p.xml") << "\n";
    }
    const bool ok = host_->Session(script);
    host_->CloseProject();
    return ok;
  }

 private:
  kpl::test::ScopedFileRoot root_;
  std::unique_ptr<host::drivehost::DriveHost> host_;
  bool ready_ = false;
};

SessionBed& Bed() { return kpl::bench::SharedBed<SessionBed>(); }

void BM_SessionOpenLines(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  if (!Bed().Ready()) {
    state.SkipWithError("drivehost could not register and make the project");
    return;
  }
  for (auto _ : state)
    if (!Bed().Session(lines)) {
      state.SkipWithError("a line of the session failed");
      return;
    }
  state.counters["per_line"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * lines,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Sessions of 10 and 100 lines; one session of 10 lines when KPL_BENCH_BRIEF is set (the test run's brief pass,
// so that it cannot rot).
[[maybe_unused]] const bool kSessionBenchRegistered = [] {
  const bool brief = kpl::bench::Brief();
  benchmark::internal::Benchmark* bench = benchmark::RegisterBenchmark("BM_SessionOpenLines", BM_SessionOpenLines);
  bench->Arg(10)->Unit(benchmark::kMillisecond);
  if (brief) bench->Iterations(1);
  else bench->Arg(100);
  return true;
}();

}  // namespace
