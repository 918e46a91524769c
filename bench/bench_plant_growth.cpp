// What a plant costs as it grows, in-process as drivehost runs it (the registry in a folder, the call log off),
// each as a ratio of the cost per item at a large size to that at a small size, measured within one run in the
// process's processor time (every thread of it: the drive database stand-in's notifier among them). A ratio near
// 1 is a cost that follows the size; a path that walks the whole project or network per item shows as a ratio
// near large/small.
//   BM_BuildByAdd/drives, /generic: a project built one `add` at a time (drive modules of the default network's
//     drive type, product type 123, code 276, without their definition; or generic modules, Ethernet bridges,
//     product type 12). `build_ratio`: the time per module of building to the large size against building to the
//     small one; `add_ratio`: one more module added to the project of the large size against the small one;
//     `add_small_ms`, `add_large_ms` those adds. A generic module's add takes microseconds, in which a timer
//     tick or a page the kernel maps shows large: the adds are timed in runs of ten, fifteen runs at each size
//     (three adds one by one in the brief pass), and an add is the median run's time over ten.
//   BM_CompareBeside: the page-driven comparison of the default network's drive (Drive1, in sync) in a project
//     that holds the small or the large number of other drive modules besides (the drive projects of
//     BM_BuildByAdd). `compare_ratio`: the comparison beside the large number against the small one (not per
//     module: one comparison costs the same however many modules are beside it), each the median of five
//     comparisons in the project opened once (one in the brief pass): a comparison's processor time follows the
//     wall time its threads wait for each other, which a loaded machine stretches by half or doubles at times;
//     `compare_small_ms`, `compare_large_ms`.
//   BM_NetworkRead: `online` on an empty project with a network file of the small and the large number of drives
//     besides the default network's (`--network`: drivehost, the drive database stand-in and the communication
//     server stand-in each read it). `network_ratio`: the time per device at the large size against the small
//     one.
// Sizes: 1,000 and 10,000; when KPL_BENCH_BRIEF is set (the test run's brief pass, under the sanitizers) small
// ones that only show the programs run, whose ratios say little.
// Memory: the kernel's work on a page the process touches for the first time costs some microseconds on a loaded
// machine, as much as a generic module's add. How much of what an add takes is new to the process depends on
// what the process freed before (the small size reuses what registering the libraries left, the large size
// takes new pages), which would make a flat add look like growing: outside the brief pass, before the generic
// project is built, the allocator is set to keep what is freed and takes and frees enough memory for the whole
// project, so that both sizes build in memory the process already holds. A drive module's add costs a thousand
// times a generic one's, in which a page fault more or less does not show, and the drive project does not fit
// what could be held so (the small size would build in held memory, the large one mostly in new pages): it
// builds as drivehost does. Memory per module is bench_project_scale's `peak_rss_mib`.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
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
#include "devicesim/NetworkLoader.h"
#include "kpl/base/utf.h"
#include "kpl/kpltest.h"

namespace {

namespace fs = std::filesystem;
using kpl::bench::Brief;

struct Sizes {
  int small;
  int large;
};
enum class Kind { Drives, Generic };

Sizes BuildSizes(Kind kind) {
  if (!Brief()) return {1000, 10000};
  return kind == Kind::Drives ? Sizes{4, 16} : Sizes{40, 160};
}
Sizes NetworkSizes() { return Brief() ? Sizes{20, 80} : Sizes{1000, 10000}; }

using kpl::bench::Median;
using kpl::bench::ProcessCpuSeconds;

// From here on memory freed stays with the process (glibc's allocator; the sanitizers' allocators keep theirs
// anyway): nothing is given back to the system, and no block is mapped on its own.
void KeepFreedMemory() {
#ifdef M_TRIM_THRESHOLD
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // glibc's upper bound for the mapping threshold
#endif
}

// `bytes` taken, touched and freed again: what is built next takes memory the process already holds.
void HoldMemory(size_t bytes) {
  constexpr size_t kBlock = 16 << 20;
  std::vector<void*> blocks;
  for (size_t held = 0; held < bytes; held += kBlock)
    if (void* block = std::malloc(kBlock)) {
      std::memset(block, 1, kBlock);
      blocks.push_back(block);
    }
  for (void* block : blocks) std::free(block);
}
// What a project of 10,000 generic modules takes, with room to spare.
constexpr size_t kHeldForGenericProject = size_t{256} << 20;
// An address of its own for module `i` on the controller's network, away from the default network's devices.
std::u16string AddressOf(int i) {
  return kpl::Utf16FromUtf8("10." + std::to_string(i / 62500) + "." + std::to_string(i / 250 % 250 + 1) + "." +
                            std::to_string(i % 250 + 1));
}

// What building a project by `add` cost, and the project files it left at the small and large sizes.
struct Growth {
  bool ok = false;
  double buildSmall = 0;  // seconds to build to the small size
  double buildLarge = 0;  // seconds to build to the large size
  double addSmall = 0;    // one more add at each size (median)
  double addLarge = 0;
  std::string smallFile;
  std::string largeFile;
};

// drivehost's objects in this process (DriveHostBed) and what this program builds with them.
class GrowthBed : public kpl::bench::DriveHostBed {
 public:
  host::drivehost::DriveHost& Host() { return *host_; }
  std::string PathOf(const std::string& name) const { return (fs::path(root_.path()) / name).string(); }
  void Fail() { std::fputs(host_->report().Text({}).c_str(), stderr); }

  // The drive project holds the default network's drive (Drive1, the one a comparison compares) and the other
  // modules besides it.
  const Growth& GrowthOf(Kind kind) {
    auto [at, added] = growths_.try_emplace(kind);
    if (added) at->second = Grow(kind);
    return at->second;
  }

 private:
  bool AddModule(Kind kind, const std::string& name, int addressIndex) {
    host::AddOptions module;
    module.productType = kind == Kind::Drives ? 123 : 12;
    if (kind == Kind::Drives) module.productCode = 276;
    module.name = kpl::Utf16FromUtf8(name);
    module.address = AddressOf(addressIndex);
    module.define = false;
    return host_->Add(module);
  }

  // One more module added, the median of runs of adds (fifteen runs of ten; three of one in the brief pass).
  bool OneMoreAdd(Kind kind, int size, double& seconds) {
    const int runs = Brief() ? 3 : 15, addsPerRun = Brief() ? 1 : 10;
    std::vector<double> perAdd;
    int extra = 0;
    for (int run = 0; run < runs; ++run) {
      const double start = ProcessCpuSeconds();
      for (int add = 0; add < addsPerRun; ++add) {
        ++extra;
        if (!AddModule(kind, "Extra" + std::to_string(size) + "_" + std::to_string(extra), 200000 + size * 200 + extra))
          return false;
      }
      perAdd.push_back((ProcessCpuSeconds() - start) / addsPerRun);
    }
    seconds = Median(perAdd);
    return true;
  }

  Growth Grow(Kind kind) {
    Growth growth;
    const Sizes sizes = BuildSizes(kind);
    const std::string stem = kind == Kind::Drives ? "drives" : "generic";
    const std::string file = PathOf("grow-" + stem + ".xml");
    if (!Brief() && kind == Kind::Generic) {
      KeepFreedMemory();
      HoldMemory(kHeldForGenericProject);
    }
    if (!host_->New(file, 21, "")) return growth;
    if (kind == Kind::Drives && !host_->Add(kpl::bench::DefaultDrive())) return growth;
    double built = 0;
    for (int i = 1; i <= sizes.large; ++i) {
      const double start = ProcessCpuSeconds();
      if (!AddModule(kind, (kind == Kind::Drives ? "Drive_" : "Bridge") + std::to_string(i), i)) return growth;
      built += ProcessCpuSeconds() - start;
      if (i != sizes.small && i != sizes.large) continue;
      const bool small = i == sizes.small;
      (small ? growth.buildSmall : growth.buildLarge) = built;
      if (!OneMoreAdd(kind, i, small ? growth.addSmall : growth.addLarge)) return growth;
      // Saved as the project's own file (whose lock the project holds), then copied for the comparisons.
      std::string& saved = small ? growth.smallFile : growth.largeFile;
      saved = PathOf(stem + std::to_string(i) + ".xml");
      std::error_code copyError;
      if (!host_->Save(file, false) || !fs::copy_file(file, saved, fs::copy_options::overwrite_existing, copyError))
        return growth;
    }
    host_->CloseProject();
    growth.ok = true;
    return growth;
  }

  std::map<Kind, Growth> growths_;
};

GrowthBed& Bed() { return kpl::bench::SharedBed<GrowthBed>(); }

void BM_BuildByAdd(benchmark::State& state, Kind kind) {
  if (!Bed().Ready()) return state.SkipWithError("drivehost register failed");
  const Sizes sizes = BuildSizes(kind);
  for (auto _ : state) {
    const Growth& growth = Bed().GrowthOf(kind);
    if (!growth.ok) {
      Bed().Fail();
      return state.SkipWithError("the project could not be built");
    }
    state.counters["build_ratio"] = (growth.buildLarge / sizes.large) / (growth.buildSmall / sizes.small);
    state.counters["per_module_small_ms"] = growth.buildSmall / sizes.small * 1e3;
    state.counters["per_module_large_ms"] = growth.buildLarge / sizes.large * 1e3;
    state.counters["add_small_ms"] = growth.addSmall * 1e3;
    state.counters["add_large_ms"] = growth.addLarge * 1e3;
    state.counters["add_ratio"] = growth.addLarge / growth.addSmall;
  }
}

// Comparisons of Drive1 in the project `file`, opened once untimed (five; one in the brief pass): the median
// processor time.
bool CompareIn(const std::string& file, double& seconds) {
  host::drivehost::DriveHost& host = Bed().Host();
  if (!host.Open(file, false)) return false;
  host::drivehost::CompareOptions options;
  options.module = "Drive1";
  std::vector<double> times;
  bool compared = true;
  for (int run = 0; compared && run < (Brief() ? 1 : 5); ++run) {
    const double start = ProcessCpuSeconds();
    compared = host.CompareModule(options);
    times.push_back(ProcessCpuSeconds() - start);
  }
  seconds = Median(times);
  host.CloseProject();
  return compared;
}

void BM_CompareBeside(benchmark::State& state) {
  if (!Bed().Ready()) return state.SkipWithError("drivehost register failed");
  for (auto _ : state) {
    const Growth& growth = Bed().GrowthOf(Kind::Drives);
    if (!growth.ok) {
      Bed().Fail();
      return state.SkipWithError("the project could not be built");
    }
    double small = 0, large = 0;
    if (!CompareIn(growth.smallFile, small) || !CompareIn(growth.largeFile, large)) {
      Bed().Fail();
      return state.SkipWithError("the comparison failed");
    }
    state.counters["compare_small_ms"] = small * 1e3;
    state.counters["compare_large_ms"] = large * 1e3;
    state.counters["compare_ratio"] = large / small;
  }
}

// The default network with `drives` more drives on the controller's network, each with an address of its own.
std::string NetworkWithDrives(int drives) {
  std::string text = kpl::Utf8FromUtf16(std::u16string(devicesim::DefaultNetworkText()));
  std::string more;
  for (int i = 1; i <= drives; ++i)
    more += "  <Drive name=\"Far" + std::to_string(i) + "\" network=\"2\" address=\"" + kpl::Utf8FromUtf16(AddressOf(i)) +
            "\" template=\"DRV20\" family=\"20\" config=\"1\" rev=\"3.1\" lang=\"0\" vendor=\"1\" deviceType=\"123\" "
            "productCode=\"276\" productName=\"Drive 20\"/>\n";
  const size_t end = text.rfind("</DeviceNetwork>");
  if (end == std::string::npos) return {};
  text.insert(end, more);
  return text;
}

// `online` on an empty project with the network of `drives` more drives, as a command line runs it; its
// processor time (the report the command prints is dropped).
bool OnlineWithNetwork(int drives, const std::string& project, double& seconds) {
  const std::string network = Bed().PathOf("network" + std::to_string(drives) + ".xml");
  const std::string text = NetworkWithDrives(drives);
  if (text.empty()) return false;
  std::ofstream(network) << text;
  std::ostringstream dropped;
  std::streambuf* const console = std::cout.rdbuf(dropped.rdbuf());
  const double start = ProcessCpuSeconds();
  const int code = Bed().Host().Main({"--network", network, "online", project});
  seconds = ProcessCpuSeconds() - start;
  std::cout.rdbuf(console);
  if (code != 0) std::fputs(dropped.str().c_str(), stderr);
  return code == 0;
}

// A new project saved as `file` and closed: empty, or holding Drive1 alone.
bool SavedProject(const std::string& file, bool withDrive) {
  host::drivehost::DriveHost& host = Bed().Host();
  const bool made =
      host.New(file, 21, "") && (!withDrive || host.Add(kpl::bench::DefaultDrive())) && host.Save(file, false);
  if (!made) Bed().Fail();
  host.CloseProject();
  return made;
}

void BM_NetworkRead(benchmark::State& state) {
  if (!Bed().Ready()) return state.SkipWithError("drivehost register failed");
  const Sizes sizes = NetworkSizes();
  const std::string project = Bed().PathOf("empty.xml");
  if (!SavedProject(project, false)) return state.SkipWithError("the empty project could not be made");
  for (auto _ : state) {
    double small = 0, large = 0;
    if (!OnlineWithNetwork(sizes.small, project, small) || !OnlineWithNetwork(sizes.large, project, large))
      return state.SkipWithError("online with the network failed");
    state.counters["network_small_ms"] = small * 1e3;
    state.counters["network_large_ms"] = large * 1e3;
    state.counters["network_ratio"] = (large / sizes.large) / (small / sizes.small);
  }
}

// The processor time one comparison of Drive1 costs in a session on the network of `drives` more drives: a
// session of sixteen comparisons against one of one (`session`, the network read once in each), so that reading the
// network, opening the project and the session's start fall out.
bool CompareCostOnNetwork(int drives, const std::string& project, double& seconds) {
  const std::string network = Bed().PathOf("compare-network" + std::to_string(drives) + ".xml");
  const std::string text = NetworkWithDrives(drives);
  if (text.empty()) return false;
  std::ofstream(network) << text;
  // A first session, untimed, so that what a process does once (a library loaded, a network file kept) falls on
  // neither.
  double spent[3] = {0, 0, 0};
  const int compares[3] = {1, 1, Brief() ? 2 : 16};
  for (int run = 0; run < 3; ++run) {
    const std::string script = Bed().PathOf("compares" + std::to_string(compares[run]) + ".txt");
    {
      std::ofstream lines(script);
      for (int i = 0; i < compares[run]; ++i) lines << "compare " << project << " Drive1\n";
    }
    std::ostringstream dropped;
    std::streambuf* const console = std::cout.rdbuf(dropped.rdbuf());
    const double start = ProcessCpuSeconds();
    const int code = Bed().Host().Main({"--network", network, "session", script});
    spent[run] = ProcessCpuSeconds() - start;
    std::cout.rdbuf(console);
    if (code != 0) {
      std::fputs(dropped.str().c_str(), stderr);
      return false;
    }
  }
  seconds = (spent[2] - spent[1]) / (compares[2] - compares[1]);
  return true;
}

// One comparison of one drive on networks of 100 and 2,000 more drives (10 and 40 in the brief pass):
// `per_compare_ratio`, the cost of a comparison on the large network against the small one, stays near 1 while a
// comparison's cost follows the drive it compares, not the network around it.
void BM_CompareOnNetwork(benchmark::State& state) {
  if (!Bed().Ready()) return state.SkipWithError("drivehost register failed");
  const Sizes sizes = Brief() ? Sizes{10, 40} : Sizes{100, 2000};
  const std::string project = Bed().PathOf("one-drive.xml");
  if (!SavedProject(project, true)) return state.SkipWithError("the project could not be made");
  for (auto _ : state) {
    double small = 0, large = 0;
    if (!CompareCostOnNetwork(sizes.small, project, small) || !CompareCostOnNetwork(sizes.large, project, large))
      return state.SkipWithError("the comparison failed");
    state.counters["per_compare_small_ms"] = small * 1e3;
    state.counters["per_compare_large_ms"] = large * 1e3;
    state.counters["per_compare_ratio"] = large / small;
  }
}

[[maybe_unused]] const bool kGrowthBenchRegistered = [] {
  for (benchmark::internal::Benchmark* bench :
       {benchmark::RegisterBenchmark("BM_BuildByAdd/drives", BM_BuildByAdd, Kind::Drives),
        benchmark::RegisterBenchmark("BM_BuildByAdd/generic", BM_BuildByAdd, Kind::Generic),
        benchmark::RegisterBenchmark("BM_CompareBeside", BM_CompareBeside),
        benchmark::RegisterBenchmark("BM_NetworkRead", BM_NetworkRead),
        benchmark::RegisterBenchmark("BM_CompareOnNetwork", BM_CompareOnNetwork)})
    bench->Unit(benchmark::kMillisecond)->Iterations(1);
  return true;
}();

}  // namespace
