// The drive definition dialog's control states through the probe family dialog: which controls each state shows,
// disables and hides, the claim-first rule, the network reference read, and the error explanation raised while
// the controls are refreshed.
#include <functional>
#include <map>

#include "probe_dialog_fixture.h"

namespace quenmoor_test {
namespace {

// Sets fields on an opened probe dialog, runs its control refresh UpdateIOControls and compares
// the resulting window states with expected ones. The largest test walks a table: each row opens
// its own dialog, applies its changes, refreshes once and checks the listed controls and one grid
// cell. The other tests cover the option controls, the network reference read with its retry, and
// a controller mode read that fails in the middle of a refresh. Changes must come after opening
// and before the refresh, because the refresh turns them into control states.
constexpr long kSafetyCardConfigNoDatabase = 0x1000075;

using ControlStateTest = ProbeDialogTest;

struct StateCase {
  const char* name;
  // Goes to OpenProbe, so whatever must be known before the window exists, such as an omitted
  // control, belongs here and not in setUp.
  ProbeFamily family;
  std::function<void(CProbeDriveModDefDlg&, host::panels::CPropertiesSession&)> setUp;
  // Maps a control id to the text StateOf returns for it. Ids left out are not checked, so a
  // passing row says nothing about them.
  std::map<int, std::string> expected;
  // The data grid's cells take the locked look.
  bool cellsLocked = false;
};

// Appends to what the combo box already holds. The number of entries is what counts: with one
// entry 1001 is expected disabled, with two it is expected shown.
void FillCombo(CProbeDriveModDefDlg& dialog, int id, int entries) {
  for (int i = 0; i < entries; ++i) ::SendMessageW(::GetDlgItem(dialog.m_hWnd, id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"entry"));
}

TEST_F(ControlStateTest, EachStateShowsDisablesAndHidesItsControls) {
  // Shared by both error rows. It leaves out 274 and 275 because these differ: hidden without
  // database errors, shown with them.
  const std::map<int, std::string> errorState = {
      {260, "shown"},    {266, "shown"},    {202, "disabled"}, {271, "disabled"}, {220, "disabled"},
      {1000, "disabled"}, {219, "disabled"}, {201, "disabled"}, {277, "disabled"}, {1002, "disabled"},
      {223, "disabled"}, {1001, "disabled"}, {222, "disabled"}, {285, "disabled"}, {286, "disabled"},
      {1027, "hidden"},  {1026, "hidden"},  {273, "hidden"},   {276, "hidden"},   {1028, "hidden"}};
  // Takes the base map by value, so errorState stays intact for the next row. A change replaces an
  // entry or adds one: the 20 entries of errorState plus 274 and 275 give 22.
  auto with = [](std::map<int, std::string> base, std::map<int, std::string> changes) {
    for (const auto& [id, state] : changes) base[id] = state;
    return base;
  };
  const StateCase cases[] = {
      {"safety card configuration without database", {},
       [](CProbeDriveModDefDlg& d, auto&) {
         // The error state is set as well, yet 260 and 266 are expected hidden and 202 shown: this
         // configuration takes precedence over the error state.
         d.m_lConfigID = kSafetyCardConfigNoDatabase;
         d.m_bErrorState = 1;
         // Starts out disabled, so a refresh that enabled 273 in this configuration would fail the
         // row.
         d.GetDlgItem(273)->EnableWindow(FALSE);
       },
       {{202, "shown"}, {271, "shown"}, {219, "shown"}, {201, "shown"}, {220, "hidden"}, {1000, "hidden"},
        {1002, "hidden"}, {223, "hidden"}, {222, "hidden"}, {1001, "hidden"}, {285, "hidden"}, {286, "hidden"},
        {1026, "hidden"}, {1027, "hidden"}, {275, "hidden"}, {274, "hidden"}, {277, "hidden"}, {221, "hidden"},
        {276, "hidden"}, {266, "hidden"}, {260, "hidden"}, {1028, "hidden"}, {281, "hidden"}, {1031, "hidden"},
        {273, "disabled"}}},
      {"error without database errors", {}, [](CProbeDriveModDefDlg& d, auto&) { d.m_bErrorState = 1; },
       with(errorState, {{275, "hidden"}, {274, "hidden"}}), true},
      {"no database, with database errors", {},
       [](CProbeDriveModDefDlg& d, auto&) {
         // m_bErrorState is not set here; these two flags alone must lead to the same control
         // states as the error row above.
         d.m_bDriveDBAvailable = 0;
         d.m_bDBErrorsExist = 1;
       },
       with(errorState, {{275, "shown"}, {274, "shown"}}), true},
      {"no communication port, one rating entry", {},
       [](CProbeDriveModDefDlg& d, auto&) {
         d.m_nCommModuleSchemaInstance = 0;
         FillCombo(d, 1001, 1);
       },
       {{219, "disabled"}, {273, "hidden"}, {276, "hidden"}, {1001, "disabled"}, {281, "disabled"}, {1031, "shown"},
        {260, "hidden"}, {266, "hidden"}},
       true},
      {"two rating entries", {}, [](CProbeDriveModDefDlg& d, auto&) { FillCombo(d, 1001, 2); }, {{1001, "shown"}}},
      {"revision invalid, controller online", {},
       [](CProbeDriveModDefDlg& d, auto& session) {
         // Mode 2 makes the controller count as online, which hides the lists 1026 and 1027. The
         // next row keeps mode 0 and expects them shown.
         d.m_bIsValidRevision = 0;
         session.SetTessarMode(2);
       },
       {{1027, "hidden"}, {1026, "hidden"}, {202, "disabled"}, {1000, "hidden"}, {1028, "hidden"}}, true},
      {"revision invalid, controller offline", {}, [](CProbeDriveModDefDlg& d, auto&) { d.m_bIsValidRevision = 0; },
       {{1027, "shown"}, {1026, "shown"}, {271, "disabled"}, {220, "hidden"}}, true},
      {"English cache", {}, [](CProbeDriveModDefDlg&, auto&) {},
       {{1028, "hidden"}, {221, "shown"}, {276, "shown"}, {273, "shown"}, {275, "shown"}, {274, "shown"}}},
      {"no English cache", {}, [](CProbeDriveModDefDlg& d, auto&) { d.m_nCachedEnglishSchemaInstance = 0; },
       {{1028, "shown"}, {221, "hidden"}, {273, "hidden"}, {276, "hidden"}}},
      {"no English cache, multi-drive", {.multiDrive = 1},
       [](CProbeDriveModDefDlg& d, auto&) { d.m_nCachedEnglishSchemaInstance = 0; },
       {{1028, "hidden"}, {221, "shown"}, {276, "shown"}}},
      {"language 0 hides 276 first", {}, [](CProbeDriveModDefDlg& d, auto&) { d.m_nDeviceLanguageCode = 0; },
       {{276, "hidden"}, {221, "shown"}}},
      {"configuration code invalid", {}, [](CProbeDriveModDefDlg& d, auto&) { d.m_bIsValidConfigCode = 0; },
       {{273, "disabled"}, {276, "disabled"}, {1002, "disabled"}, {285, "disabled"}, {1028, "hidden"}}, true},
      {"unclaimed, new module", {}, [](CProbeDriveModDefDlg&, auto&) {},
       {{202, "shown"}, {271, "shown"}, {1000, "shown"}, {277, "shown"}, {1002, "shown"}, {222, "shown"}}},
      {"unclaimed, the parent locks", {},
       [](CProbeDriveModDefDlg& d, auto&) {
         // The lock is partial: the revision, 1000 and 277 are disabled, while 201 and 275 stay
         // usable.
         d.m_bIsNewModule = 0;
         d.m_bParentLocksDefinition = 1;
       },
       {{202, "disabled"}, {1000, "disabled"}, {277, "disabled"}, {201, "shown"}, {275, "shown"}}},
      {"unclaimed, the director refuses", {},
       [](CProbeDriveModDefDlg& d, auto& session) {
         d.m_bIsNewModule = 0;
         session.SetRedundancyState(1);
       },
       {{202, "disabled"}, {1000, "disabled"}, {277, "disabled"}, {201, "shown"}}},
      {"template without 1002", {.omittedControls = {1002}}, [](CProbeDriveModDefDlg&, auto&) {},
       {{1002, "missing"}, {223, "shown"}, {1028, "hidden"}}},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fatal assertion inside a helper returns only from that helper. The wrapper ends the test
    // too, before dialog_ is used.
    ASSERT_NO_FATAL_FAILURE(OpenProbe(c.family));
    // Rows change the mode and the redundancy state, so both go back to 0 before setUp. Otherwise
    // mode 2 of the online row could reach the offline row after it.
    Session().SetTessarMode(0);
    Session().SetRedundancyState(0);
    c.setUp(*dialog_, Session());
    dialog_->UpdateIOControls();
    for (const auto& [id, state] : c.expected) EXPECT_EQ(StateOf(id), state) << "control " << id;
    const kpl::test::CellView cell = Grid().cell(1, 2);
    // The locked look is disabled, read-only and button-face coloured together. For an unlocked
    // cell the colour is not checked.
    if (c.cellsLocked) {
      EXPECT_FALSE(cell.enabled);
      EXPECT_TRUE(cell.readOnly);
      EXPECT_EQ(cell.interior, kGridButtonFace);
    } else {
      EXPECT_TRUE(cell.enabled);
      EXPECT_FALSE(cell.readOnly);
    }
    dialog_.reset();
  }
}

TEST_F(ControlStateTest, TheOptionControlsAreShownOutsideTheSafetyCardConfiguration) {
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  dialog_->InitializeOptionControls();
  EXPECT_EQ(Control(281).checked(), BST_CHECKED);
  // Shown set but not offered: nothing reads another state of it.
  EXPECT_EQ(StateOf(281), "disabled");
  EXPECT_EQ(Control(1031).text(), u"Text 8288");

  dialog_.reset();
  // Without 281 in the template, the call must still get as far as hiding 1031.
  ASSERT_NO_FATAL_FAILURE(OpenProbe({.omittedControls = {281}}));
  dialog_->m_lConfigID = kSafetyCardConfigNoDatabase;
  dialog_->InitializeOptionControls();
  EXPECT_EQ(StateOf(281), "missing");
  EXPECT_EQ(StateOf(1031), "hidden");
}

TEST_F(ControlStateTest, TheNetworkReferenceIsReadOnceAndAgainAfterAFailure) {
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  ASSERT_EQ(dialog_->CreateDriveDBInterfaces(), 1);
  LONG si = 0;
  // Gives the refresh a schema instance that the server knows. Its number is also part of the
  // expected trace text.
  ASSERT_EQ(dialog_->m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 20, 0, 0, 3, 1, &si), S_OK);
  dialog_->m_nCachedSchemaInstance = static_cast<int>(si);
  // Meets the first read only: the second refresh succeeds although the fault is never cleared.
  Server().AddFault({.operation = "GetGenericData", .hr = E_FAIL});
  Server().ClearCalls();

  dialog_->UpdateIOControls();
  EXPECT_EQ(dialog_->m_bNetworkReferenceDataRead, 0);
  EXPECT_TRUE(Traced(kpl::Utf16FromUtf8("ERROR: Call to GetGenericData Failed: 80004005 Type: 3024 SI: " +
                                         std::to_string(si))));
  dialog_->UpdateIOControls();
  dialog_->UpdateIOControls();
  EXPECT_EQ(dialog_->m_bNetworkReferenceDataRead, 1);
  EXPECT_EQ(dialog_->m_nNetworkReferenceData, 1);
  // Three refreshes make two calls: the first fails, the second reads the value, and the third
  // finds the flag set and skips the read.
  EXPECT_EQ(Server().Calls("GetGenericData").size(), 2u);
  dialog_->ReleaseDriveDBInterfaces();
}

TEST_F(ControlStateTest, AFailingExplanationIsShownOnceWithoutRecursion) {
  // The safety card configuration explains even in the error state: a failing mode read raises the error
  // explanation from inside the refresh, whose own refresh must not explain again.
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  dialog_->m_lConfigID = kSafetyCardConfigNoDatabase;
  moddef_test::DirectorTest::Answer("IPVTessarProperties", "GetTessarMode", E_FAIL);
  EXPECT_EQ(dialog_->UpdateIOControls(), FALSE);
  EXPECT_EQ(dialog_->m_bErrorState, 1);
  // A second explanation from the nested refresh would read the mode again, and this count and the
  // trace count would be 2.
  EXPECT_EQ(HostCalls("IPVTessarProperties.GetTessarMode"), 1u);
  EXPECT_EQ(TraceCount(u"ERROR: Call to GetTessarMode()"), 1u);
}

TEST_F(ControlStateTest, AnErrorRaisedDuringTheRefreshKeepsTheErrorState) {
  // An invalid revision asks for the controller mode; its failure shows the error explanation, which the
  // outer refresh must not hide again with the lists of the normal state.
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  dialog_->m_bIsValidRevision = 0;
  moddef_test::DirectorTest::Answer("IPVTessarProperties", "GetTessarMode", E_FAIL);
  EXPECT_EQ(dialog_->UpdateIOControls(), FALSE);
  EXPECT_EQ(dialog_->m_bErrorState, 1);
  EXPECT_EQ(StateOf(260), "shown");
  // The text names the method whose mode read failed, which shows that the explanation came from
  // the online check and not from another error.
  EXPECT_EQ(Control(260).text(), u"Failed:\n\nCBaseDriveModDefDlg::IsControllerOnline()");
  EXPECT_EQ(StateOf(202), "disabled");
  EXPECT_EQ(TraceCount(u"ERROR: Call to GetTessarMode()"), 1u);
}

}  // namespace
}  // namespace quenmoor_test
