// The probe family dialog open over the host's drive module and its properties session (mode, redundancy,
// dirty and lock state, controller safety information), the recording drive model, and the drive database
// stand-in installed and registered; the plug-in's trace captured. The dialog's state is set by the tests.
#pragma once
#include <optional>
#include <string>

#include "director_fixture.h"
#include "drivedb/DriveDbTesting.h"
#include "panels/testing/RecordingDriveModule.h"
#include "quenmoor_test_support.h"
#include "testing/ProbeDriveModDefDlg.h"

namespace quenmoor_test {

using host::panels::testing::RecordingDriveModule;
using quenmoor_testing::CProbeDriveModDefDlg;
using quenmoor_testing::ProbeFamily;

class ProbeDialogTest : public moddef_test::DirectorTest {
 protected:
  static constexpr char16_t kServerPath[] = u"C:\\Program Files\\DriveDB\\DriveDB.dll";

  void SetUp() override {
    App();
    ASSERT_NO_FATAL_FAILURE(DirectorTest::SetUp());
    ASSERT_TRUE(kpl::test::attachBundle(GetModuleHandleW(nullptr), kpl::test::binPath("moddef_testsENU.dll")));
    const auto folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "DriveDB";
    ASSERT_TRUE(drivedb::test::InstallServer(KPL_BIN_DIR, folder));
    ASSERT_EQ(kpl::test::callLibraryExport(kServerPath, "DllRegisterServer"), S_OK);
    control_.emplace();
    ASSERT_TRUE(*control_);
    (*control_)->Reset();
    trace_.emplace(root_.path());
    GXInit();
    // Nothing stands in the way of a change unless a test says so.
    model_.Answer("GetModuleAttributeFlag", S_OK, {0});
    // The module answers its drive model as the extension object does: the dialog's initialisation finds it.
    drive_->extension = &model_;
    drive_->extensionAggregated = false;
  }
  void TearDown() override {
    dialog_.reset();
    if (control_ && *control_) { EXPECT_EQ((*control_)->LiveObjects(), 0) << "server objects left unreleased"; }
    control_.reset();
    trace_.reset();
    DirectorTest::TearDown();
  }

  // Opens the probe of `family` bound to the module and the session, in a plain valid state: drive database
  // available, valid revision and configuration code, a communication port, an English cache, a new module.
  // The initialisation runs against a drive model that reports no drive database and answers its opening
  // commands once: it binds the controls and stops where it would read the model's error; the error state it
  // leaves is then replaced by the plain valid state.
  void OpenProbe(ProbeFamily family = {}) {
    dialog_.emplace(std::move(family));
    ASSERT_EQ(dialog_->Init(ModuleUnknown(), ParentComponent()), S_OK);
    for (const char* command : {"DoCommand(3, 145, 0, 0)", "DoCommand(1, 177, 0, 0)", "DoCommand(3, 142, 0, 0)"})
      model_.Answer(command, S_OK, {0}, {}, 1);
    ASSERT_TRUE(dialog_->Open());
    // The probe edits data in every cell of its data grid, as the families that edit parameters there do.
    CGXStyle editable;
    editable.SetControl(GX_IDS_CTRL_EDIT).SetReadOnly(FALSE).SetEnabled(TRUE).SetInterior(RGB(255, 255, 255));
    dialog_->m_gridModData.ChangeStandardStyle(editable);
    ASSERT_EQ(dialog_->m_spIDriveModule, &model_);
    dialog_->m_bErrorState = 0;
    dialog_->m_csErrorSource.Empty();
    dialog_->SetDlgItemText(260, u"");
    model_.ClearCalls();
    dialog_->m_bDriveDBAvailable = 1;
    dialog_->m_bIsValidRevision = 1;
    dialog_->m_bIsValidConfigCode = 1;
    dialog_->m_nCommModuleSchemaInstance = 7;
    dialog_->m_nCachedSchemaInstance = 0;
    dialog_->m_nCachedEnglishSchemaInstance = 2;
    dialog_->m_nDeviceLanguageCode = 4;
    dialog_->m_bIsNewModule = 1;
    host::Runtime().log.Clear();
  }

  drivedb::test::Control& Server() { return **control_; }
  // The drive model lets the major revision choice list the revisions first to last (flag 128).
  void AllowMajorRevisions(int first, int last) {
    for (int revision = first; revision <= last; ++revision)
      model_.Answer("GetModuleAttributeFlag(1, 128, " + std::to_string(revision) + ", 0)", S_OK, {1});
  }
  kpl::test::ControlView Control(int id) const { return kpl::test::WindowView(dialog_->m_hWnd).control(id); }
  kpl::test::GridView Grid() const { return kpl::test::GridView(dialog_->m_hWnd, 221); }
  // "shown", "disabled" (shown), "hidden", or "missing".
  std::string StateOf(int id) const {
    const kpl::test::ControlView control = Control(id);
    if (!control.exists()) return "missing";
    if (!control.visible()) return "hidden";
    return control.enabled() ? "shown" : "disabled";
  }
  std::u16string Explanation() const { return Control(213).visible() ? Control(213).text() : u""; }
  host::panels::CPropertiesSession& Session() { return *session_; }
  bool Traced(std::u16string_view text) const { return trace_->Has(text); }
  size_t TraceCount(std::u16string_view text) const {
    const std::u16string all = trace_->Text();
    size_t count = 0;
    for (size_t at = all.find(text); at != std::u16string::npos; at = all.find(text, at + text.size())) ++count;
    return count;
  }

  AFX_MAINTAIN_STATE2 moduleState_{AfxGetStaticModuleState()};
  std::optional<drivedb::test::ControlHandle> control_;
  std::optional<PluginTrace> trace_;
  RecordingDriveModule model_;
  std::optional<CProbeDriveModDefDlg> dialog_;
};

}  // namespace quenmoor_test
