// Saving and reopening a project of N drive modules of the default network's type (product type 123, the
// standard drive, project version 21) through the host stand-in's module objects and project file, with the
// drive database stand-in installed under a temporary root. The cost per module reads off as N grows.
//
// Each host module gets a drive model bound by the benchmark itself (the modules are made without an
// extension), the way the host's open binds one per drive module.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CallLog.h"
#include "Catalogue.h"
#include "Project.h"
#include "ProjectFile.h"
#include "bench_main.h"
#include "drivedb/DriveDbTesting.h"
#include "kpl/kpltest.h"
#include "model/DriveInterface.h"

namespace {

constexpr char16_t kServerPath[] = u"C:\\Program Files\\DriveDB\\DriveDB.dll";
constexpr LONG kDefaultNetworkDriveType = 123;

// The stand-ins installed once for the whole program: the database server registered under a temporary root.
class StandIns {
 public:
  StandIns() {
    kpl::test::useInMemoryRegistry();
    const auto folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "DriveDB";
    ready_ = drivedb::test::InstallServer(KPL_BIN_DIR, folder) && CoInitialize(nullptr) == S_OK &&
             kpl::test::callLibraryExport(kServerPath, "DllRegisterServer") == S_OK;
    if (ready_) control_ = std::make_unique<drivedb::test::ControlHandle>();
    ready_ = ready_ && control_ && *control_;
    host::Runtime().uiThread = GetCurrentThreadId();
  }
  ~StandIns() {
    control_.reset();
    CoFreeUnusedLibraries();
    CoUninitialize();
  }
  StandIns(const StandIns&) = delete;
  StandIns& operator=(const StandIns&) = delete;
  bool Ready() const { return ready_; }
  // The call logs of both stand-ins emptied (they grow with every call).
  void ClearLogs() {
    host::Runtime().log.Clear();
    (**control_).ClearCalls();
  }

 private:
  kpl::test::ScopedFileRoot root_;
  std::unique_ptr<drivedb::test::ControlHandle> control_;
  bool ready_ = false;
};

StandIns& Shared() {
  static StandIns standIns;
  return standIns;
}

// A project with its drive modules and one bound model per module.
struct OpenProject {
  std::unique_ptr<host::Project> project = std::make_unique<host::Project>();
  std::vector<CComPtr<host::Module>> drives;
  std::vector<std::unique_ptr<CDriveInterface>> models;

  ~OpenProject() {
    models.clear();
    drives.clear();
    project->Close();
  }
  bool Bind(host::Module* drive) {
    CComPtr<IModule> module;
    if (drive->QueryInterface(IID_IModule, reinterpret_cast<void**>(&module)) != S_OK) return false;
    drives.emplace_back(drive);
    models.push_back(std::make_unique<CDriveInterface>());
    return models.back()->SetIModule(module) == 1;
  }
};

// N new drive modules in a version-21 project, each made by its model's new-module road and applied.
std::unique_ptr<OpenProject> NewProject(int64_t nModules, std::string* error) {
  auto open = std::make_unique<OpenProject>();
  const host::ModuleType* type = host::Catalogue::Builtin().Find(kDefaultNetworkDriveType);
  if (type == nullptr) {
    *error = "the catalogue has no default network drive type";
    return nullptr;
  }
  for (int64_t i = 0; i < nModules; ++i) {
    CComPtr<host::Module> drive = host::Module::Create(*open->project, host::ModuleKind::Drive, type, nullptr);
    drive->SetUId(open->project->TakeUId());
    drive->working.name = kpl::Utf16FromUtf8("Drive" + std::to_string(i + 1));
    drive->ApplyConnectionLayout();
    drive->RebuildConnectionObjects();
    drive->newInProject = true;
    open->project->modules.push_back(drive);
    if (!open->Bind(drive) || open->models.back()->CreateNewModule() != 1) {
      *error = "CreateNewModule failed";
      return nullptr;
    }
    drive->Commit();
    drive->newInProject = false;
  }
  return open;
}

// (a) The first save of every module's model, then the host's project save.
void BM_FirstSaveOfAProject(benchmark::State& state) {
  if (!Shared().Ready()) return state.SkipWithError("the drive database stand-in could not be installed");
  std::string error;
  std::unique_ptr<OpenProject> open = NewProject(state.range(0), &error);
  if (open == nullptr) return state.SkipWithError(error.c_str());
  size_t fileBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (host::Module* drive : open->drives) drive->working.publicProperties.clear();
    for (host::Module* drive : open->drives) drive->working.script = {};
    Shared().ClearLogs();
    state.ResumeTiming();
    for (size_t i = 0; i < open->models.size(); ++i) {
      if (open->models[i]->SaveAllDataToExtendedProperties(0) != 1)
        return state.SkipWithError("SaveAllDataToExtendedProperties failed");
      open->drives[i]->Commit();
    }
    const std::string file = host::WriteProjectXml(*open->project);
    fileBytes = file.size();
    benchmark::DoNotOptimize(file);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
  state.counters["file_bytes"] = static_cast<double>(fileBytes);
}

// (b) The host's open of that project file and the opening of every module's model up to the state the save
// left.
void BM_ReopenAProject(benchmark::State& state) {
  if (!Shared().Ready()) return state.SkipWithError("the drive database stand-in could not be installed");
  std::string file;
  {
    std::string error;
    std::unique_ptr<OpenProject> open = NewProject(state.range(0), &error);
    if (open == nullptr) return state.SkipWithError(error.c_str());
    for (size_t i = 0; i < open->models.size(); ++i) {
      if (open->models[i]->SaveAllDataToExtendedProperties(0) != 1)
        return state.SkipWithError("SaveAllDataToExtendedProperties failed");
      open->drives[i]->Commit();
    }
    file = host::WriteProjectXml(*open->project);
  }
  for (auto _ : state) {
    state.PauseTiming();
    Shared().ClearLogs();
    auto reopened = std::make_unique<OpenProject>();
    state.ResumeTiming();
    std::string error;
    if (!host::ReadProjectXml(*reopened->project, file, &error)) return state.SkipWithError(error.c_str());
    // The drive modules are the top-level ones; their children are the peripherals' port modules.
    const std::vector<CComPtr<host::Module>> drives = reopened->project->modules;
    for (host::Module* drive : drives) {
      if (!reopened->Bind(drive)) return state.SkipWithError("SetIModule failed");
      CDriveInterface& model = *reopened->models.back();
      int stored = 0;
      model.GetStoredTxqVersion(&stored);
      if ((stored >= 20 ? model.OpenModuleModelV20() : model.OpenModuleModel()) != 1)
        return state.SkipWithError("opening a stored module failed");
    }
    state.PauseTiming();
    reopened.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

// N = 1, 10, 100 and 1,000; only N = 1 when KPL_BENCH_BRIEF is set (the test run's brief pass, so that it cannot rot).
[[maybe_unused]] const bool kRegistered = [] {
  const bool brief = kpl::bench::Brief();
  for (benchmark::internal::Benchmark* bench :
       {benchmark::RegisterBenchmark("BM_FirstSaveOfAProject", BM_FirstSaveOfAProject),
        benchmark::RegisterBenchmark("BM_ReopenAProject", BM_ReopenAProject)}) {
    bench->Arg(1)->Unit(benchmark::kMillisecond);
    if (!brief) bench->Arg(10)->Arg(100)->Arg(1000)->Complexity(benchmark::oN);
  }
  return true;
}();

}  // namespace
