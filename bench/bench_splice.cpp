// A whole SplicePaths call on the default network (the layer's start, the splice through the communication
// server stand-in, the stop) beside the bare round trips of the same CIP requests sent straight to the
// stand-in's DTL_ASA_MSG_CB, each waited for. The ratio of the two is the cost of the layer around the
// requests; with a delay per request standing in for a network round trip, the requests weigh more. The
// splice runs without attribute templates, or with the project's templates beside the host executable as an
// installed host has them (each layer start then loads the ones it finds).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cip/Output.h"
#include "commserver/CommServerControl.h"
#include "commserver/DtlLibrary.h"
#include "commserver/InstallEdition.h"
#include "kpl/fs/pathmap.h"
#include "kpl/sys/dl.h"
#include "kpl/test/files.h"
#include "kpl/test/registry.h"
#include "messaging/InitRecord.h"
#include "messaging/LayerStart.h"
#include "messaging/SplicePaths.h"
#include "transport/EditionState.h"

namespace {

constexpr char kControllerPath[] = "Plant1!TCP-1!!12 0c 31 39 32 2e 31 36 38 2e 31 2e 31 30 01 00";
constexpr char kDriveSegment[] = "12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30";
using Bytes = std::vector<uint8_t>;

void DropTrace(const char*) {}

struct LoggedExchange {
  uint8_t service = 0;
  Bytes route, path, data;
};

// The machine of the benchmark: a file root with the Classic edition installed, and the stand-in's library
// opened a second time (the same mapping the layer binds) for its control side and the bare requests.
class SpliceBed {
 public:
  SpliceBed() {
    kpl::test::useInMemoryRegistry();
    ok_ = commserver::InstallEdition(commserver::Edition::Classic, kpl::test::binPath("ostrand32.dll")).empty();
    SetDetectedEdition(kEditionClassic);
    SetCurrentEdition(kEditionClassic);
    SetEditionFlags(kSourceDefault);
    const kpl::fs::MappedPath mapped = kpl::fs::MapPath(u"C:\\Windows\\System32\\ostrand32.dll");
    library_ = ok_ && mapped ? dlopen(mapped.posix.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    ok_ = library_ != nullptr;
  }
  ~SpliceBed() {
    if (library_ != nullptr) dlclose(library_);
  }
  bool ok() const { return ok_; }
  // The project's templates in "C:\Host\comm\" and the host executable in "C:\Host\", or neither.
  bool UseInstalledTemplates(bool installed) {
    kpl::dl::SetHostExecutable(installed ? u"C:\\Host\\Host.exe" : u"");
    if (!installed || templatesCopied_) return true;
    std::error_code error;
    const std::filesystem::path folder = root_.path() + "/C/Host/comm";
    std::filesystem::create_directories(folder, error);
    // Dated back as an installation's files are: the layer keeps no template of a file written just now.
    const auto installedAt = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& entry : std::filesystem::directory_iterator(kpl::test::binPath("comm"), error)) {
      std::filesystem::copy_file(entry.path(), folder / entry.path().filename(), error);
      if (!error) std::filesystem::last_write_time(folder / entry.path().filename(), installedAt, error);
    }
    templatesCopied_ = !error;
    return templatesCopied_;
  }
  template <class Fn>
  Fn Get(const char* name) const {
    return reinterpret_cast<Fn>(dlsym(library_, name));
  }
  bool Splice() {
    as_SetOutputSink(0, &DropTrace);
    char result[1024];
    return SplicePathsToBuffer(kControllerPath, kDriveSegment, result, sizeof result) != FALSE;
  }
  // The requests of one splice, from the stand-in's log.
  std::vector<LoggedExchange> RequestsOfOneSplice() {
    Get<CsCtl_ClearRequestLog_Fn>("CsCtl_ClearRequestLog")();
    std::vector<LoggedExchange> requests;
    if (!Splice()) return requests;
    auto bytes = Get<CsCtl_GetRequestBytes_Fn>("CsCtl_GetRequestBytes");
    auto part = [&](uint32_t index, uint32_t which) {
      Bytes out(bytes(index, which, nullptr, 0));
      if (!out.empty()) bytes(index, which, out.data(), static_cast<uint32_t>(out.size()));
      return out;
    };
    const uint32_t count = Get<CsCtl_RequestCount_Fn>("CsCtl_RequestCount")();
    for (uint32_t i = 0; i < count; ++i) {
      CsLoggedRequest logged{};
      Get<CsCtl_GetRequest_Fn>("CsCtl_GetRequest")(i, &logged);
      requests.push_back({static_cast<uint8_t>(logged.service), part(i, kCsPartRoute), part(i, kCsPartPath),
                          part(i, kCsPartData)});
    }
    return requests;
  }
  // One request straight to DTL_ASA_MSG_CB from driver handle 1, waited for.
  bool SendBare(const LoggedExchange& request) {
    uint8_t dtsa[dtl::kDtsaClassicSize] = {};
    const uint32_t kind = dtl::kDtsaPath, driver = 1, length = static_cast<uint32_t>(request.route.size());
    std::memcpy(dtsa + dtl::kDtsaKindOffset, &kind, 4);
    std::memcpy(dtsa + dtl::kDtsaDriverOffset, &driver, 4);
    std::memcpy(dtsa + dtl::kDtsaPathLengthOffset, &length, 4);
    if (length != 0) std::memcpy(dtsa + dtl::kDtsaPathOffset, request.route.data(), length);
    Bytes sized{static_cast<uint8_t>(request.path.size() / 2)};
    sized.insert(sized.end(), request.path.begin(), request.path.end());
    Bytes area(522, 0);
    uint32_t replyLength = 506, lengthSlot = 506;
    Waiter waiter;
    const uint32_t submitted = Get<DTL_ASA_MSG_CB_Fn>("DTL_ASA_MSG_CB")(
        dtsa, request.service, sized.data(), request.data.empty() ? nullptr : request.data.data(),
        static_cast<uint32_t>(request.data.size()), area.data(), &replyLength, area.data(), &lengthSlot, 5000,
        &Waiter::Done, &waiter);
    if (submitted != 0) return false;
    std::unique_lock<std::mutex> lock(waiter.lock);
    waiter.changed.wait(lock, [&] { return waiter.done; });
    return true;
  }
  // The next `count` requests complete `ms` later (a stand-in for a network round trip).
  void DelayNextRequests(uint32_t count, uint32_t ms) {
    if (ms == 0) return;
    CsCounters counters{};
    Get<CsCtl_GetCounters_Fn>("CsCtl_GetCounters")(&counters);
    auto add = Get<CsCtl_AddFault_Fn>("CsCtl_AddFault");
    for (uint32_t i = 1; i <= count; ++i) {
      const CsFault fault{counters.requests + i, kCsFaultLateCompletion, ms, nullptr, 0};
      add(&fault);
    }
  }

 private:
  struct Waiter {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    static void Done(void* context, uint32_t) {
      auto* self = static_cast<Waiter*>(context);
      std::lock_guard<std::mutex> guard(self->lock);
      self->done = true;
      self->changed.notify_all();
    }
  };

  kpl::test::ScopedFileRoot root_;
  void* library_ = nullptr;
  bool ok_ = false;
  bool templatesCopied_ = false;
};

SpliceBed& Bed() {
  static SpliceBed bed;
  return bed;
}

// The project's templates installed, or not, while it lives; none afterwards.
class TemplatesInstalled {
 public:
  TemplatesInstalled(SpliceBed& bed, bool installed) : bed_(bed), ok_(bed.UseInstalledTemplates(installed)) {}
  ~TemplatesInstalled() { bed_.UseInstalledTemplates(false); }
  TemplatesInstalled(const TemplatesInstalled&) = delete;
  TemplatesInstalled& operator=(const TemplatesInstalled&) = delete;
  bool ok() const { return ok_; }

 private:
  SpliceBed& bed_;
  bool ok_;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The processor time of the whole process (user and system, every thread: the layer's, the stand-in's) in
// seconds. On a loaded machine a thread waiting to be scheduled stretches the wall time of a splice and of
// its bare round trips by chance; the processor time they take does not wait.
double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double Median(std::vector<double>& values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// Each iteration: one whole SplicePaths call, then the same requests sent bare. Arguments: the delay of every
// request in milliseconds, and 1 for the installed templates. Counters: the requests of a splice, the mean
// times of a splice and of its bare round trips, the ratio
// of the splice's time to the time of its bare round trips over all iterations, and the median of the
// iterations' own ratios (on a busy machine a thread that waits to be scheduled stretches single iterations,
// the splice's more than the bare ones: it has more threads that hand each request on); the same of the
// process's processor time (`_cpu`), which a busy machine does not stretch.
void BM_SpliceAgainstItsBareRoundTrips(benchmark::State& state) {
  SpliceBed& bed = Bed();
  if (!bed.ok()) {
    state.SkipWithError("the communication server stand-in could not be installed");
    return;
  }
  const TemplatesInstalled templates(bed, state.range(1) != 0);
  if (!templates.ok()) {
    state.SkipWithError("the templates could not be installed");
    return;
  }
  const auto requests = bed.RequestsOfOneSplice();
  if (requests.empty()) {
    state.SkipWithError("the splice failed");
    return;
  }
  const auto count = static_cast<uint32_t>(requests.size());
  const auto delay = static_cast<uint32_t>(state.range(0));
  double spliceSeconds = 0, bareSeconds = 0, spliceCpu = 0, bareCpu = 0;
  std::vector<double> ratios, cpuRatios;
  for (auto _ : state) {
    bed.DelayNextRequests(count, delay);
    auto start = std::chrono::steady_clock::now();
    double cpuStart = ProcessCpuSeconds();
    if (!bed.Splice()) {
      state.SkipWithError("the splice failed");
      return;
    }
    const double splice = SecondsSince(start);
    const double spliceCpuNow = ProcessCpuSeconds() - cpuStart;
    spliceSeconds += splice;
    spliceCpu += spliceCpuNow;
    // The bare requests need the library started, as the layer's start does it.
    bed.Get<DTL_INIT_KMO_EX_Fn>("DTL_INIT_KMO_EX")(1, 0, 0x20002);
    bed.DelayNextRequests(count, delay);
    start = std::chrono::steady_clock::now();
    cpuStart = ProcessCpuSeconds();
    bool sent = true;
    for (const LoggedExchange& request : requests) sent = sent && bed.SendBare(request);
    const double bare = SecondsSince(start);
    const double bareCpuNow = ProcessCpuSeconds() - cpuStart;
    bareSeconds += bare;
    bareCpu += bareCpuNow;
    if (bare > 0) ratios.push_back(splice / bare);
    if (bareCpuNow > 0) cpuRatios.push_back(spliceCpuNow / bareCpuNow);
    bed.Get<DTL_UNINIT_Fn>("DTL_UNINIT")(0);
    if (!sent) {
      state.SkipWithError("a bare request was refused");
      return;
    }
  }
  state.counters["requests"] = count;
  state.counters["splice_to_bare"] = bareSeconds > 0 ? spliceSeconds / bareSeconds : 0;
  state.counters["splice_us"] = benchmark::Counter(spliceSeconds * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["bare_us"] = benchmark::Counter(bareSeconds * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["splice_cpu_us"] = benchmark::Counter(spliceCpu * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["bare_cpu_us"] = benchmark::Counter(bareCpu * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["splice_to_bare_median"] = Median(ratios);
  state.counters["splice_to_bare_cpu_median"] = Median(cpuRatios);
}

// The layer's start and stop alone, as a splice runs them around its requests. Argument: 1 for the installed
// templates.
void BM_LayerStartAndStop(benchmark::State& state) {
  SpliceBed& bed = Bed();
  if (!bed.ok()) {
    state.SkipWithError("the communication server stand-in could not be installed");
    return;
  }
  const TemplatesInstalled templates(bed, state.range(0) != 0);
  if (!templates.ok()) {
    state.SkipWithError("the templates could not be installed");
    return;
  }
  for (auto _ : state) {
    // As the splice does it: the layer's stop drops the sink, and a start without one echoes to the console.
    as_SetOutputSink(0, &DropTrace);
    InitializeTzOnline("DrivesKPL", nullptr, nullptr);
    if (GetTzOnlineStartCount() != 1) {
      state.SkipWithError("the layer did not start");
      return;
    }
    UninitializeTzOnline();
  }
}

}  // namespace

BENCHMARK(BM_SpliceAgainstItsBareRoundTrips)
    ->ArgNames({"delay_ms", "templates"})
    ->Args({0, 0})
    ->Args({2, 0})
    ->Args({0, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayerStartAndStop)->ArgName("templates")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
