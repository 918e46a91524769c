// Tarnwick.dll installed under a file root of the test's own (with the tests' German bundle, whose tool tips are
// long, as TarnwickDEU.dll, and the help file for either language), an in-memory registry, COM, the drive
// database stand-in installed and registered, and the host's call log and fault table on this thread. A page is opened in a properties session over a fake
// module and a recording drive model scripted as an offline drive that is valid.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "CallLog.h"
#include "DrivePageIds.h"
#include "drivedb/DriveDb.h"
#include "drivedb/DriveDbTesting.h"
#include "kpl/kpllog.h"
#include "kpl/kpltest.h"
#include "kpl/test/driver.h"
#include "panels/PanelHost.h"
#include "panels/testing/FakeModule.h"
#include "panels/testing/InstalledPlugIn.h"
#include "panels/testing/RecordingDriveModule.h"
#include "TraceFolder.h"

namespace tarnwick_test {

inline constexpr CLSID kPageClass = kpl::com::GuidLiteral("{60BA0A4A-B8AF-11D3-9495-0060B0F8E92E}");
inline constexpr char16_t kProfileKey[] =
    u"Software\\Corvane Software\\Brantel 5000\\Module Profiles\\QX Drives\\Tarnwick";
inline constexpr char16_t kServerPath[] = u"C:\\Program Files\\DriveDB\\DriveDB.dll";

// The drive model of a valid offline drive whose database objects the page does not create.
inline void ScriptOfflineDrive(host::panels::testing::RecordingDriveModule& model) {
  model.Answer("GetModuleAttributeFlag", S_OK, {0});
  model.Answer("GetModuleAttributeFlag(1, 103, 0, 0)", S_OK, {1});
  model.Answer("GetModuleAttributeFlag(1, 104, 0, 0)", S_OK, {1});
  model.Answer("GetModuleAttributeFlag(1, 109, 0, 0)", S_OK, {1});
  model.Answer("GetModuleAttributeFlag(0, 133, 0, 0)", S_OK, {1});
  model.Answer("GetModuleAttribute", S_OK, {0});
  model.Answer("GetModuleAttribute(1, 124, 0)", S_OK, {100});
  model.Answer("GetModuleAttribute(2, 124, 0)", S_OK, {100});
  model.Answer("GetModuleAttribute(1, 101, 0)", S_OK, {1001});
  model.Answer("GetModuleAttribute(1, 110, 0)", S_OK, {-1});
  for (const char* call : {"SetViewOpen", "SetAllowCompositeModuleCommit", "CompositeModuleCommit", "SetPortADCSupport"})
    model.Answer(call, S_OK);
  model.Answer("DoCommand", S_OK, {0});
  model.Answer("ADCSupportedTxq", S_OK, {0});
  model.Answer("GetAnyPortADCEnabled", S_OK, {0});
  model.Answer("GetPortADCSupport", S_OK, {1, 0, 1, 0});
}

class TarnwickTest : public ::testing::Test {
 protected:
  // `binDir` holds the build of the plug-in to install: the shipped one, or the tests' own. German is offered
  // only with its help file beside its resources: the English one stands in for it.
  explicit TarnwickTest(const std::string& binDir = KPL_BIN_DIR)
      : plugIn_{binDir,
                "Tarnwick",
                {{std::string(KPL_BIN_DIR) + "/TarnwickTestDEU.dll", "TarnwickDEU.dll"},
                 {std::string(KPL_BIN_DIR) + "/TarnwickENU.chm", "TarnwickDEU.chm"}}} {}

  void SetUp() override {
    kpl::test::useInMemoryRegistry();
    kpl::test::clearJournal();
    kpl::test::clearKplLog();
    host::Runtime().log.Clear();
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = GetCurrentThreadId();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_TRUE(plugIn_.Install());
    const auto folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "DriveDB";
    ASSERT_TRUE(drivedb::test::InstallServer(KPL_BIN_DIR, folder));
    ASSERT_EQ(kpl::test::callLibraryExport(kServerPath, "DllRegisterServer"), S_OK);
    server_.emplace();
    ASSERT_TRUE(*server_);
    (*server_)->Reset();
  }
  void TearDown() override {
    plugIn_.Unload();
    if (server_ && *server_) { EXPECT_EQ((*server_)->LiveObjects(), 0) << "server objects left unreleased"; }
    server_.reset();
    CoUninitialize();
    kpl::test::driver().clear();
    kpl::test::useInMemoryRegistry();
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = 0;
  }

  drivedb::test::Control& Server() { return **server_; }

  static void SetProfileValue(const char16_t* section, const char16_t* name, DWORD value) {
    const std::u16string path = std::u16string(kProfileKey) + u"\\" + section;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static std::optional<DWORD> ProfileValue(const char16_t* section, const char16_t* name) {
    const std::u16string path = std::u16string(kProfileKey) + u"\\" + section;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD value = 0, size = sizeof value, type = 0;
    const LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
    return value;
  }
  // Trace files go to C:\Trace\Components; tracing on at `level`.
  static void TraceTo(int level) {
    ASSERT_TRUE(test_trace::UseTraceFolder());
    if (level > 0) {
      SetProfileValue(u"Settings", u"DumpDebugData", 1);
      SetProfileValue(u"Settings", u"DebugLogLevel", static_cast<DWORD>(level));
    }
  }
  bool DumpFileExists() const {
    return std::filesystem::exists(root_.path() + "/C/Trace/Components/Dump_Tarnwick.txt");
  }
  // The trace file as UTF-8 (UTF-16 on disk), empty when there is none.
  std::string TraceText() const {
    std::ifstream in(root_.path() + "/C/Trace/Components/Dump_Tarnwick.txt", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return kpl::Utf8FromUtf16(text);
  }

  kpl::test::ScopedFileRoot root_;
  host::panels::testing::InstalledPlugIn plugIn_;
  std::optional<drivedb::test::ControlHandle> server_;
};

// One drive page opened in a properties session of its own over a fake module and a recording model.
class OpenedPage {
 public:
  explicit OpenedPage(HWND hostWindow, bool withModel = true, LCID locale = 1033)
      : module_(0, withModel ? &model_ : nullptr) {
    ScriptOfflineDrive(model_);
    session_ = host::panels::CPropertiesSession::Create("Drive1", static_cast<IModule*>(&module_), hostWindow, locale);
  }
  ~OpenedPage() {
    host_.reset();
    session_->Release();
    EXPECT_EQ(module_.References(), 0);
    EXPECT_EQ(model_.References(), 0);
  }
  OpenedPage(const OpenedPage&) = delete;
  OpenedPage& operator=(const OpenedPage&) = delete;

  // Opens the page in controller mode `mode`: the opening's result.
  HRESULT Open(LONG mode = 0) {
    session_->SetTessarMode(mode);
    host_ = std::make_unique<host::panels::CPanelHost>(session_);
    return host_->Open(kPageClass, u"");
  }
  // Opens and activates; the activation's result.
  HRESULT OpenActive(LONG mode = 0) {
    const HRESULT hr = Open(mode);
    return FAILED(hr) ? hr : host_->Activate();
  }
  void SetMode(LONG mode) { session_->SetTessarMode(mode); }
  HWND Window() const { return host_->Window(); }
  kpl::test::ControlView Control(int id) const { return kpl::test::ControlView(host_->Window(), id); }
  // The hint text 7501 when it shows, else "".
  std::u16string Hint() const {
    kpl::test::ControlView hint = Control(drivepage::kHintText);
    return hint.visible() ? hint.text() : u"";
  }
  kpl::test::ToolBarView ToolBar() const { return kpl::test::ToolBarView::of(host_->Window(), drivepage::kToolBarId); }
  // The enabled tool bar commands in their order, as "32051 32111".
  std::string EnabledButtons() const {
    std::string enabled;
    for (const kpl::ui::ToolBarButtonInfo& button : ToolBar().buttons())
      if (!button.separator && button.enabled) enabled += (enabled.empty() ? "" : " ") + std::to_string(button.command);
    return enabled;
  }
  // A tool bar command as the tool bar sends it.
  void Command(int command) { SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(command, 0), 0); }

  host::panels::testing::RecordingDriveModule model_;
  host::panels::testing::FakeModule module_;
  host::panels::CPropertiesSession* session_ = nullptr;
  std::unique_ptr<host::panels::CPanelHost> host_;
};

// A top-level window for the sessions of one test.
class HostWindow {
 public:
  HostWindow()
      : hwnd_(CreateWindowExW(0, u"STATIC", u"Module Properties", WS_POPUP | WS_VISIBLE, 0, 0, 900, 700, nullptr,
                              nullptr, nullptr, nullptr)) {}
  ~HostWindow() { DestroyWindow(hwnd_); }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  operator HWND() const { return hwnd_; }

 private:
  HWND hwnd_;
};

}  // namespace tarnwick_test
