// The drive definition dialog with its directed controls, through the probe family dialog: the revision and
// keying choices and both grids bound to their ids and to the dialog, the revision choices enabled as the
// dialog allows definition changes, and the S3 safety options that follow the chosen major revision.
#include <functional>

#include "probe_dialog_fixture.h"

namespace quenmoor_test {
namespace {

class DirectedControlsTest : public ProbeDialogTest {
 protected:
  kpl::test::GridView FieldGrid() const { return kpl::test::GridView(dialog_->m_hWnd, 219); }
  // Fills the major revision choice with `list`, `selected` chosen (the drive model takes every revision).
  void ChooseMajor(const CString& list, int selected) {
    AllowMajorRevisions(1, 20);
    ASSERT_TRUE(dialog_->m_cbMajorRevision.UpdateRevisionList(list, selected, dialog_->m_spIDriveModule));
  }
};

TEST_F(DirectedControlsTest, TheControlsAreBoundToTheirIdsAndToTheDialog) {
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  EXPECT_EQ(dialog_->m_cbMajorRevision.m_hWnd, ::GetDlgItem(dialog_->m_hWnd, 202));
  EXPECT_EQ(dialog_->m_cbMinorRevision.m_hWnd, ::GetDlgItem(dialog_->m_hWnd, 271));
  EXPECT_EQ(dialog_->m_cbElectronicKeying.m_hWnd, ::GetDlgItem(dialog_->m_hWnd, 201));
  EXPECT_EQ(dialog_->m_gridModDef.m_hWnd, ::GetDlgItem(dialog_->m_hWnd, 219));
  EXPECT_EQ(dialog_->m_gridModData.m_hWnd, ::GetDlgItem(dialog_->m_hWnd, 221));
  // The keying choice listed the module's choices when it was bound.
  EXPECT_FALSE(Control(201).items().empty());
  // The field grid shows the fields of the edited type definition.
  EXPECT_EQ(FieldGrid().cell(1, 1).value, u"Configuration:");
  EXPECT_EQ(FieldGrid().cell(2, 1).value, u"Safety:");
  // The data grid has the dialog's rows and columns and tells the dialog of its buttons.
  EXPECT_EQ(Grid().rows(), 2u);
  EXPECT_EQ(Grid().cols(), 2u);
  dialog_->m_gridModData.OnClickedButtonRowCol(1, 2);
  EXPECT_EQ(dialog_->clickedButtons, (std::vector<std::pair<long, long>>{{1, 2}}));
}

TEST_F(DirectedControlsTest, TheControlStatesReachTheFieldGridsValueCells) {
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  ASSERT_EQ(dialog_->UpdateIOControls(), TRUE);
  EXPECT_TRUE(Control(219).enabled());
  EXPECT_TRUE(FieldGrid().cell(1, 2).enabled);
  EXPECT_FALSE(FieldGrid().cell(1, 2).readOnly);

  // In the error state the definition controls are shown disabled: the field grid's value cells lock too.
  dialog_->m_bErrorState = 1;
  dialog_->UpdateIOControls();
  EXPECT_FALSE(Control(219).enabled());
  EXPECT_FALSE(FieldGrid().cell(1, 2).enabled);
  EXPECT_TRUE(FieldGrid().cell(2, 2).readOnly);

  // Options that force the grid's edits keep it locked when edits are not allowed, whatever the states say.
  dialog_->m_bErrorState = 0;
  dialog_->m_gridModDef.SetForceAllowEdit(TRUE);
  dialog_->m_gridModDef.SetAllowEdit(FALSE);
  dialog_->UpdateIOControls();
  EXPECT_FALSE(Control(219).enabled());
  EXPECT_FALSE(FieldGrid().cell(1, 2).enabled);
}

TEST_F(DirectedControlsTest, TheRevisionChoicesAreEnabledWhileTheDefinitionMayChange) {
  struct Case {
    const char* name;
    BOOL newModule;
    LONG mode;
    bool enabled;
  };
  const Case cases[] = {
      {"a new module in mode 4", 1, 4, true},
      {"an existing module offline", 0, 0, true},
      {"an existing module in mode 4", 0, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(OpenProbe());
    dialog_->m_bIsNewModule = c.newModule;
    dialog_->m_nMajorRevision = 3;
    dialog_->m_nMinorRevision = 1;
    Session().SetTessarMode(c.mode);
    AllowMajorRevisions(2, 3);
    model_.Answer("GetModuleTextAttribute(1, 103, 0)", S_OK, {}, u"2;3;");
    model_.Answer("GetModuleTextAttribute(1, 108, 3)", S_OK, {}, u"1;2;");
    ASSERT_EQ(dialog_->InitializeRevisionControls(), TRUE);
    EXPECT_EQ(Control(202).enabled(), c.enabled);
    EXPECT_EQ(Control(271).enabled(), c.enabled);
    EXPECT_EQ(Control(202).selection(), 1);
    dialog_.reset();
  }
}

TEST_F(DirectedControlsTest, AnInvalidLoadedRevisionOffersOnlyItselfAndLoadsTheRevisionListBox) {
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  ASSERT_EQ(dialog_->CreateDriveDBInterfaces(), 1);
  dialog_->m_bIsValidRevision = 0;
  dialog_->m_nDeviceFamilyCode = 144;
  dialog_->m_nDeviceLanguageCode = 0;
  dialog_->m_nMajorRevision = 9;
  dialog_->m_nMinorRevision = 4;
  AllowMajorRevisions(9, 9);
  EXPECT_EQ(dialog_->InitializeRevisionControls(), TRUE);
  EXPECT_EQ(Control(202).items(), std::vector<std::u16string>{u"9"});
  EXPECT_EQ(Control(271).items(), std::vector<std::u16string>{u"4"});
  EXPECT_EQ(Control(202).selection(), 0);
  EXPECT_FALSE(Control(1027).items().empty());
  EXPECT_TRUE(model_.CallsOf("GetModuleTextAttribute").empty()) << "the host's lists are not asked";
  // The revision list box is shown for an invalid revision offline.
  EXPECT_TRUE(Control(1027).visible());
  dialog_->ReleaseDriveDBInterfaces();
}

TEST_F(DirectedControlsTest, TheModulesOwnRevisionsFromThirteenOnAndTheCataloguesMinors) {
  // A module of the embedded controller's type, which lists majors 1, 2, 7, 12, 13 and 14.
  session_->Release();
  session_ = nullptr;
  project_ = std::make_unique<host::Project>();
  project_->extensionFactory = [](const CLSID&, IUnknown*, IUnknown** object) {
    *object = nullptr;
    return E_FAIL;
  };
  host::AddOptions options;
  options.productType = 113;  // its host revisions reach majors 13 and 14
  options.name = u"Fnk";
  options.address = u"192.168.1.30";
  options.define = false;
  std::string error;
  ASSERT_EQ(host::AddModule(*project_, options, &drive_, &error), S_OK) << error;
  drive_->extension = &model_;
  drive_->extensionAggregated = false;
  session_ = host::panels::CPropertiesSession::Create("Fnk", drive_->Unknown(), hostWindow_, 1033);
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  AllowMajorRevisions(13, 14);
  ASSERT_EQ(dialog_->InitializeRevisionControlsFromModule(), TRUE);
  EXPECT_EQ(Control(202).items(), (std::vector<std::u16string>{u"13", u"14"}));
  // The minors up to the highest the catalogue holds for the module's major (1): ones it lacks were offered.
  EXPECT_EQ(Control(271).items(), (std::vector<std::u16string>{u"1"}));
}

// Each row breaks one condition of the S3 safety options; the first row breaks none.
TEST_F(DirectedControlsTest, TheS3SafetyOptionsNeedEveryConditionAtOnce) {
  struct Case {
    const char* name;
    std::function<void(CProbeDriveModDefDlg&, host::Project&, host::panels::CPropertiesSession&)> breakOne;
    BOOL supported;
  };
  const Case cases[] = {
      {"every condition holds", [](auto&, auto&, auto&) {}, TRUE},
      {"major revision 12", [](CProbeDriveModDefDlg& d, auto&, auto&) { d.m_cbMajorRevision.SetCurSel(0); }, FALSE},
      {"no major revision chosen", [](CProbeDriveModDefDlg& d, auto&, auto&) { d.m_cbMajorRevision.SetCurSel(-1); },
       FALSE},
      {"not a safety controller", [](auto&, host::Project& p, auto&) { p.controller.safetyController = false; }, FALSE},
      {"safety controller of revision 29", [](auto&, host::Project& p, auto&) { p.controller.majorRevision = 29; },
       FALSE},
      {"controller online", [](auto&, auto&, host::panels::CPropertiesSession& s) { s.SetTessarMode(1); }, FALSE},
      {"family 145", [](CProbeDriveModDefDlg& d, auto&, auto&) { d.m_nDeviceFamilyCode = 145; }, FALSE},
      {"configuration 9", [](CProbeDriveModDefDlg& d, auto&, auto&) { d.m_nDeviceConfigCode = 9; }, FALSE},
      {"configuration 12", [](CProbeDriveModDefDlg& d, auto&, auto&) { d.m_nDeviceConfigCode = 12; }, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(OpenProbe());
    ASSERT_NO_FATAL_FAILURE(ChooseMajor(u"12;13;", 13));
    project_->controller.safetyController = true;
    project_->controller.majorRevision = 30;
    Session().SetTessarMode(0);
    dialog_->m_nDeviceFamilyCode = 144;
    dialog_->m_nDeviceConfigCode = 8;
    c.breakOne(*dialog_, *project_, Session());
    EXPECT_EQ(dialog_->CheckS3SafetyOptionsSupported(), c.supported);
    dialog_.reset();
  }
}

TEST_F(DirectedControlsTest, ChoosingMajorRevision12WithdrawsTheS3OptionsOffered) {
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  project_->controller.safetyController = true;
  project_->controller.majorRevision = 30;
  Session().SetTessarMode(0);
  dialog_->m_nDeviceFamilyCode = 144;
  dialog_->m_nDeviceConfigCode = 8;
  dialog_->m_nCachedSchemaInstance = 40;
  dialog_->m_bS3SafetyOptionsSupported = true;
  ASSERT_EQ(dialog_->CreateDriveDBInterfaces(), 1);
  ASSERT_NO_FATAL_FAILURE(ChooseMajor(u"12;13;", 12));
  model_.Answer("DoCommand(3, 163, -1, -1)", S_OK, {3});
  model_.Answer("GetModuleAttribute(3, 101, 0)", S_OK, {1001});
  // The server answers that nothing was displaced.
  Server().AddFault({.operation = "DeleteDeviceFromPort", .hr = S_OK});
  dialog_->scriptedRevisionChange = {TRUE, FALSE};
  model_.ClearCalls();
  host::Runtime().log.Clear();

  EXPECT_EQ(dialog_->OnMajorRevChange(), S_OK);
  EXPECT_EQ(model_.CallsOf("DoCommand(3, 163, -1, -1)").size(), 1u);
  ASSERT_EQ(Server().Calls("DeleteDeviceFromPort").size(), 1u);
  EXPECT_EQ(Server().Calls("DeleteDeviceFromPort")[0].inputs[2], "3");
  EXPECT_FALSE(Traced(u"ERROR: Call to RemoveSafetyCard(3, 3)"));
  EXPECT_EQ(dialog_->m_lConfigID, 115);
  LONG configId = 0;
  dialog_->GetTypeDefinition()->get_ConfigID(&configId);
  EXPECT_EQ(configId, 115);
  // The field grid is read again from the type definition, and its edits follow the options.
  EXPECT_GE(HostCalls("ITypeDefinition.GetFieldChoices"), 1u);
  EXPECT_FALSE(dialog_->m_bS3SafetyOptionsSupported);
  dialog_->ReleaseDriveDBInterfaces();
}

}  // namespace
}  // namespace quenmoor_test
