// Opening and saving projects of 100 to 10,000 modules in-process as drivehost does: the host stand-in's
// project file, its module objects with the services plug-in attached to every drive module (its event sinks
// advised, its drive model opened), the registry store in a folder and the call log as in production (off).
// The projects are built once, untimed: drive modules of the default network's drive type (product type 123, code
// 276), or generic modules (Ethernet bridges, product type 12), which no plug-in attaches to, so that the host's
// own share of an open shows alone. Up to 1,000 modules by adding them one after another and saving; larger ones
// from one module so added and saved, its element written again for each module with UIds, a name and an
// address of its own, and the file then opened and saved in-process, so that the benchmarks open a file drivehost
// wrote itself. Reported:
//   BM_OpenProject, BM_SaveProject, BM_OpenAndSaveProject, BM_CloseProject (drive modules: the close ends
//   every drive model, and the hidden window each holds), BM_OpenGenericProject: the time, and `per_module` its
//   share per module, which stays flat as the project grows (linear in its modules); `peak_rss_mib` (opens
//   only): the process's peak resident memory during the open, the peak first reset (/proc/self/clear_refs)
//   after the previous project was closed and its memory given back. Beside an outside reference (opens only),
//   libxml2 reading the same file into its tree and freeing it (as `xmllint --noout`): `open_to_libxml2` the
//   median open's processor time (every thread) over the median parse's, `peak_to_libxml2` the open's peak
//   resident memory over the process's peak while libxml2's tree of the file is held (`libxml2_peak_rss_mib`),
//   each peak reset the same way first; `growth_to_libxml2_tree` the open's peak less the resident memory before
//   it over the same of the parse (the tree's own memory).
//   BM_OnlineNestedBridges: `online` on a chain of N bridges, each under the one before (the deepest a project
//   may nest is 68), every bridge's path spliced by the communication layer: `per_module` flat as the chain
//   deepens.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "DriveHost.h"
#include "bench_drivehost_bed.h"
#include "bench_main.h"
#include "kpl/base/utf.h"
#include "kpl/kpltest.h"

namespace {

namespace fs = std::filesystem;

// A figure of /proc/self/status in MiB (0 when /proc cannot say).
double StatusMiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + field.size(), nullptr) / 1024.0;
  return 0;
}

// The process's peak resident set since the last reset, and its resident set now.
double PeakResidentMiB() { return StatusMiB("VmHWM:"); }
double ResidentMiB() { return StatusMiB("VmRSS:"); }

void ResetPeakResident() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

using kpl::bench::Median;
using kpl::bench::ProcessCpuSeconds;

// The outside reference of an open: libxml2 reading the same file into its tree and freeing it, as
// `xmllint --noout` does. Its processor time (the median of three) and the process's peak resident memory while
// the tree is held, the peak reset before it as before an open.
struct LibXml2Reference {
  double cpuSeconds = 0;
  double peakMiB = 0;
  double treeMiB = 0;  // the peak less the resident set before the parse: the tree's own memory
};
LibXml2Reference ParseWithLibXml2(const std::string& file) {
  LibXml2Reference reference;
  std::vector<double> times;
  for (int i = 0; i < 3; ++i) {
    ResetPeakResident();
    const double before = ResidentMiB();
    const double start = ProcessCpuSeconds();
    // Read by hand and parsed from memory: the platform's loader of outside entities, which libxml2 would
    // open a file through, refuses every one.
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), file.c_str(), nullptr, XML_PARSE_NONET);
    const double parsed = ProcessCpuSeconds();
    reference.peakMiB = std::max(reference.peakMiB, PeakResidentMiB());
    reference.treeMiB = std::max(reference.treeMiB, PeakResidentMiB() - before);
    const double freeStart = ProcessCpuSeconds();
    if (doc == nullptr) {
      const xmlError* error = xmlGetLastError();
      std::fprintf(stderr, "libxml2 cannot read %s: %s", file.c_str(), error != nullptr ? error->message : "\n");
      return {};
    }
    xmlFreeDoc(doc);
    times.push_back(parsed - start + ProcessCpuSeconds() - freeStart);
  }
  reference.cpuSeconds = Median(times);
  return reference;
}

// drivehost's objects in this process (DriveHostBed) and what this program builds with them.
class ScaleBed : public kpl::bench::DriveHostBed {
 public:
  std::string Folder() const { return root_.path(); }
  host::drivehost::DriveHost& Host() { return *host_; }

  enum class Kind { Drives, Generic, NestedBridges };
  // The project file of `modules` drive modules, generic modules or bridges nested in a chain, built at its
  // first use.
  const std::string& ProjectOf(int modules, Kind kind) {
    std::string& file = projects_[{modules, kind}];
    if (!file.empty()) return file;
    const std::string name = kind == Kind::Drives ? "drives" : kind == Kind::Generic ? "generic" : "nested";
    const std::string path = (fs::path(root_.path()) / ("scale-" + name + std::to_string(modules) + ".xml")).string();
    // The brief pass copies its few modules, so that the copying runs there too (its one added module the adding).
    const int largestAdded = kpl::bench::Brief() ? 1 : kLargestAdded;
    const bool built = kind == Kind::NestedBridges || modules <= largestAdded ? BuildByAdding(path, modules, kind)
                                                                               : BuildByCopying(path, modules, kind);
    host_->CloseProject();
    if (built) file = path;
    else std::fputs(host_->report().Text({}).c_str(), stderr);
    return file;
  }

 private:
  // Projects up to this size are built one `add` at a time; larger ones from copies of one added module.
  static constexpr int kLargestAdded = 1000;

  static host::AddOptions ModuleNumber(int i, Kind kind) {
    const bool drives = kind == Kind::Drives;
    host::AddOptions module;
    module.productType = drives ? 123 : 12;
    if (drives) module.productCode = 276;
    module.name = kpl::Utf16FromUtf8((drives ? "Drive" : "Bridge") + std::to_string(i));
    module.address = kpl::Utf16FromUtf8("10." + std::to_string(i / 62500) + "." + std::to_string(i / 250 % 250 + 1) +
                                        "." + std::to_string(i % 250 + 1));
    if (kind == Kind::NestedBridges && i > 1) module.parent = kpl::Utf16FromUtf8("Bridge" + std::to_string(i - 1));
    module.define = false;
    return module;
  }

  bool BuildByAdding(const std::string& path, int modules, Kind kind) {
    bool built = host_->New(path, 21, "");
    for (int i = 1; built && i <= modules; ++i) built = host_->Add(ModuleNumber(i, kind));
    return built && host_->Save(path, false);
  }

  // A project of one module built by `add` and saved; its module's line written again for each module, with UIds,
  // a name and an address of its own; the file then opened and saved by drivehost, so that what the benchmarks
  // open is a file drivehost wrote itself. Adding 10,000 drive modules one at a time took most of a run.
  bool BuildByCopying(const std::string& path, int modules, Kind kind) {
    if (!BuildByAdding(path, 1, kind)) return false;
    host_->CloseProject();
    std::string seed;
    {
      std::ifstream in(path, std::ios::binary);
      seed.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The seed's one top-level module is one line; the UIds it holds (its own and its children's) are 1 to
    // NextUId - 1.
    const std::string first = "\n<Module UId=\"1\" ";
    const size_t begin = seed.find(first), end = begin == std::string::npos ? begin : seed.find('\n', begin + 1);
    const std::regex nextUIdPattern(" NextUId=\"([0-9]+)\"");
    std::smatch nextUId;
    if (end == std::string::npos || !std::regex_search(seed, nextUId, nextUIdPattern)) return false;
    const long uidsPerModule = std::stol(nextUId[1].str()) - 1;
    const std::string line = seed.substr(begin + 1, end - begin);
    const host::AddOptions seedModule = ModuleNumber(1, kind);
    const std::string seedName = " Name=\"" + kpl::Utf8FromUtf16(seedModule.name) + "\"";
    const std::string seedAddress = " Address=\"" + kpl::Utf8FromUtf16(seedModule.address) + "\"";
    const std::regex uid("( (?:Parent)?UId=\")([1-9][0-9]*)\"");
    std::string text = std::regex_replace(seed.substr(0, begin + 1), nextUIdPattern,
                                          " NextUId=\"" + std::to_string(1 + modules * uidsPerModule) + "\"");
    text.reserve(seed.size() + static_cast<size_t>(modules) * line.size());
    for (int i = 1; i <= modules; ++i) {
      const long offset = (i - 1) * uidsPerModule;
      std::string copy;
      std::sregex_iterator at(line.begin(), line.end(), uid), none;
      size_t done = 0;
      for (; at != none; ++at) {
        copy.append(line, done, static_cast<size_t>(at->position(0)) - done);
        copy += (*at)[1].str() + std::to_string(std::stol((*at)[2].str()) + offset) + "\"";
        done = static_cast<size_t>(at->position(0) + at->length(0));
      }
      copy.append(line, done, std::string::npos);
      const host::AddOptions module = ModuleNumber(i, kind);
      const size_t name = copy.find(seedName);
      if (name == std::string::npos) return false;
      copy.replace(name, seedName.size(), " Name=\"" + kpl::Utf8FromUtf16(module.name) + "\"");
      const size_t address = copy.find(seedAddress);
      if (address == std::string::npos) return false;
      copy.replace(address, seedAddress.size(), " Address=\"" + kpl::Utf8FromUtf16(module.address) + "\"");
      text += copy;
    }
    text.append(seed, end + 1, std::string::npos);
    if (!(std::ofstream(path, std::ios::binary | std::ios::trunc) << text)) return false;
    return host_->Open(path, false) && host_->Save(path, false);
  }

 private:
  std::map<std::pair<int, Kind>, std::string> projects_;
};

ScaleBed& Bed() { return kpl::bench::SharedBed<ScaleBed>(); }

enum class Timed { Open, Save, OpenAndSave, Close, Online };
using Kind = ScaleBed::Kind;

void RunProject(benchmark::State& state, Timed timed, Kind kind = Kind::Drives) {
  const int modules = static_cast<int>(state.range(0));
  if (!Bed().Ready()) return state.SkipWithError("drivehost register failed");
  const std::string& file = Bed().ProjectOf(modules, kind);
  if (file.empty()) return state.SkipWithError("the project could not be built");
  const std::string copy = file + ".saved.xml";
  double peak = 0, growth = 0;
  std::vector<double> openCpu;
  for (auto _ : state) {
    state.PauseTiming();
    Bed().Host().CloseProject();
    ResetPeakResident();
    const double before = ResidentMiB();
    const bool openTimed = timed == Timed::Open || timed == Timed::OpenAndSave;
    if (!openTimed && !Bed().Host().Open(file, false)) return state.SkipWithError("open failed");
    const double cpuStart = ProcessCpuSeconds();
    state.ResumeTiming();
    if (openTimed && !Bed().Host().Open(file, false)) return state.SkipWithError("open failed");
    if (timed == Timed::Open) {
      state.PauseTiming();
      openCpu.push_back(ProcessCpuSeconds() - cpuStart);
      peak = std::max(peak, PeakResidentMiB());
      growth = std::max(growth, PeakResidentMiB() - before);
      state.ResumeTiming();
    }
    if ((timed == Timed::Save || timed == Timed::OpenAndSave) && !Bed().Host().Save(copy, false))
      return state.SkipWithError("save failed");
    if (timed == Timed::Close) Bed().Host().CloseProject();
    if (timed == Timed::Online && !Bed().Host().SetControllerMode(1)) return state.SkipWithError("online failed");
  }
  Bed().Host().CloseProject();  // after the timed loop
  state.counters["per_module"] =
      benchmark::Counter(modules, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  if (timed == Timed::Open) {
    state.counters["peak_rss_mib"] = peak;
    const LibXml2Reference reference = ParseWithLibXml2(file);
    if (reference.cpuSeconds <= 0 || reference.peakMiB <= 0) return state.SkipWithError("libxml2 cannot read the project");
    state.counters["open_to_libxml2"] = Median(openCpu) / reference.cpuSeconds;
    state.counters["libxml2_peak_rss_mib"] = reference.peakMiB;
    state.counters["peak_to_libxml2"] = peak / reference.peakMiB;
    state.counters["growth_to_libxml2_tree"] = reference.treeMiB > 0 ? growth / reference.treeMiB : 0;
  }
}

void BM_OpenProject(benchmark::State& state) { RunProject(state, Timed::Open); }
void BM_SaveProject(benchmark::State& state) { RunProject(state, Timed::Save); }
void BM_OpenAndSaveProject(benchmark::State& state) { RunProject(state, Timed::OpenAndSave); }
void BM_CloseProject(benchmark::State& state) { RunProject(state, Timed::Close); }
void BM_OpenGenericProject(benchmark::State& state) { RunProject(state, Timed::Open, Kind::Generic); }
void BM_OnlineNestedBridges(benchmark::State& state) { RunProject(state, Timed::Online, Kind::NestedBridges); }

// N = 100, 1,000, 3,000 and 10,000 (the opens and the close; saves 100 and 1,000), so that `per_module` at 10,000 shows
// against 1,000 whether the work grows linearly; chains of 17, 34 and 68 bridges; only N = 10 once when
// KPL_BENCH_BRIEF is set (the test run's brief pass, so that it cannot rot).
[[maybe_unused]] const bool kScaleBenchRegistered = [] {
  const bool brief = kpl::bench::Brief();
  enum Sizes { Large, Small, Chains };
  const std::pair<benchmark::internal::Benchmark*, Sizes> benches[] = {
      {benchmark::RegisterBenchmark("BM_OpenProject", BM_OpenProject), Large},
      {benchmark::RegisterBenchmark("BM_SaveProject", BM_SaveProject), Small},
      {benchmark::RegisterBenchmark("BM_OpenAndSaveProject", BM_OpenAndSaveProject), Small},
      {benchmark::RegisterBenchmark("BM_CloseProject", BM_CloseProject), Large},
      {benchmark::RegisterBenchmark("BM_OpenGenericProject", BM_OpenGenericProject), Large},
      {benchmark::RegisterBenchmark("BM_OnlineNestedBridges", BM_OnlineNestedBridges), Chains}};
  for (const auto& [bench, sizes] : benches) {
    bench->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(brief ? 1 : 3);
    if (brief) bench->Arg(10);
    else if (sizes == Large) bench->Arg(100)->Arg(1000)->Arg(3000)->Arg(10000);
    else if (sizes == Small) bench->Arg(100)->Arg(1000);
    else bench->Arg(17)->Arg(34)->Arg(68);
  }
  return true;
}();

}  // namespace
