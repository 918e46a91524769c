// What each drivehost command costs per module of the project it works on, at 300 and at 2,000 drive modules,
// in-process as drivehost runs it (`Main` with the command's arguments, its report dropped; the registry in a
// folder, the call log off). A command in a process of its own opens the project, does its work and closes it
// again, so even a command about one module (`path`, `compare`) pays for the whole project: each is taken as
// drivehost runs it, and its cost divided by the project's modules.
//   BM_CommandGrowth/<command>: `per_module_ratio` the processor time (every thread of the process) per module
//   at 2,000 over that at 300, each size's the median of three runs (one in the brief pass), each after an untimed
//   run of the same size, less the same of the project of Drive1 alone (what a command costs whatever the
//   project: its start and end, the libraries and the network it reads), divided by the modules besides Drive1;
//   `one_ms`, `small_ms` and `large_ms` those medians. A ratio near 1 is a command whose work follows the
//   project; one that walks the project for each module shows as a ratio near 2,000/300. The three sizes are
//   taken in turn, so that whatever a command's cost owes to the commands before it falls on each alike.
// The projects hold the default network's drive (Drive1, the one `path` and `compare` reach, in sync) and drive
// modules of its type besides, at addresses of their own; built once, untimed, by `add` without definition, and
// saved. When KPL_BENCH_BRIEF is set (the test run's brief pass, under the sanitizers) the sizes are 3 and 20,
// which only show that the program runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DriveHost.h"
#include "bench_drivehost_bed.h"
#include "bench_drives.h"
#include "bench_main.h"
#include "kpl/base/utf.h"
#include "kpl/kpltest.h"

namespace {

namespace fs = std::filesystem;
using kpl::bench::Median;
using kpl::bench::ProcessCpuSeconds;

struct Sizes {
  int small;
  int large;
};
Sizes SizesToRun() { return kpl::bench::Brief() ? Sizes{3, 20} : Sizes{300, 2000}; }

// Each command as its own process would take it; FILE stands for the project's file.
struct Command {
  const char* name;
  std::vector<std::string> args;
};
const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"open", {"open", "FILE"}},
      {"show", {"show", "FILE"}},
      {"show_module", {"show", "FILE", "Drive1", "--props", "--scripts", "--types", "--tags"}},
      {"save", {"save", "FILE"}},
      {"apply", {"apply", "FILE", "Drive1"}},
      {"path", {"path", "FILE", "Drive1"}},
      {"online", {"online", "FILE"}},
      {"offline", {"offline", "FILE"}},
      {"compare", {"compare", "FILE", "Drive1"}},
  };
  return commands;
}

// drivehost's objects in this process (DriveHostBed) and what this program builds with them.
class CommandBed : public kpl::bench::DriveHostBed {
 public:

  // The project of Drive1 and `modules` - 1 drive modules besides, built at its first use ("" when it could not
  // be).
  const std::string& ProjectOf(int modules) {
    std::string& file = projects_[modules];
    if (!file.empty()) return file;
    const std::string path = (fs::path(root_.path()) / ("drives" + std::to_string(modules) + ".xml")).string();
    host::AddOptions drive = kpl::bench::DefaultDrive();
    bool built = host_->New(path, 21, "") && host_->Add(drive);
    for (int i = 2; built && i <= modules; ++i) {
      drive.name = kpl::Utf16FromUtf8("Drive" + std::to_string(i));
      drive.address = kpl::Utf16FromUtf8("10." + std::to_string(i / 62500) + "." + std::to_string(i / 250 % 250 + 1) +
                                         "." + std::to_string(i % 250 + 1));
      built = host_->Add(drive);
    }
    built = built && host_->Save(path, false);
    host_->CloseProject();
    if (built) file = path;
    else std::fputs(host_->report().Text({}).c_str(), stderr);
    return file;
  }

  // Runs `command` on `file` as drivehost does, its report dropped (shown on failure); the processor time it took.
  bool Run(const Command& command, const std::string& file, double& seconds) {
    std::vector<std::string> args = command.args;
    for (std::string& arg : args)
      if (arg == "FILE") arg = file;
    std::ostringstream dropped;
    std::streambuf* const console = std::cout.rdbuf(dropped.rdbuf());
    const double start = ProcessCpuSeconds();
    const int code = host_->Main(args);
    seconds = ProcessCpuSeconds() - start;
    std::cout.rdbuf(console);
    if (code != 0) std::fputs(dropped.str().c_str(), stderr);
    return code == 0;
  }

 private:
  std::map<int, std::string> projects_;
};

CommandBed& Bed() { return kpl::bench::SharedBed<CommandBed>(); }

void BM_CommandGrowth(benchmark::State& state, const Command& command) {
  if (!Bed().Ready()) return state.SkipWithError("drivehost register failed");
  const Sizes sizes = SizesToRun();
  const std::string& oneFile = Bed().ProjectOf(1);
  const std::string& smallFile = Bed().ProjectOf(sizes.small);
  const std::string& largeFile = Bed().ProjectOf(sizes.large);
  if (oneFile.empty() || smallFile.empty() || largeFile.empty()) return state.SkipWithError("a project could not be built");
  const std::string* files[] = {&oneFile, &smallFile, &largeFile};
  double first = 0;
  // Untimed: what a process does at its first command (a library loaded, a file kept) falls on no size.
  for (const std::string* file : files)
    if (!Bed().Run(command, *file, first)) return state.SkipWithError("the command failed");
  std::vector<double> spent[3];
  for (auto _ : state) {
    for (int size = 0; size < 3; ++size) {
      // Twice, the first untimed: what the command on the size before left to do (its threads winding down,
      // the memory it gave back) falls on that run, not on this size.
      double seconds = 0;
      for (int run = 0; run < 2; ++run)
        if (!Bed().Run(command, *files[size], seconds)) return state.SkipWithError("the command failed");
      spent[size].push_back(seconds);
    }
  }
  const double one = Median(spent[0]), small = Median(spent[1]), large = Median(spent[2]);
  state.counters["one_ms"] = one * 1e3;
  state.counters["small_ms"] = small * 1e3;
  state.counters["large_ms"] = large * 1e3;
  const double perSmall = (small - one) / (sizes.small - 1), perLarge = (large - one) / (sizes.large - 1);
  state.counters["per_module_ratio"] = perSmall > 0 ? perLarge / perSmall : 0;
}

// The same command on the project of Drive1 alone, early in the process and late: the median of runs 2 to 6
// (after an untimed first, which loads the libraries) and that of the last five of `LateRuns()` more.
//   BM_LateToEarly/<command>: `late_to_early` the late median's processor time over the early one's (near 1 while
//   a command pays only for its own work, whatever the commands before it left), `early_ms` and `late_ms`.
// Registered before BM_CommandGrowth, so that in a whole run its early runs come early in the process.
int LateRuns() { return kpl::bench::Brief() ? 8 : 150; }

void BM_LateToEarly(benchmark::State& state, const Command& command) {
  if (!Bed().Ready()) return state.SkipWithError("drivehost register failed");
  const std::string& file = Bed().ProjectOf(1);
  if (file.empty()) return state.SkipWithError("the project could not be built");
  double seconds = 0;
  if (!Bed().Run(command, file, seconds)) return state.SkipWithError("the command failed");
  std::vector<double> early, late;
  for (auto _ : state) {
    for (int run = 0; run < 5; ++run) {
      if (!Bed().Run(command, file, seconds)) return state.SkipWithError("the command failed");
      early.push_back(seconds);
    }
    for (int run = 0; run < LateRuns(); ++run) {
      if (!Bed().Run(command, file, seconds)) return state.SkipWithError("the command failed");
      if (run >= LateRuns() - 5) late.push_back(seconds);
    }
  }
  const double earlyMedian = Median(early), lateMedian = Median(late);
  state.counters["early_ms"] = earlyMedian * 1e3;
  state.counters["late_ms"] = lateMedian * 1e3;
  state.counters["late_to_early"] = earlyMedian > 0 ? lateMedian / earlyMedian : 0;
}

[[maybe_unused]] const bool kLateToEarlyRegistered = [] {
  for (const char* name : {"open", "show_module", "compare"})
    for (const Command& command : Commands())
      if (std::string(command.name) == name)
        benchmark::RegisterBenchmark((std::string("BM_LateToEarly/") + command.name).c_str(), BM_LateToEarly, command)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
  return true;
}();

[[maybe_unused]] const bool kCommandBenchRegistered = [] {
  for (const Command& command : Commands())
    benchmark::RegisterBenchmark((std::string("BM_CommandGrowth/") + command.name).c_str(), BM_CommandGrowth, command)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(kpl::bench::Brief() ? 1 : 3);
  return true;
}();

}  // namespace
