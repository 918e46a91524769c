// A whole page-driven comparison of a drive with the drive online, in-process as drivehost runs it: the host
// stand-in's project with the drive module and its drive model, the drive page open in a properties session, the
// worker run to its end with the built-in answers. The drive database stand-in's standard drive is generated
// with N parameters and the simulated Drive1 holds them:
//   in sync:   every value equal, the drive's configuration-change value moved on, so that every port is read
//              from the drive and compared;
//   differing: every generated parameter differs, the differences question answered with an upload.
// The project is made anew (untimed) before each comparison. The time per parameter (the inverted rate of N)
// stays flat as N grows unless a path in the stand-in tables, the transfers or the comparison is quadratic.
// What a comparison waits beside its work: `wait_beyond_cpu_ms`, its wall time less the process's processor time
// (the median comparison), and `wall_to_budget`, its wall time over its processor time plus the page's 200 ms
// pause before the comparison starts plus 20 ms (at most 1 when it waits for nothing else).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DriveHost.h"
#include "bench_drives.h"
#include "bench_main.h"
#include "devicesim/NetworkLoader.h"
#include "drivedb/DriveDbTesting.h"
#include "kpl/base/utf.h"
#include "kpl/kpltest.h"

namespace {

// The parameters of the shipped standard drive that its datalinks, status words and tags use; the others are
// generated.
constexpr int kKeptParameters = 36;  // 1 to 10, 300 to 317, 393 to 400
constexpr int kFirstGenerated = 401;

std::string ReadBuiltData(const char* file) {
  std::ifstream in(std::filesystem::path(KPL_BIN_DIR) / "DriveDBData" / file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The shipped drives and adapters as one data file, the standard drive (template DRV20) holding `parameters`
// parameters: its kept ones and a generated range.
std::string GeneratedData(int parameters) {
  std::string drives = ReadBuiltData("10-drives.xml");
  const std::string adapters = ReadBuiltData("20-adapters.xml");
  for (const char* range : {"<Range from=\"11\" to=\"299\" name=\"Parameter %d\" type=\"1\" max=\"65535\" flags=\"2 14 5 6\"/>",
                            "<Range from=\"318\" to=\"392\" name=\"Parameter %d\" type=\"1\" max=\"65535\"/>"}) {
    const size_t at = drives.find(range);
    if (at == std::string::npos) return "";
    drives.erase(at, std::string(range).size());
  }
  const std::string generated = "<Range from=\"" + std::to_string(kFirstGenerated) + "\" to=\"" +
                                std::to_string(kFirstGenerated + parameters - kKeptParameters - 1) +
                                "\" name=\"Generated %d\" type=\"1\" max=\"65535\"/>\n";
  const size_t paramsEnd = drives.find("</Params>");
  if (paramsEnd == std::string::npos) return "";
  drives.insert(paramsEnd, generated);
  const std::string root = "<DriveDBStandIn version=\"1\">", end = "</DriveDBStandIn>";
  const size_t body = adapters.find(root), close = drives.rfind(end);
  if (body == std::string::npos || close == std::string::npos) return "";
  drives.insert(close, adapters.substr(body + root.size(), adapters.rfind(end) - body - root.size()));
  return drives;
}

// The default network with Drive1's configuration-change value moved on and, when `differing`, every generated
// parameter at 1 (the project holds 0).
std::u16string GeneratedNetwork(int parameters, bool differing) {
  std::string network = kpl::Utf8FromUtf16(std::u16string(devicesim::DefaultNetworkText()));
  std::string values = "<Attr id=\"24\" value=\"25\"/>";
  if (differing)
    for (int number = kFirstGenerated; number < kFirstGenerated + parameters - kKeptParameters; ++number)
      values += "<Param n=\"" + std::to_string(number) + "\" value=\"1\"/>";
  const std::string anchor = "<Attr id=\"202\" value=\"5\"/>";
  const size_t at = network.find(anchor);
  if (at == std::string::npos) return u"";
  network.insert(at + anchor.size(), values);
  return kpl::Utf16FromUtf8(network);
}

// What a comparison may wait beyond its processor time: the pause the page gives before the comparison starts,
// and a little more.
constexpr double kPageStartPause = 0.200;
constexpr double kWaitAllowed = 0.020;

using kpl::bench::Median;
using kpl::bench::ProcessCpuSeconds;

// drivehost's objects in this process under a temporary root, registered once.
class ComparisonBed {
 public:
  ComparisonBed() {
    kpl::test::useInMemoryRegistry();
    host_ = std::make_unique<host::drivehost::DriveHost>();
    ready_ = host_->Register();
    if (ready_) control_ = std::make_unique<drivedb::test::ControlHandle>();
    ready_ = ready_ && control_ && *control_;
    std::ofstream(std::filesystem::path(root_.path()) / "upload.txt") << "await 9062 { press 7561 }\n";
  }
  bool Ready() const { return ready_; }
  // The stand-in's data and network for a drive of `parameters` parameters.
  bool Prepare(int parameters, bool differing) {
    std::string error;
    const std::string data = GeneratedData(parameters);
    const std::u16string network = GeneratedNetwork(parameters, differing);
    return !data.empty() && !network.empty() && (*control_)->LoadData(data, &error) &&
           (*control_)->LoadNetworkText(network, &error);
  }
  // A new project with Drive1 added from its preset, saved and opened again (a module new in the project has
  // no drive path yet).
  bool NewProject() {
    const std::string file = (std::filesystem::path(root_.path()) / "bench.xml").string();
    const host::AddOptions drive = kpl::bench::DefaultDrive();
    if (!host_->New(file, 21, "") || !host_->Add(drive) || !host_->Save(file, false)) return false;
    host_->CloseProject();
    return host_->Open(file, false);
  }
  std::string Report() const { return host_->report().Text({}); }
  bool Compare(bool answerUpload) {
    host::drivehost::CompareOptions options;
    options.module = "Drive1";
    if (answerUpload) options.uiScript = (std::filesystem::path(root_.path()) / "upload.txt").string();
    return host_->Compare(options);
  }

 private:
  kpl::test::ScopedFileRoot root_;
  std::unique_ptr<host::drivehost::DriveHost> host_;
  std::unique_ptr<drivedb::test::ControlHandle> control_;
  bool ready_ = false;
};

// Made at the first benchmark and taken down before the program's own objects go.
ComparisonBed& Bed() { return kpl::bench::SharedBed<ComparisonBed>(); }

void RunComparison(benchmark::State& state, bool differing) {
  const int parameters = static_cast<int>(state.range(0));
  if (!Bed().Ready() || !Bed().Prepare(parameters, differing)) {
    state.SkipWithError("the drive database stand-in or drivehost could not be set up");
    return;
  }
  std::vector<double> waits, budgetRatios;
  for (auto _ : state) {
    state.PauseTiming();
    const bool made = Bed().NewProject();
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = ProcessCpuSeconds();
    state.ResumeTiming();
    if (!made || !Bed().Compare(differing)) {
      // drivehost's report says why.
      std::fputs(Bed().Report().c_str(), stderr);
      state.SkipWithError("the comparison failed");
      return;
    }
    state.PauseTiming();
    const double cpu = ProcessCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    waits.push_back(wall - cpu);
    budgetRatios.push_back(wall / (cpu + kPageStartPause + kWaitAllowed));
    state.ResumeTiming();
  }
  state.counters["per_parameter"] =
      benchmark::Counter(parameters, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["wait_beyond_cpu_ms"] = Median(waits) * 1e3;
  state.counters["wall_to_budget"] = Median(budgetRatios);
}

void BM_CompareInSync(benchmark::State& state) { RunComparison(state, false); }
void BM_CompareEveryParameterDiffering(benchmark::State& state) { RunComparison(state, true); }

// N = 100, 1,000 and 10,000, three comparisons each; only N = 100 once when KPL_BENCH_BRIEF is set (the test
// run's brief pass, so that it cannot rot).
[[maybe_unused]] const bool kCompareBenchRegistered = [] {
  const bool brief = kpl::bench::Brief();
  for (benchmark::internal::Benchmark* bench :
       {benchmark::RegisterBenchmark("BM_CompareInSync", BM_CompareInSync),
        benchmark::RegisterBenchmark("BM_CompareEveryParameterDiffering", BM_CompareEveryParameterDiffering)}) {
    bench->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(brief ? 1 : 3);
    if (!brief) bench->Arg(1000)->Arg(10000);
  }
  return true;
}();

}  // namespace
