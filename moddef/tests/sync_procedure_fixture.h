// The sync to drive button over the real drive model: the drive database stand-in with its simulated devices
// (the default network, or the test's own), the host's library and the services plug-in installed and
// registered, a project with one drive module whose model (a recording model wrapping the module's own, so
// that a test can script single answers) has its cache trees made as the definition dialog makes them, and the
// button bound to it and to the dialog's drive database objects. The button is pressed with the full or
// partial question answered by the test; the server's call log is what the tests check.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Objects.h"
#include "Sequences.h"
#include "devicesim/Network.h"
#include "drivedb/DriveDb.h"
#include "drivedb/DriveDbTesting.h"
#include "kpl/res/dlgtemplate.h"
#include "kpl/test/driver.h"
#include "panels/testing/RecordingDriveModule.h"
#include "quenmoor_test_support.h"
#include "sync/SyncToDriveButton.h"

namespace quenmoor_test {

// The button with its procedures in reach.
class ProcedureSyncButton : public CSyncToDriveButton {
 public:
  using CSyncToDriveButton::EEDatalinkLoad;
  using CSyncToDriveButton::EEDatalinkSave;
  using CSyncToDriveButton::FennickSync;
  using CSyncToDriveButton::FullSync;
  using CSyncToDriveButton::GetDatalinkDifferences;
  using CSyncToDriveButton::GetStaticAssemblyDifferences;
  using CSyncToDriveButton::PartialSync;
  using CSyncToDriveButton::RestoreDatalinks;
  using CSyncToDriveButton::SaveDatalinks;
  using CSyncToDriveButton::StdDatalinkLoad;
  using CSyncToDriveButton::StdDatalinkSave;
  // The state a press leaves, for the steps a test calls on their own.
  void Hosts(int online, int cache, int english) {
    m_nOnlineHost = online;
    m_nCacheHost = cache;
    m_nEnglishCacheHost = english;
  }
  void Path(const CString& path) { m_csSollenthPath = path; }
  void KeepDatalinks(BOOL keep) { m_bKeepProjectDatalinks = keep; }
};

// The question's answers: full or partial, the datalinks kept or taken from the drive.
enum class SyncChoice { Full, Partial, FullKeep, PartialKeep };

class SyncProcedureTest : public QuenmoorTest {
 protected:
  static constexpr char16_t kServerPath[] = u"C:\\Program Files\\DriveDB\\DriveDB.dll";
  // The default network's drive by its primary path.
  static constexpr char16_t kDrive1Path[] = u"!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30";

  void SetUp() override {
    App();
    ASSERT_NO_FATAL_FAILURE(QuenmoorTest::SetUp());
    profile_.emplace();
    const auto folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "DriveDB";
    ASSERT_TRUE(drivedb::test::InstallServer(KPL_BIN_DIR, folder));
    ASSERT_EQ(kpl::test::callLibraryExport(kServerPath, "DllRegisterServer"), S_OK);
    control_.emplace();
    ASSERT_TRUE(*control_);
    control_->ResetUnlessFresh();
    ASSERT_EQ(Server().DataError(), "");
    std::string error;
    if (!network_.empty()) { ASSERT_TRUE(Server().LoadNetworkText(network_, &error)) << error; }

    Install("Host", {"host.dll", "HostPrompts.txt", "HostStrings.txt"});
    ASSERT_EQ(kpl::test::callLibraryExport(u"C:\\Program Files\\Host\\host.dll", "DllRegisterServer"), S_OK);
    Install("Drives", {"Olbrecht.dll", "OlbrechtENU.dll"});
    ASSERT_EQ(kpl::test::callLibraryExport(u"C:\\Program Files\\Drives\\Olbrecht.dll", "DllRegisterServer"), S_OK);
    project_ = std::make_unique<host::Project>();
    ASSERT_EQ(host::AddModule(*project_, drive_, &module_, &error), S_OK) << error;
    ASSERT_EQ(module_->QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&realModel_)), S_OK);
    model_.Forward(realModel_);

    ASSERT_EQ(schema_.CoCreateInstance(CLSID_QXDriveSchemaManager), S_OK);
    ASSERT_EQ(dbManager_.CoCreateInstance(CLSID_QXDriveDBManager), S_OK);
    ASSERT_EQ(peer_.CoCreateInstance(CLSID_QXDrivePeerCommunication01), S_OK);
    ASSERT_EQ(parameter_.CoCreateInstance(CLSID_QXDriveParameter), S_OK);
    ASSERT_EQ(virtualParameter_.CoCreateInstance(CLSID_QXDriveVirtualParameter), S_OK);
    // The dialog's cache tree and its English copy, as the definition dialog makes them when it opens.
    int ignored = 0;
    ASSERT_EQ(realModel_->DoCommand(1, 104, 0, 0, &ignored), S_OK);
    ASSERT_EQ(realModel_->DoCommand(3, 139, 0, 0, &ignored), S_OK);

    // The definition dialog the button sits on.
    kpl::res::DialogTemplate dialog;
    dialog.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    dialog.cx = 200;
    dialog.cy = 100;
    dialog.title = u"Definition";
    dialogBytes_ = kpl::res::BuildDialogTemplate(dialog);
    ASSERT_TRUE(parentDialog_.CreateIndirect(reinterpret_cast<LPCDLGTEMPLATE>(dialogBytes_.data())));
    parent_ = parentDialog_.m_hWnd;
    ASSERT_TRUE(button_.Create(u"Sync", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &parentDialog_, 277));
    Bind();
    Server().ClearCalls();
    model_.ClearCalls();
  }
  void TearDown() override {
    kpl::test::driver().clear();
    if (button_.m_hWnd != nullptr) button_.DestroyWindow();
    if (parentDialog_.m_hWnd != nullptr) parentDialog_.DestroyWindow();
    schema_.Release();
    dbManager_.Release();
    peer_.Release();
    parameter_.Release();
    virtualParameter_.Release();
    model_.Forward(nullptr);
    realModel_.Release();
    module_ = nullptr;
    project_.reset();
    if (control_ && *control_) { EXPECT_EQ(Server().LiveObjects(), 0) << "server objects left unreleased"; }
    control_.reset();
    profile_.reset();
    CoFreeUnusedLibraries();
    QuenmoorTest::TearDown();
  }

  // The button bound to the model and the dialog's objects (the peer communication object a test gives, else
  // the stand-in's).
  void Bind(IQXDrivePeerCommunication01* peer = nullptr) {
    button_.Initialize(&model_, schema_, dbManager_, peer != nullptr ? peer : peer_.p, parameter_, virtualParameter_,
                       &longOperation_);
  }
  // Presses the button: the question answered with `choice`, the path browser choosing `path` (the network's
  // first drive when empty), every message box answered with OK and its text kept.
  void Press(SyncChoice choice, const std::u16string& path = {}) {
    if (!path.empty()) Server().QueueUiAnswer(drivedb::test::kUiPathBrowser, {S_OK, S_OK, path});
    boxes_.clear();
    questions_ = 0;
    kpl::test::driver().install([this, choice](kpl::test::Session& s) {
      if (s.info().kind == kpl::test::ModalKind::MessageBox) {
        boxes_.push_back(s.info().text);
        s.answer(IDOK);
        return;
      }
      if (s.info().templateId != 210) return s.cancel();
      ++questions_;
      const bool keep = choice == SyncChoice::FullKeep || choice == SyncChoice::PartialKeep;
      const bool full = choice == SyncChoice::Full || choice == SyncChoice::FullKeep;
      if (keep) s.control(297).click();
      // A user cannot press a disabled button: the question is then cancelled.
      if (!s.control(full ? 293 : 296).enabled()) return s.cancel();
      s.press(full ? 293 : 296);
    });
    button_.SyncAndReport();
  }
  std::string Trace() const { return "\n" + kpl::Utf8FromUtf16(trace_->Text()); }
  std::u16string Message() const { return std::u16string(button_.FailureMessage().GetString()); }

  drivedb::test::Control& Server() { return **control_; }
  devicesim::Network& Network() { return Server().SimulatedNetwork(); }
  // The calls of one operation whose first input is `si` (any when 0).
  std::vector<drivedb::test::CallRecord> CallsOn(std::string_view operation, LONG si = 0) {
    std::vector<drivedb::test::CallRecord> found;
    for (const auto& call : Server().Calls(operation))
      if (si == 0 || (!call.inputs.empty() && call.inputs[0] == std::to_string(si))) found.push_back(call);
    return found;
  }
  // The operations of the server's calls, in order, of those named.
  std::vector<std::string> Sequence(std::initializer_list<std::string_view> operations) {
    std::vector<std::string> found;
    for (const auto& call : Server().Calls())
      for (std::string_view name : operations)
        if (call.operation == name)
          found.push_back(call.operation + "(" + (call.inputs.empty() ? "" : call.inputs[0]) + ")");
    return found;
  }
  // The first output of the first call of an operation (the refreshed host of RefreshNodeData).
  LONG FirstOutputOf(std::string_view operation) {
    const auto calls = Server().Calls(operation);
    return calls.empty() || calls[0].outputs.empty() ? 0 : std::stol(calls[0].outputs[0]);
  }
  int ModelAttribute(int tree, int attribute, int data = 0) {
    int value = -1;
    EXPECT_EQ(realModel_->GetModuleAttribute(tree, attribute, data, &value), S_OK);
    return value;
  }
  std::u16string ListOf(LONG si, LONG list) {
    LONG n1 = 0, n2 = 0;
    CComBSTR text;
    EXPECT_EQ(peer_->GetDataLinksList(si, list, &n1, &n2, &text), S_OK);
    return text.m_str != nullptr ? std::u16string(text.m_str) : std::u16string();
  }

  // The network the test loads before its set-up (the default one when empty) and the drive module it adds.
  std::u16string network_;
  host::AddOptions drive_{.productType = 123,
                          .productCode = 276,
                          .name = u"Drive1",
                          .address = u"192.168.1.20",
                          .configId = 1,
                          .define = false};

  std::optional<ScopedProfile> profile_;
  std::optional<drivedb::test::ControlHandle> control_;
  std::unique_ptr<host::Project> project_;
  host::Module* module_ = nullptr;
  CComPtr<IDriveModule> realModel_;
  host::panels::testing::RecordingDriveModule model_;
  CComPtr<IQXDriveSchemaManager> schema_;
  CComPtr<IQXDriveDBManager> dbManager_;
  CComPtr<IQXDrivePeerCommunication01> peer_;
  CComPtr<IQXDriveParameter> parameter_;
  CComPtr<IQXDriveVirtualParameter> virtualParameter_;
  CLongCOMOperation longOperation_;
  CDialog parentDialog_;
  std::vector<uint8_t> dialogBytes_;
  HWND parent_ = nullptr;
  ProcedureSyncButton button_;
  std::vector<std::u16string> boxes_;
  int questions_ = 0;

 private:
  void Install(const char* folder, std::initializer_list<const char*> files) {
    const auto target = std::filesystem::path(root_.path()) / "C" / "Program Files" / folder;
    std::filesystem::create_directories(target);
    for (const char* file : files)
      std::filesystem::copy_file(std::filesystem::path(KPL_BIN_DIR) / file, target / file,
                                 std::filesystem::copy_options::overwrite_existing);
  }
};

}  // namespace quenmoor_test
