// The bed of the comparison engines' tests: under a temporary root and a registry of the test's own, the drive
// database stand-in (its simulated devices scriptable through its test control), the host's library and the
// services plug-in installed and registered; a project with one drive module added through the host stand-in's
// sequences, the services plug-in attached to it (the default network's drive, or the product type, name and
// address a test names before SetUp); a window on the test's thread standing for the drive page (parent and
// owner of what the engines show); the page's IDriveModule, a recording model wrapping the module's own, and a
// drive schema manager, registered in the Global Interface Table as the page registers them; and a pump that
// serves the calls an engine thread makes through their proxies until the thread is done.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "CallLog.h"
#include "Objects.h"
#include "PVComponents/TraceLog.h"
#include "Sequences.h"
#include "devicesim/Network.h"
#include "drivedb/DriveDb.h"
#include "drivedb/DriveDbTesting.h"
#include "kpl/com.h"
#include "kpl/kpltest.h"
#include "kpl/test/com.h"
#include "kpl/test/driver.h"
#include "panels/testing/RecordingDriveModule.h"
#include "services/DriveModuleProxy.h"

namespace compare_test {

inline constexpr char16_t kServerPath[] = u"C:\\Program Files\\DriveDB\\DriveDB.dll";
// The default network's drive (Drive1) by its primary path.
inline constexpr char kDrivePath[] = "!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30";

// Copies built libraries from the build's output folder into a folder under the test's file root.
inline void InstallLibraries(const std::string& root, const char* folder, std::initializer_list<const char*> files) {
  const auto target = std::filesystem::path(root) / "C" / "Program Files" / folder;
  std::filesystem::create_directories(target);
  for (const char* file : files)
    std::filesystem::copy_file(std::filesystem::path(KPL_BIN_DIR) / file, target / file,
                               std::filesystem::copy_options::overwrite_existing);
}

class CompareTestBed : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    kpl::test::useInMemoryRegistry();
    const auto folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "DriveDB";
    ASSERT_TRUE(drivedb::test::InstallServer(KPL_BIN_DIR, folder));
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(kpl::test::callLibraryExport(kServerPath, "DllRegisterServer"), S_OK);
    control_ = std::make_unique<drivedb::test::ControlHandle>();
    ASSERT_TRUE(*control_);
    control_->ResetUnlessFresh();
    ASSERT_EQ(control().DataError(), "");

    if (withProject_) { ASSERT_NO_FATAL_FAILURE(AddProjectWithDrive()); }

    page_ = CreateWindowExW(0, u"STATIC", u"Drive page", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(page_, nullptr);
    ASSERT_EQ(git_.CoCreateInstance(CLSID_StdGlobalInterfaceTable), S_OK);
    RegisterDriveModuleProxy();
    ASSERT_EQ(git_->RegisterInterfaceInGlobal(static_cast<IDriveModule*>(&model_), IID_IDriveModule,
                                              &driveModuleCookie_),
              S_OK);
    ASSERT_EQ(schemaManager_.CoCreateInstance(CLSID_QXDriveSchemaManager), S_OK);
    ASSERT_EQ(git_->RegisterInterfaceInGlobal(schemaManager_, IID_IQXDriveSchemaManager, &schemaManagerCookie_),
              S_OK);
  }
  void TearDown() override {
    g_bDumpDebugData = 0;
    CloseTraceLogFiles();
    if (git_ != nullptr) {
      git_->RevokeInterfaceFromGlobal(schemaManagerCookie_);
      git_->RevokeInterfaceFromGlobal(driveModuleCookie_);
      UnregisterDriveModuleProxy();
      git_.Release();
    }
    schemaManager_.Release();
    if (page_ != nullptr) DestroyWindow(page_);
    model_.Forward(nullptr);
    realModel_.Release();
    module_ = nullptr;
    project_.reset();
    host::Runtime().uiThread = 0;
    host::Runtime().faults.Clear();
    if (control_ && *control_) { EXPECT_EQ(control().LiveObjects(), 0) << "server objects left unreleased"; }
    control_.reset();
    CoFreeUnusedLibraries();
    CoUninitialize();
    kpl::test::useInMemoryRegistry();
  }

  // The host's library and the services plug-in installed and registered, and the project with the drive.
  void AddProjectWithDrive() {
    InstallLibraries(root_.path(), "Host", {"host.dll"});
    ASSERT_EQ(kpl::test::callLibraryExport(u"C:\\Program Files\\Host\\host.dll", "DllRegisterServer"), S_OK);
    InstallLibraries(root_.path(), "Drives", {"Olbrecht.dll", "OlbrechtENU.dll"});
    ASSERT_EQ(kpl::test::callLibraryExport(u"C:\\Program Files\\Drives\\Olbrecht.dll", "DllRegisterServer"), S_OK);
    host::Runtime().log.Clear();
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = GetCurrentThreadId();
    project_ = std::make_unique<host::Project>();
    std::string error;
    ASSERT_EQ(host::AddModule(*project_, drive_, &module_, &error), S_OK) << error;
    ASSERT_NE(module_, nullptr);
    ASSERT_EQ(module_->QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&realModel_)), S_OK);
    model_.Forward(realModel_);
  }

  drivedb::test::Control& control() { return **control_; }
  devicesim::Network& network() { return control().SimulatedNetwork(); }

  // Runs `work` on a thread of its own with its own apartment, as an engine runs; this thread pumps its
  // messages (serving the proxies' calls) until the work is done and its last release has been served.
  void OnEngineThread(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread engine([&] {
      CoInitialize(nullptr);
      work();
      CoUninitialize();
      done = true;
    });
    EXPECT_TRUE(kpl::test::driver().pumpUntil([&] { return done.load(); }));
    engine.join();
  }
  // The drive of kDrivePath read into the online tree: its host instance and its adapter's at port 5.
  void ReadDriveOnline(LONG& host, LONG& adapter) {
    CComBSTR source(kpl::Utf16FromUtf8(kDrivePath).c_str());
    BSTR aux = SysAllocString(u"");
    LONG existed = 0;
    ASSERT_EQ(schemaManager_->CreateSchemaInstance(3, source, &aux, 1, &host, &existed, 0), S_OK);
    SysFreeString(aux);
    ASSERT_EQ(schemaManager_->GetPortSchemaInstance(host, 5, &adapter), S_OK);
    ASSERT_GT(adapter, 0);
  }
  // For runs whose model answers are all scripted: the test's texts attached, and the recording model as a
  // standard drive offline (every flag and attribute 0, every command done, no ADC support, no network address
  // of its own to compare).
  void ScriptStandardDriveOffline() {
    ASSERT_TRUE(kpl::test::attachBundle(GetModuleHandleW(nullptr), kpl::test::binPath("drivepage_testsENU.dll")));
    model_.Answer("DoCommand", S_OK, {0});
    model_.Answer("GetAddressType", S_OK, {0});
    model_.Answer("GetModuleAttributeFlag", S_OK, {0});
    model_.Answer("GetModuleAttribute", S_OK, {0});
    model_.Answer("GetModuleTextAttribute", S_OK, {}, u"Line3 (Drive1)");
    model_.Answer("ADCSupportedTxq", S_OK, {0});
    model_.Answer("SetAllowCompositeModuleCommit", S_OK);
    model_.Answer("CompositeModuleCommit", S_OK);
  }
  // The page's interfaces as an engine thread takes them from the table.
  CComPtr<IDriveModule> EngineDriveModule() {
    CComPtr<IDriveModule> module;
    EXPECT_EQ(git_->GetInterfaceFromGlobal(driveModuleCookie_, IID_IDriveModule, reinterpret_cast<void**>(&module)),
              S_OK);
    return module;
  }
  CComPtr<IQXDriveSchemaManager> EngineSchemaManager() {
    CComPtr<IQXDriveSchemaManager> server;
    EXPECT_EQ(git_->GetInterfaceFromGlobal(schemaManagerCookie_, IID_IQXDriveSchemaManager,
                                           reinterpret_cast<void**>(&server)),
              S_OK);
    return server;
  }

  kpl::test::ScopedFileRoot root_;
  std::unique_ptr<drivedb::test::ControlHandle> control_;
  // Tests whose model answers are all scripted may go without the project (set in their constructor).
  bool withProject_ = true;
  // The drive module the project gets; a test may change it before SetUp runs (in its constructor).
  host::AddOptions drive_{.productType = 123, .name = u"Drive1", .address = u"192.168.1.20", .configId = 1,
                          .define = false};
  std::unique_ptr<host::Project> project_;
  host::Module* module_ = nullptr;
  CComPtr<IDriveModule> realModel_;  // the services plug-in's object attached to the module
  HWND page_ = nullptr;
  host::panels::testing::RecordingDriveModule model_;
  CComPtr<IGlobalInterfaceTable> git_;
  CComPtr<IQXDriveSchemaManager> schemaManager_;
  DWORD driveModuleCookie_ = 0;
  DWORD schemaManagerCookie_ = 0;
};

}  // namespace compare_test
