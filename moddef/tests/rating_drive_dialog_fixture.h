// The rating-coded drives' classic-datalink dialog over the host stand-in's project with one drive of product
// type 120 (the rating-coded drive of family 144, configuration 4, behind the node adapter 0/28), the services
// plug-in's real drive model attached to it, and the drive database stand-in with its shipped data (the drive
// RAT144: voltages 400 and 480, "STO" with variants on 480). The host module answers the dialog with a
// recording drive model that passes every call it is not told to answer on to the real one, so that tests can
// both read the calls and script failures. The dialog runs modally through the plug-in's entry, or modeless
// from the plug-in's template for the tests that reach into it.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Project.h"
#include "Sequences.h"
#include "definition/QuenmoorDlg.h"
#include "drivedb/DriveDbTesting.h"
#include "families/ClassicRatingDriveModDefDlg.h"
#include "host_dialog_fixture.h"
#include "panels/testing/RecordingDriveModule.h"
#include "quenmoor_test_support.h"

namespace quenmoor_test {

using host::panels::testing::RecordingDriveModule;

class TestClassicRatingDialog : public CClassicRatingDriveModDefDlg {
 public:
  bool Open() { return Create(kTemplateId, nullptr) != FALSE && (ShowWindow(SW_SHOW), true); }
  using CClassicRatingDriveModDefDlg::m_anDatalinkEnables;
  using CClassicRatingDriveModDefDlg::m_anInputDatalinkParameters;
  using CClassicRatingDriveModDefDlg::m_anInputDatalinkValues;
  using CClassicRatingDriveModDefDlg::m_anInputDatalinkValuesCopy;
  using CClassicRatingDriveModDefDlg::m_anOutputDatalinkParameters;
  using CClassicRatingDriveModDefDlg::m_anOutputDatalinkValues;
  using CClassicRatingDriveModDefDlg::m_bDatalinksChanged;
  using CClassicRatingDriveModDefDlg::m_bDriveDBAvailable;
  using CClassicRatingDriveModDefDlg::m_bEnglishTagsShown;
  using CClassicRatingDriveModDefDlg::m_bErrorState;
  using CClassicRatingDriveModDefDlg::m_bInOK;
  using CClassicRatingDriveModDefDlg::m_bOKRefused;
  using CClassicRatingDriveModDefDlg::m_lConfigID;
  using CClassicRatingDriveModDefDlg::m_nCachedEnglishSchemaInstance;
  using CClassicRatingDriveModDefDlg::m_nCachedSchemaInstance;
  using CClassicRatingDriveModDefDlg::m_nCommModuleSchemaInstance;
  using CClassicRatingDriveModDefDlg::m_nDeviceRatingCode;
  using CClassicRatingDriveModDefDlg::m_nDeviceRatingOptions;
  using CClassicRatingDriveModDefDlg::m_nDutyModeSelection;
  using CClassicRatingDriveModDefDlg::OnCancel;
  using CClassicRatingDriveModDefDlg::OnOK;
};

class RatingDialogTest : public moddef_test::HostDialogTest {
 protected:
  static constexpr char16_t kServerPath[] = u"C:\\Program Files\\DriveDB\\DriveDB.dll";
  static constexpr char16_t kServicesPath[] = u"C:\\Program Files\\Drives\\Olbrecht.dll";

  void SetUp() override {
    App();
    ASSERT_NO_FATAL_FAILURE(HostDialogTest::SetUp());
    appName_.emplace();
    ASSERT_TRUE(kpl::test::attachBundle(GetModuleHandleW(nullptr), kpl::test::binPath("QuenmoorENU.dll")));
    const std::filesystem::path programs = std::filesystem::path(root_.path()) / "C" / "Program Files";
    ASSERT_TRUE(drivedb::test::InstallServer(KPL_BIN_DIR, programs / "DriveDB"));
    ASSERT_EQ(kpl::test::callLibraryExport(kServerPath, "DllRegisterServer"), S_OK);
    std::filesystem::create_directories(programs / "Drives");
    for (const char* file : {"Olbrecht.dll", "OlbrechtENU.dll"})
      std::filesystem::copy_file(std::filesystem::path(KPL_BIN_DIR) / file, programs / "Drives" / file,
                                 std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(kpl::test::callLibraryExport(kServicesPath, "DllRegisterServer"), S_OK);
    control_.emplace();
    ASSERT_TRUE(*control_);
    control_->ResetUnlessFresh();
    trace_.emplace(root_.path());
    GXInit();
    ASSERT_EQ(peer_.CoCreateInstance(CLSID_QXDrivePeerCommunication01), S_OK);
    ASSERT_EQ(parameters_.CoCreateInstance(CLSID_QXDriveParameter), S_OK);
    ASSERT_NO_FATAL_FAILURE(AddDrive());
  }
  void TearDown() override {
    kpl::test::driver().clear();
    dialog_.reset();
    peer_.Release();
    parameters_.Release();
    if (drive_ != nullptr) {
      drive_->extension = realExtension_;
      drive_->extensionAggregated = realAggregated_;
    }
    model_.Forward(nullptr);
    realModel_.Release();
    realExtension_.Release();
    drive_ = nullptr;
    project_.reset();
    if (control_ && *control_) { EXPECT_EQ((*control_)->LiveObjects(), 0) << "server objects left unreleased"; }
    control_.reset();
    trace_.reset();
    appName_.reset();
    CoFreeUnusedLibraries();
    HostDialogTest::TearDown();
  }

  // The project with drive R1 (type 120 at node 5), its drive model in place and the session on it; the host
  // module answers with the recording model in front of the real one. A drive reached by a node number sits
  // under a node network bridge: the controller's own network is Ethernet.
  void AddDrive() {
    project_ = std::make_unique<host::Project>();
    host::AddOptions options;
    std::string error;
    if (address_.find(u'.') == std::u16string::npos) {
      host::AddOptions bridge;
      bridge.productType = 7;
      bridge.name = u"Dnb";
      bridge.address = u"1";
      bridge.define = false;
      host::Module* added = nullptr;
      ASSERT_EQ(host::AddModule(*project_, bridge, &added, &error), S_OK) << error;
      options.parent = bridge.name;
    }
    options.productType = productType_;
    options.configId = configId_;
    options.name = u"R1";
    options.address = address_;
    options.define = false;
    ASSERT_EQ(host::AddModule(*project_, options, &drive_, &error), S_OK) << error;
    ASSERT_NE(drive_, nullptr);
    ASSERT_EQ(drive_->Unknown()->QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&realModel_)), S_OK);
    realExtension_ = drive_->extension;
    realAggregated_ = drive_->extensionAggregated;
    model_.Forward(realModel_);
    drive_->extension = static_cast<IUnknown*>(static_cast<IDriveModule*>(&model_));
    drive_->extensionAggregated = false;
    session_->Release();
    session_ = host::panels::CPropertiesSession::Create("R1", drive_->Unknown(), hostWindow_, 1033);
    host::Runtime().log.Clear();
  }

  // Runs the definition through the plug-in's entry: `work` on the dialog (which it must end), every message
  // box written down and answered with `boxAnswer`.
  HRESULT Define(const std::function<void(kpl::test::Session&)>& work, int boxAnswer = IDYES) {
    kpl::test::driver().install([this, work, boxAnswer](kpl::test::Session& open) {
      if (open.templateId() == CRatingDriveModDefDlg::kTemplateId) {
        work(open);
        return;
      }
      boxes_.push_back(open.dump());
      open.answer(boxAnswer);
    });
    CComObjectNoLock<CQuenmoorDlg> entry;
    ModDefDlgResult result{VARIANT_FALSE, VARIANT_FALSE};
    return entry.DoModuleDefinition(1033, drive_->Unknown(), ParentComponent(), nullptr, &result);
  }
  // Opens the dialog modeless on the module, as the entry would.
  void OpenDialog() {
    dialog_.emplace();
    ASSERT_EQ(dialog_->Init(drive_->Unknown(), ParentComponent()), S_OK);
    ASSERT_TRUE(dialog_->Open());
    ASSERT_EQ(dialog_->m_bErrorState, 0) << std::string(ErrorText().begin(), ErrorText().end());
  }
  void AnswerBoxes(int answer) {
    kpl::test::driver().install([this, answer](kpl::test::Session& box) {
      boxes_.push_back(box.dump());
      box.answer(answer);
    });
  }
  bool BoxSaid(std::u16string_view text) const {
    for (const std::u16string& box : boxes_)
      if (box.find(text) != std::u16string::npos) return true;
    return false;
  }
  std::u16string ErrorText() const {
    return dialog_ ? kpl::test::WindowView(dialog_->m_hWnd).control(260).text() : std::u16string();
  }

  // The comm adapter's instance of a tree of the real model (1 working, 3 cache) and its datalink enables.
  int AdapterInstance(int tree) {
    int port = 0, instance = 0;
    EXPECT_EQ(realModel_->GetModuleAttribute(tree, 110, 0, &port), S_OK);
    EXPECT_EQ(realModel_->GetModuleAttribute(tree, 102, port, &instance), S_OK);
    return instance;
  }
  std::vector<LONG> EnablesOf(int instance) {
    LONG a = -1, b = -1, c = -1, d = -1;
    EXPECT_EQ(peer_->GetDataLinkEnables(instance, &a, &b, &c, &d), S_OK);
    return {a, b, c, d};
  }
  LONG ValueOf(int instance, LONG parameter) {
    LONG value = -1;
    EXPECT_EQ(parameters_->GetParameterValue(instance, parameter, 0, &value), S_OK);
    return value;
  }
  void StoreValue(int instance, LONG parameter, LONG value) {
    ASSERT_EQ(parameters_->SetParameterValue(instance, parameter, value), S_OK);
  }

  kpl::test::GridView Grid(HWND dialog) const { return kpl::test::GridView(dialog, 221); }
  drivedb::test::Control& Server() { return **control_; }
  bool Traced(std::u16string_view text) const { return trace_->Has(text); }
  std::vector<std::string> ModelCalls(const std::string& prefix) const { return model_.CallsOf(prefix); }

  AFX_MAINTAIN_STATE2 moduleState_{AfxGetStaticModuleState()};
  std::optional<drivedb::test::ControlHandle> control_;
  std::optional<PluginTrace> trace_;
  std::optional<ScopedAppName> appName_;
  std::unique_ptr<host::Project> project_;
  host::Module* drive_ = nullptr;
  CComPtr<IDriveModule> realModel_;
  CComPtr<IUnknown> realExtension_;
  bool realAggregated_ = true;
  RecordingDriveModule model_;
  CComPtr<IQXDrivePeerCommunication01> peer_;
  CComPtr<IQXDriveParameter> parameters_;
  std::vector<std::u16string> boxes_;
  std::optional<TestClassicRatingDialog> dialog_;
  // The drive AddDrive adds: a fixture of another rating-coded drive sets these before SetUp.
  LONG productType_ = 120;
  std::u16string address_ = u"5";
  std::optional<LONG> configId_;
};

}  // namespace quenmoor_test
