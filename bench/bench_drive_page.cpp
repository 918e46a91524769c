// The drive page hosted over the drive database stand-in: rebuilding the device tree of a drive with fourteen
// peripherals (each refresh of the page rebuilds it), and a burst of drive status updates online whose texts do
// not change.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "drivedb/DriveDb.h"
#include "drivedb/DriveDbTesting.h"
#include "kpl/kpltest.h"
#include "panels/PanelHost.h"
#include "panels/testing/FakeModule.h"
#include "panels/testing/InstalledPlugIn.h"
#include "panels/testing/RecordingDriveModule.h"

namespace {

// Times two things an open page does: a refresh and the handling of one status message. Both
// benchmarks build a HostedDrivePage outside the timed loop. Its constructor installs and
// registers the COM server and the plug-in, scripts the model's answers, then opens and activates
// the page; its destructor takes this down again, from the page back to COM. The instance numbers
// the schema manager hands out go into the scripted answers, which ties the page's model to the
// database. Ready must be checked before Host is used.
constexpr char16_t kServerPath[] = u"C:\\Program Files\\DriveDB\\DriveDB.dll";
constexpr CLSID kPageClass = kpl::com::GuidLiteral("{60BA0A4A-B8AF-11D3-9495-0060B0F8E92E}");
constexpr UINT kDriveStatusUpdate = 0x500;

// Tarnwick and the stand-in installed, a drive with adapters at ports 1 to 14, and its page open (online or
// offline) in a properties session over a fake module and a scripted drive model.
class HostedDrivePage {
 public:
  explicit HostedDrivePage(bool online) {
    kpl::test::useInMemoryRegistry();
    const auto folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "DriveDB";
    // The chain stops at the first failure and its order matters: the library must be in place
    // before its DllRegisterServer is called, and COM must be up and the class registered before
    // BuildDrive creates the schema manager.
    ready_ = drivedb::test::InstallServer(KPL_BIN_DIR, folder) && CoInitialize(nullptr) == S_OK &&
             kpl::test::callLibraryExport(kServerPath, "DllRegisterServer") == S_OK && plugIn_.Install() &&
             plugIn_.Load() != nullptr && BuildDrive();
    if (!ready_) return;
    window_ = CreateWindowExW(0, u"STATIC", u"Module Properties", WS_POPUP | WS_VISIBLE, 0, 0, 900, 700, nullptr,
                              nullptr, nullptr, nullptr);
    session_ = host::panels::CPropertiesSession::Create("Drive1", static_cast<IModule*>(&module_), window_, 1033);
    session_->SetTessarMode(online ? 1 : 0);
    host_ = std::make_unique<host::panels::CPanelHost>(session_);
    ready_ = host_->Open(kPageClass, u"") == S_OK && host_->Activate() == S_OK;
  }
  // The page host goes before the session it was made on, the session before its window, and the
  // libraries before CoUninitialize. Members are destroyed only after this body, so model_ and
  // module_ still exist while the session lets go. The null checks cover a constructor that
  // returned early.
  ~HostedDrivePage() {
    host_.reset();
    if (session_ != nullptr) session_->Release();
    if (window_ != nullptr) DestroyWindow(window_);
    plugIn_.Unload();
    CoFreeUnusedLibraries();
    CoUninitialize();
  }
  bool Ready() const { return ready_; }
  // Dereferences host_, which is still null when setup stopped before the page host was made.
  host::panels::CPanelHost& Host() { return *host_; }

 private:
  bool BuildDrive() {
    CComPtr<IQXDriveSchemaManager> schema;
    if (FAILED(schema.CoCreateInstance(CLSID_QXDriveSchemaManager, nullptr, CLSCTX_ALL))) return false;
    LONG drive = 0, value = 0;
    if (schema->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &drive) != S_OK) return false;
    // The bare name is scripted with 0 first; the full argument lists after it single out the
    // calls that answer 1.
    model_.Answer("GetModuleAttributeFlag", S_OK, {0});
    for (const char* flag : {"GetModuleAttributeFlag(1, 103, 0, 0)", "GetModuleAttributeFlag(1, 104, 0, 0)",
                             "GetModuleAttributeFlag(1, 109, 0, 0)", "GetModuleAttributeFlag(0, 133, 0, 0)",
                             "GetModuleAttributeFlag(1, 123, 0, 0)"})
      model_.Answer(flag, S_OK, {1});
    model_.Answer("GetModuleAttribute", S_OK, {0});
    model_.Answer("GetModuleAttribute(1, 124, 0)", S_OK, {100});
    model_.Answer("GetModuleAttribute(2, 124, 0)", S_OK, {100});
    model_.Answer("GetModuleAttribute(1, 110, 0)", S_OK, {-1});
    model_.Answer("GetModuleAttribute(2, 110, 0)", S_OK, {-1});
    model_.Answer("GetModuleTextAttribute", S_OK, {}, u"Running");
    for (const char* call : {"SetViewOpen", "SetAllowCompositeModuleCommit", "CompositeModuleCommit"})
      model_.Answer(call, S_OK);
    model_.Answer("DoCommand", S_OK, {0});
    model_.Answer("ADCSupportedTxq", S_OK, {0});
    // Both trees name the same drive instance, so neither differs from the other at port 0.
    for (int tree : {1, 2}) {
      const std::string t = std::to_string(tree);
      model_.Answer("GetModuleAttribute(" + t + ", 101, 0)", S_OK, {static_cast<int>(drive)});
      model_.Answer("GetModuleAttribute(" + t + ", 102, 0)", S_OK, {static_cast<int>(drive)});
    }
    for (LONG port = 1; port <= 14; ++port) {
      LONG adapter = 0;
      if (schema->ExternalCreateSchemaInstance(1, 0, 0, 32, 0, 2, 2, &adapter) != S_OK ||
          schema->AddAdapterPort(drive, port, adapter, &value) != S_OK)
        return false;
      // The last argument is the port: for tree 2 and port 14 the key is "GetModuleAttribute(2,
      // 102, 14)", answered with that port's own adapter instance.
      for (int tree : {1, 2})
        model_.Answer("GetModuleAttribute(" + std::to_string(tree) + ", 102, " + std::to_string(port) + ")", S_OK,
                      {static_cast<int>(adapter)});
    }
    return true;
  }

  kpl::test::ScopedFileRoot root_;
  bool ready_ = false;
  host::panels::testing::InstalledPlugIn plugIn_{KPL_BIN_DIR, "Tarnwick"};
  host::panels::testing::RecordingDriveModule model_;
  // Holds a pointer to model_, so it is declared after it and destroyed before it.
  host::panels::testing::FakeModule module_{0, &model_};
  HWND window_ = nullptr;
  host::panels::CPropertiesSession* session_ = nullptr;
  std::unique_ptr<host::panels::CPanelHost> host_;
};

void BM_RebuildTreeOfFourteenPeripherals(benchmark::State& state) {
  HostedDrivePage page(false);
  if (!page.Ready()) {
    state.SkipWithError("the drive page could not be opened");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(page.Host().Refresh());
}
BENCHMARK(BM_RebuildTreeOfFourteenPeripherals)->Unit(benchmark::kMillisecond);

void BM_UnchangedStatusUpdates(benchmark::State& state) {
  HostedDrivePage page(true);
  if (!page.Ready()) {
    state.SkipWithError("the drive page could not be opened");
    return;
  }
  // SendMessageW returns only once the window procedure has handled the message, so the whole
  // update is timed. The model's text answer stays "Running" throughout.
  for (auto _ : state) benchmark::DoNotOptimize(SendMessageW(page.Host().Window(), kDriveStatusUpdate, 0, 0));
}
BENCHMARK(BM_UnchangedStatusUpdates)->Unit(benchmark::kMicrosecond);

}  // namespace
