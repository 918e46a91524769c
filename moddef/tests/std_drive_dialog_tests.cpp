// The standard drive's definition dialog: its datalink modes, the lists it reads and writes, the parameter
// choices, the rule of 32-bit parameters, duplicates, invalid cached parameters, its settings and OK, with the
// drive database stand-in holding the test's drives.
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "definition/QuenmoorDlg.h"
#include "std_drive_dialog_fixture.h"

namespace quenmoor_test {
namespace {

constexpr UINT kIdYes = IDYES, kIdNo = IDNO;

TEST_F(StdDialogTest, TheConfigurationIdChoosesFixedOrSelectableDatalinks) {
  struct Case {
    long configId;
    int fixedWords, selectableWords;
  };
  ScriptDrive();
  for (const Case c : {Case{1, 2, -1}, Case{10, -1, 8}, Case{15, -1, 8}, Case{16777332, -1, 8}, Case{104, 8, -1}}) {
    SCOPED_TRACE(c.configId);
    ASSERT_NO_FATAL_FAILURE(OpenDialog(c.configId));
    EXPECT_EQ(dialog_->m_bErrorState, 0);
    EXPECT_EQ(dialog_->m_nFixedDatalinkWords, c.fixedWords);
    EXPECT_EQ(dialog_->m_nSelectableDatalinkWords, c.selectableWords);
    const kpl::test::CellView enableA = Grid().cell(4, 1);
    if (c.fixedWords >= 0) {
      // Datalink A (and more) fixed: static cells with text 136, the sort box hidden, no enable boxes.
      EXPECT_EQ(Grid().cell(4, 2).value, u"Fixed by the format (word 0)");
      EXPECT_EQ(Grid().cell(5, 3).value, u"Fixed by the format (word 1)");
      EXPECT_TRUE(Grid().cell(4, 2).readOnly);
      EXPECT_FALSE(kpl::test::WindowView(dialog_->m_hWnd).control(273).visible());
      EXPECT_NE(enableA.control, GX_IDS_CTRL_CHECKBOX);
      EXPECT_EQ(kpl::test::WindowView(dialog_->m_hWnd).control(260).text(),
                u"The communication format fixes the datalinks of this drive.");
    } else {
      for (ROWCOL row : {4u, 6u, 8u, 10u}) EXPECT_EQ(Grid().cell(row, 1).control, GX_IDS_CTRL_CHECKBOX) << row;
      EXPECT_TRUE(kpl::test::WindowView(dialog_->m_hWnd).control(273).visible());
    }
    dialog_.reset();
  }
  // An id the datalinks do not know fails the field change.
  ASSERT_NO_FATAL_FAILURE(OpenDialog(10));
  ASSERT_EQ(dialog_->GetTypeDefinition()->put_ConfigID(5), S_OK);
  EXPECT_EQ(dialog_->OnFieldChange(0), E_FAIL);
}

TEST_F(StdDialogTest, EnabledDatalinksOfferDropDownWordCellsWithTheirChoices) {
  ScriptDrive();
  StoreEnables(1, 0, 0, 0);
  StoreList(20, u"2,3,");
  ASSERT_NO_FATAL_FAILURE(OpenDialog(10));
  ASSERT_EQ(dialog_->m_bErrorState, 0);
  EXPECT_EQ(Grid().cell(4, 1).value, u"1");
  EXPECT_EQ(Grid().cell(4, 2).control, kModDataComboBoxControlId);
  EXPECT_EQ(Grid().cell(5, 3).control, kModDataComboBoxControlId);
  EXPECT_TRUE(Grid().cell(6, 2).readOnly) << "datalink B is not enabled";
  EXPECT_EQ(Grid().cell(4, 2).value, u"Parameter2 - 2");
  EXPECT_EQ(Grid().cell(5, 2).value, u"Parameter3 - 3");
  EXPECT_EQ(Grid().cell(4, 3).value, u"Undefined_A1");
  // By name without regard to case; the output column leaves out the input-only parameter 21.
  EXPECT_EQ(Grid().cell(4, 2).choiceList,
            u"Undefined_A1\nLogicCommand - 22\nOutputFrequency - 1\nParameter2 - 2\nParameter3 - 3\nParameter4 - 4\n"
            u"Parameter5 - 5\nParameter6 - 6\nParameter7 - 7\nParameter8 - 8\nParameter9 - 9\nPositionCount - 20\n"
            u"speedRef - 21");
  EXPECT_EQ(Grid().cell(4, 3).choiceList.find(u"speedRef"), std::u16string::npos);
  // A second word does not take a 32-bit parameter with 16-bit words.
  EXPECT_EQ(Grid().cell(5, 2).choiceList.find(u"PositionCount"), std::u16string::npos);
  // By number: the sort box unchecked.
  kpl::test::WindowView(dialog_->m_hWnd).control(273).click();
  EXPECT_EQ(dialog_->m_bSortByNumber, 1);
  EXPECT_EQ(Grid().cell(4, 2).value, u"2 - Parameter2");
  EXPECT_EQ(Grid().cell(4, 2).choiceList.rfind(u"Undefined_A1\n1 - OutputFrequency\n2 - Parameter2\n", 0), 0u);
  EXPECT_EQ(dialog_->m_anInputDatalinks[0], 2) << "the caches stay";
}

TEST_F(StdDialogTest, ANameOfAPredefinedTagGetsParamAppended) {
  ScriptDrive();
  model_.Answer("GetPredefinedTag(100)", S_OK, {}, u"LogicCommand");
  model_.Answer("GetPredefinedTag(102)", S_OK, {}, u"LogicCommand");
  model_.Answer("GetPredefinedTag(101)", S_OK, {}, u"OutputFrequency");
  StoreEnables(1, 0, 0, 0);
  ASSERT_NO_FATAL_FAILURE(OpenDialog(10));
  const std::u16string list = Grid().cell(4, 2).choiceList;
  EXPECT_NE(list.find(u"LogicCommand_param_param - 22"), std::u16string::npos) << std::string(list.begin(), list.end());
  EXPECT_NE(list.find(u"OutputFrequency_param - 1"), std::u16string::npos);
}

// Drives of family 1 (or 23) have no undefined input: their input cells offer the parameters alone; an empty
// word of either column shows parameter 1.
TEST_F(StdDialogTest, AFamilyOneDriveOffersNoUndefinedInput) {
  ScriptDrive(1);
  StoreEnables(1, 0, 0, 0);
  StoreList(20, u"0,0,");
  ASSERT_NO_FATAL_FAILURE(OpenDialog(10));
  ASSERT_EQ(dialog_->m_bErrorState, 0);
  EXPECT_EQ(dialog_->m_bIsTolvarDrive, 1);
  EXPECT_EQ(Grid().cell(4, 2).choiceList.find(u"Undefined"), std::u16string::npos);
  EXPECT_EQ(Grid().cell(4, 2).value, u"OutputFrequency - 1");
  EXPECT_EQ(Grid().cell(4, 3).value, u"OutputFrequency - 1");
  EXPECT_EQ(Grid().cell(4, 3).choiceList.rfind(u"Undefined_A1\n", 0), 0u);
}

TEST_F(StdDialogTest, ListsAreReadByFamilyAndWrittenWithTwoWords) {
  ScriptDrive();
  StoreEnables(1, 0, 0, 0);
  StoreList(20, u"2,3,");
  StoreList(10, u"4,5,");
  ASSERT_NO_FATAL_FAILURE(OpenDialog(10));
  EXPECT_EQ(dialog_->m_anInputDatalinks[0], 2);
  EXPECT_EQ(dialog_->m_anInputDatalinks[1], 3);
  EXPECT_EQ(dialog_->m_anOutputDatalinks[0], 4);
  EXPECT_EQ(dialog_->m_anInputDatalinksLoaded, dialog_->m_anInputDatalinks);

  // Family 64 reads its inputs from lists 10 to 13.
  Server().ClearCalls();
  dialog_->m_nDeviceFamilyCode = 64;
  ASSERT_EQ(dialog_->UpdateDataLinksCacheFromDBMgr(FALSE), 1);
  std::vector<std::string> lists;
  for (const drivedb::test::CallRecord& call : Server().Calls("GetDataLinksList")) lists.push_back(call.inputs.at(1));
  EXPECT_EQ(lists, (std::vector<std::string>{"10", "11", "12", "13", "20", "21", "22", "23"}));
  EXPECT_EQ(dialog_->m_anInputDatalinks[0], 4);
  dialog_->m_nDeviceFamilyCode = 20;

  // Written "%d,%d," with 2; a disabled input datalink "0,0," (family 1: "1,1,").
  struct Case {
    BOOL familyOne;
    const char16_t* disabledInput;
  };
  for (const Case c : {Case{0, u"0,0,"}, Case{1, u"1,1,"}}) {
    dialog_->m_bIsTolvarDrive = c.familyOne;
    dialog_->m_anInputDatalinks = {9, 8, 7, 6, 0, 0, 0, 0};
    Server().ClearCalls();
    ASSERT_EQ(dialog_->UpdateDataLinksDBMgrFromCache(), 1);
    EXPECT_EQ(ListOf(20), u"9,8,");
    EXPECT_EQ(ListOf(21), c.disabledInput);
    EXPECT_EQ(ListOf(11), u"0,0,");
    const std::vector<drivedb::test::CallRecord> writes = Server().Calls("SetDataLinksList");
    ASSERT_EQ(writes.size(), 8u);
    EXPECT_EQ(writes[0].inputs.at(2), "2");
    EXPECT_EQ(dialog_->m_anInputDatalinksLoaded[0], 9);
  }
  dialog_->m_bIsTolvarDrive = 0;

  // A failed write stops: the trace names the lists already written, the Loaded copies stay.
  dialog_->m_anInputDatalinks[0] = 5;
  Server().AddFault({.operation = "SetDataLinksList", .argEquals = {{1, "22"}}, .hr = E_FAIL});
  EXPECT_EQ(dialog_->UpdateDataLinksDBMgrFromCache(), 0);
  EXPECT_TRUE(Traced(u"list 22 not written; lists written before it: 20, 21"));
  EXPECT_EQ(dialog_->m_anInputDatalinksLoaded[0], 9);
  EXPECT_EQ(Server().Calls("SetDataLinksList").size(), 11u);
}

TEST_F(StdDialogTest, AThirtyTwoBitFirstWordTakesTheSecondWord) {
  ScriptDrive();
  StoreEnables(1, 0, 0, 0);
  StoreList(20, u"2,0,");
  ASSERT_NO_FATAL_FAILURE(OpenDialog(10));
  ASSERT_EQ(dialog_->m_bErrorState, 0);
  // A2 empty: it becomes a read-only copy of A1.
  Grid().choose(4, 2, u"PositionCount - 20");
  EXPECT_EQ(Grid().cell(5, 2).value, u"PositionCount - 20");
  EXPECT_TRUE(Grid().cell(5, 2).readOnly);
  EXPECT_EQ(dialog_->m_anInputDatalinks[0], 20);
  EXPECT_EQ(dialog_->m_anInputDatalinks[1], 20);
  // A 16-bit parameter again: A2 is editable and undefined.
  Grid().choose(4, 2, u"Parameter4 - 4");
  EXPECT_EQ(Grid().cell(5, 2).value, u"Undefined_A2");
  EXPECT_FALSE(Grid().cell(5, 2).readOnly);
  EXPECT_EQ(dialog_->m_anInputDatalinks[1], 0);
  // A2 holding another parameter: the question; No restores A1, Yes mirrors.
  Grid().choose(5, 2, u"Parameter6 - 6");
  EXPECT_EQ(dialog_->m_anInputDatalinks[1], 6);
  AnswerBoxes(kIdNo);
  Grid().choose(4, 2, u"PositionCount - 20");
  EXPECT_TRUE(BoxSaid(u"Parameter 20 is a 32-bit parameter"));
  EXPECT_EQ(Grid().cell(4, 2).value, u"Parameter4 - 4");
  EXPECT_EQ(dialog_->m_anInputDatalinks[0], 4);
  EXPECT_EQ(dialog_->m_anInputDatalinks[1], 6);
  AnswerBoxes(kIdYes);
  Grid().choose(4, 2, u"PositionCount - 20");
  EXPECT_EQ(Grid().cell(5, 2).value, u"PositionCount - 20");
  EXPECT_EQ(dialog_->m_anInputDatalinks[1], 20);
  // The pair of a 32-bit parameter is no duplicate, and it is written twice.
  BOOL duplicate = 1;
  EXPECT_EQ(dialog_->CheckDuplicateDatalinks(&duplicate), 1);
  EXPECT_EQ(duplicate, 0);
  ASSERT_EQ(dialog_->UpdateDataLinksDBMgrFromCache(), 1);
  EXPECT_EQ(ListOf(20), u"20,20,");
  EXPECT_EQ(dialog_->m_bErrorState, 0);
}

TEST_F(StdDialogTest, TypingInASecondWordFindsItsUndefinedEntry) {
  ScriptDrive();
  StoreEnables(1, 0, 0, 0);
  StoreList(20, u"2,3,");
  ASSERT_NO_FATAL_FAILURE(OpenDialog(10));
  Grid().type(5, 2, u"u");
  Grid().commit();
  EXPECT_EQ(Grid().cell(5, 2).value, u"Undefined_A2");
  EXPECT_EQ(dialog_->m_anInputDatalinks[1], 0);
  EXPECT_EQ(dialog_->m_bErrorState, 0);
}

TEST_F(StdDialogTest, DuplicatesOfEnabledDatalinksKeepTheDialogOpen) {
  ScriptDrive();
  StoreEnables(1, 1, 0, 0);
  StoreList(20, u"2,0,");
  StoreList(21, u"2,0,");
  ASSERT_NO_FATAL_FAILURE(OpenDialog(10));
  AnswerBoxes(IDOK);
  Server().ClearCalls();
  dialog_->OnOK();
  EXPECT_TRUE(BoxSaid(u"more than one input datalink word"));
  EXPECT_EQ(dialog_->m_bInOK, 0);
  EXPECT_TRUE(model_.CallsOf("DoCommand(1, 105").empty()) << "nothing was applied";
  EXPECT_TRUE(Server().Calls("SetDataLinksList").empty());
  // Datalink B switched off: no duplicate.
  boxes_.clear();
  Grid().click(6, 1);
  EXPECT_EQ(dialog_->m_anDatalinkEnables[1], 0);
  BOOL duplicate = 1;
  EXPECT_EQ(dialog_->CheckDuplicateDatalinks(&duplicate), 1);
  EXPECT_EQ(duplicate, 0);
  EXPECT_TRUE(boxes_.empty());
}

// A datalink switched off shows none of the words it would carry (they are not exchanged), and switched on again
// shows them as they were chosen.
TEST_F(StdDialogTest, ADatalinkSwitchedOffShowsNoWordsAndSwitchedOnShowsThemAgain) {
  ScriptDrive();
  StoreEnables(1, 0, 0, 0);
  StoreList(20, u"2,3,");
  ASSERT_NO_FATAL_FAILURE(OpenDialog(10));
  const std::u16string input[] = {Grid().cell(4, 2).value, Grid().cell(5, 2).value};
  const std::u16string output[] = {Grid().cell(4, 3).value, Grid().cell(5, 3).value};
  ASSERT_EQ(input[0], u"Parameter2 - 2");
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "switched on again" : "switched off");
    Grid().click(4, 1);
    EXPECT_EQ(dialog_->m_anDatalinkEnables[0], on ? 1 : 0);
    for (ROWCOL word = 0; word < 2; ++word) {
      EXPECT_EQ(Grid().cell(4 + word, 2).value, on ? input[word] : u" ");
      EXPECT_EQ(Grid().cell(4 + word, 3).value, on ? output[word] : u" ");
      EXPECT_EQ(Grid().cell(4 + word, 2).readOnly, !on);
    }
  }
}

TEST_F(StdDialogTest, InvalidCachedParametersAreReportedOnlyWhileEditable) {
  ScriptDrive();
  StoreEnables(1, 0, 0, 0);
  ASSERT_NO_FATAL_FAILURE(OpenDialog(10));
  // Parameter 21 is no output parameter; parameter 20 is no second word with 16-bit words.
  StoreList(10, u"21,0,");
  StoreList(20, u"4,20,");
  AnswerBoxes(IDOK);
  ASSERT_EQ(dialog_->UpdateDataLinksCacheFromDBMgr(TRUE), 1);
  ASSERT_EQ(dialog_->UpdateIOControls(), 1);
  EXPECT_TRUE(BoxSaid(u"Parameter 21 cannot be assigned to this datalink word"));
  EXPECT_TRUE(BoxSaid(u"Parameter 20 cannot be assigned to a second datalink word"));
  EXPECT_EQ(dialog_->m_anOutputDatalinks[0], 0);
  EXPECT_EQ(dialog_->m_anInputDatalinks[1], 0);
  EXPECT_EQ(Grid().cell(4, 3).value, u"Undefined_A1");
  dialog_.reset();

  // The controller online and the module not new: nothing asked, the parameter shown by its database name, and
  // nothing written at OK.
  boxes_.clear();
  session_->SetTessarMode(1);
  drive_->newInProject = false;
  model_.Answer("DoCommand(-1, 134, -1, -1)", S_OK, {20});
  ASSERT_NO_FATAL_FAILURE(OpenDialog(10));
  EXPECT_EQ(dialog_->m_bIsControllerOnline, 1);
  EXPECT_EQ(dialog_->m_bDefinitionEditable, 0);
  StoreList(10, u"21,0,");
  ASSERT_EQ(dialog_->UpdateDataLinksCacheFromDBMgr(TRUE), 1);
  ASSERT_EQ(dialog_->UpdateIOControls(), 1);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(dialog_->m_anOutputDatalinks[0], 21);
  EXPECT_EQ(Grid().cell(4, 3).value, u"speedRef - 21");
  Server().ClearCalls();
  dialog_->m_anInputDatalinks[0] = 7;
  EXPECT_EQ(dialog_->ExtractDatalinksFromDialog(), 1);
  EXPECT_TRUE(Server().Calls("SetDataLinksList").empty());
}

TEST_F(StdDialogTest, TheSettingsAreReadAtOpeningAndWrittenAtClose) {
  ScriptDrive();
  const ScopedProfile profile;
  AfxGetApp()->WriteProfileInt(u"Settings", u"EnglishTagsShown", 5);
  ASSERT_NO_FATAL_FAILURE(OpenDialog(10));
  EXPECT_EQ(kpl::test::WindowView(dialog_->m_hWnd).control(273).checked(), BST_CHECKED);
  EXPECT_EQ(dialog_->m_bSortByName, 1);
  EXPECT_EQ(AfxGetApp()->GetProfileInt(u"Settings", u"EnglishTagsShown", 9), 1u);
  EXPECT_EQ(AfxGetApp()->GetProfileInt(u"Settings", u"SortByName", 9), 9u) << "written only at close";
  kpl::test::WindowView(dialog_->m_hWnd).control(273).click();
  dialog_->DestroyWindow();
  EXPECT_EQ(AfxGetApp()->GetProfileInt(u"Settings", u"SortByName", 9), 0u);
}

TEST_F(StdDialogTest, TheEnglishTagsBoxRereadsTheChoicesAndTheDefaultTags) {
  ScriptDrive(20, 1, 4);
  StoreEnables(1, 0, 0, 0);
  StoreList(20, u"1,0,");
  ASSERT_NO_FATAL_FAILURE(OpenDialog(10));
  ASSERT_EQ(dialog_->m_bErrorState, 0);
  EXPECT_EQ(Grid().cell(4, 2).value, u"OutputFrequency - 1");
  model_.ClearCalls();
  kpl::test::WindowView(dialog_->m_hWnd).control(276).click();
  EXPECT_EQ(dialog_->m_bEnglishTagsShown, 0);
  EXPECT_EQ(Grid().cell(4, 2).value, u"Ausgangsfrequenz - 1");
  EXPECT_NE(Grid().cell(4, 2).choiceList.find(u"Ausgangsfrequenz - 1"), std::u16string::npos);
  EXPECT_FALSE(model_.CallsOf("GetPredefinedTag").empty()) << "the default tag rows follow";
  EXPECT_EQ(dialog_->m_anInputDatalinks[0], 1);
}

// A list write that fails keeps the dialog open with its Loaded copies; the next OK writes again.
TEST_F(StdDialogTest, AFailedWriteKeepsTheDialogOpenAndTheNextOkWritesAgain) {
  ScriptDrive();
  StoreEnables(1, 0, 0, 0);
  ASSERT_NO_FATAL_FAILURE(OpenDialog(10));
  Grid().choose(4, 2, u"Parameter5 - 5");
  AnswerBoxes(IDYES);
  Server().AddFault({.operation = "SetDataLinksList", .argEquals = {{1, "20"}}, .hr = E_FAIL});
  dialog_->OnOK();
  EXPECT_EQ(dialog_->m_bInOK, 0);
  EXPECT_TRUE(model_.CallsOf("DoCommand(1, 105").empty()) << "nothing was applied";
  EXPECT_EQ(dialog_->m_anInputDatalinksLoaded[0], 0);
  EXPECT_TRUE(Traced(u"ERROR: calling SetDataLinksList: 80004005"));
  EXPECT_EQ(kpl::test::WindowView(dialog_->m_hWnd).control(260).text(),
            u"The module definition cannot be edited because an operation failed:\n\n"
            u"CStdDriveModDefDlg::UpdateDataLinksDBMgrFromCache()");
  dialog_->OnOK();
  EXPECT_EQ(ListOf(20), u"5,0,");
  EXPECT_EQ(dialog_->m_anInputDatalinksLoaded[0], 5);
  EXPECT_EQ(model_.CallsOf("DoCommand(3, 113, 1, 1)").size(), 1u);
  EXPECT_EQ(model_.CallsOf("DoCommand(1, 105").size(), 1u);
}

// The whole definition through the plug-in's entry: datalink A enabled with parameter 2 as its first input word,
// the confirmation answered Yes.
TEST_F(StdDialogTest, OkThroughTheEntryWritesTheDatalinksAndMarksTheChanges) {
  ScriptDrive();
  drive_->working.productType = 123;
  drive_->working.productCode = 276;
  drive_->working.typeDefinition.configId = 10;
  CComObjectNoLock<CQuenmoorDlg> entry;
  ModDefDlgResult result{VARIANT_FALSE, VARIANT_FALSE};

  // No database and nothing pending: OK ends the dialog as Cancel does, but is not reported as a Cancel: the host
  // is told that nothing could be applied to a module without its drive device.
  model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {0});
  kpl::test::driver().install([](kpl::test::Session& open) {
    if (open.templateId() == CStdDriveModDefDlg::kTemplateId) open.press(IDOK);
    else open.answer(IDOK);
  });
  EXPECT_EQ(entry.DoModuleDefinition(1033, ModuleUnknown(), ParentComponent(), nullptr, &result),
            kModDefOKFoundNoDevice);
  EXPECT_EQ(result.isDirty, VARIANT_FALSE);

  model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {1});
  model_.ClearCalls();
  bool asked = false;
  InstallGridStepsThenOk({"click 4 1", "choose 4 2 \"Parameter2 - 2\""}, &asked);
  result = {VARIANT_FALSE, VARIANT_FALSE};
  ASSERT_EQ(entry.DoModuleDefinition(1033, ModuleUnknown(), ParentComponent(), nullptr, &result), S_OK);
  ASSERT_TRUE(drive_->editedDefinition.has_value());
  EXPECT_EQ(drive_->editedDefinition->configId, 10) << "the configuration id stays as it was chosen";
  EXPECT_EQ(result.isDirty, VARIANT_TRUE);
  EXPECT_TRUE(asked);
  EXPECT_EQ(ListOf(20), u"2,0,");
  LONG a = 0, b = 0, c = 0, d = 0;
  ASSERT_EQ(peer_->GetDataLinkEnables(adapter_, &a, &b, &c, &d), S_OK);
  EXPECT_EQ(a, 1);
  const std::vector<std::string> commands = model_.CallsOf("DoCommand(3, 1");
  const auto at = [&](const std::string& call) {
    const std::vector<std::string> all = model_.Calls();
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].rfind(call, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  EXPECT_GE(at("DoCommand(3, 113, 1, 1)"), 0);
  EXPECT_GE(at("DoCommand(3, 123, 1, 1)"), 0);
  EXPECT_LT(at("DoCommand(3, 113, 1, 1)"), at("DoCommand(1, 105, 0, 0)"));
  EXPECT_LT(at("DoCommand(3, 123, 1, 1)"), at("DoCommand(1, 105, 0, 0)"));
  // Command and status switched on for the adapter.
  EXPECT_FALSE(Server().Calls("SetDataLinkEnableItem").empty());
}

// A datalink switched on, given a word and switched off again exchanges nothing new: OK asks nothing, writes no
// list and no enables, and tells the host nothing changed.
TEST_F(StdDialogTest, ADatalinkSwitchedOnAndOffAgainChangesNothing) {
  ScriptDrive();
  drive_->working.productType = 123;
  drive_->working.productCode = 276;
  drive_->working.typeDefinition.configId = 10;
  model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {1});
  CComObjectNoLock<CQuenmoorDlg> entry;
  ModDefDlgResult result{VARIANT_FALSE, VARIANT_FALSE};
  const std::u16string listBefore = ListOf(20);
  bool asked = false;
  InstallGridStepsThenOk({"click 4 1", "choose 4 2 \"Parameter2 - 2\"", "click 4 1"}, &asked);
  const HRESULT hr = entry.DoModuleDefinition(1033, ModuleUnknown(), ParentComponent(), nullptr, &result);
  EXPECT_TRUE(hr == S_OK || hr == E_ABORT) << std::hex << hr;
  EXPECT_FALSE(asked);
  EXPECT_EQ(result.isDirty, VARIANT_FALSE);
  EXPECT_TRUE(Server().Calls("SetDataLinksList").empty());
  EXPECT_TRUE(Server().Calls("SetDataLinkEnables").empty());
  EXPECT_EQ(ListOf(20), listBefore);
}

// OKs that switch datalinks on and off and choose their words, then one that switches every datalink off again:
// what the drive database keeps of the drive and its adapter (their configuration as a project stores it: the
// container, the config object, the message stream) is what it was before the first, though each OK that changed
// anything wrote every list. CI runs seeds 1 to 3; KPL_DATALINK_TAKEBACK_SEEDS=N runs seeds 1 to N.
TEST_F(StdDialogTest, OksThatSwitchTheirDatalinksOffAgainLeaveTheStoredConfigurationAsItWas) {
  ScriptDrive();
  const auto stored = [&] {
    std::u16string all;
    for (LONG si : {host_, adapter_})
      for (LONG type : {3011, 3017, 3041}) {
        CComBSTR text;
        LONG value = 0, status = 0;
        EXPECT_EQ(schema_->GetGenericData(si, type, &text, &value, &status), S_OK);
        all += (text.m_str != nullptr ? std::u16string(text.m_str) : std::u16string()) + u"|";
      }
    return all;
  };
  const std::u16string before = stored();
  size_t seeds = 3;
  if (const char* setting = std::getenv("KPL_DATALINK_TAKEBACK_SEEDS")) seeds = std::strtoull(setting, nullptr, 10);
  AnswerBoxes(kIdYes);
  for (size_t seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(static_cast<uint32_t>(seed));
    const int oks = 1 + static_cast<int>(random() % 3);
    for (int ok = 0; ok < oks; ++ok) {
      ASSERT_NO_FATAL_FAILURE(OpenDialog(10));
      for (ROWCOL k = 0; k < 4; ++k)
        if (random() % 2 == 0) Grid().click(4 + 2 * k, 1);
      // Every word of a datalink switched on gets a parameter of its own in its column, so that none is chosen twice.
      for (ROWCOL column : {2u, 3u}) {
        std::vector<int> parameters = {2, 3, 4, 5, 6, 7, 8, 9};
        std::shuffle(parameters.begin(), parameters.end(), random);
        size_t next = 0;
        for (ROWCOL k = 0; k < 4; ++k) {
          if (dialog_->m_anDatalinkEnables[k] == 0) continue;
          for (ROWCOL word = 0; word < 2; ++word) {
            const std::string name = "Parameter" + std::to_string(parameters[next]) + " - " +
                                     std::to_string(parameters[next]);
            ++next;
            Grid().choose(4 + 2 * k + word, column, kpl::Utf16FromUtf8(name));
          }
        }
      }
      dialog_->OnOK();
      EXPECT_EQ(dialog_->m_bErrorState, 0);
      EXPECT_EQ(dialog_->m_bInOK, 0);
      dialog_.reset();
    }
    ASSERT_NO_FATAL_FAILURE(OpenDialog(10));
    for (ROWCOL k = 0; k < 4; ++k)
      if (dialog_->m_anDatalinkEnables[k] != 0) Grid().click(4 + 2 * k, 1);
    dialog_->OnOK();
    dialog_.reset();
    EXPECT_TRUE(stored() == before) << "before " << kpl::Utf8FromUtf16(before) << "\nafter  "
                                    << kpl::Utf8FromUtf16(stored());
  }
}

TEST_F(StdDialogTest, SyncWritesTheEditedDatalinksFirstAndRefreshesThemAfterThePress) {
  ScriptDrive();
  StoreEnables(1, 0, 0, 0);
  StoreList(20, u"2,3,");
  ASSERT_NO_FATAL_FAILURE(OpenDialog(10));
  ASSERT_EQ(dialog_->m_nSelectableDatalinkWords, 8);
  model_.Answer("GetModuleAttribute(3, 101, 0)", S_OK, {static_cast<int>(host_)});
  model_.Answer("GetModuleAttribute(5, 101, 0)", S_OK, {static_cast<int>(english_)});
  int questions = 0;
  kpl::test::driver().install([&](kpl::test::Session& s) {
    if (s.info().kind == kpl::test::ModalKind::MessageBox) {
      boxes_.push_back(s.info().text);
      return s.answer(IDOK);
    }
    if (s.info().templateId == 210) ++questions;
    s.press(293);
  });

  // A failed write of the edited lists stops before the button.
  dialog_->m_anInputDatalinks[0] = 5;
  Server().AddFault({.operation = "SetDataLinksList", .hr = E_FAIL});
  Server().ClearCalls();
  dialog_->SendMessage(WM_COMMAND, 277, 0);
  EXPECT_EQ(questions, 0);
  EXPECT_TRUE(Server().Calls("GetCompletePathToTargetHWND").empty());

  // Written, then the press: the recording drive model loads no online tree, so the synchronisation fails with
  // its report; the lists are read again afterwards.
  Server().ClearFaults();
  dialog_->m_anInputDatalinks[0] = 4;
  Server().ClearCalls();
  boxes_.clear();
  dialog_->SendMessage(WM_COMMAND, 277, 0);
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(ListOf(20).substr(0, 2), u"4,");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], u"The drive on the network could not be read.");
  EXPECT_EQ(dialog_->m_bSyncedToDrive, 0);
  const auto browses = Server().Calls("GetCompletePathToTargetHWND");
  const auto reads = Server().Calls("GetDataLinksList");
  ASSERT_EQ(browses.size(), 1u);
  ASSERT_FALSE(reads.empty());
  EXPECT_GT(reads.back().sequence, browses[0].sequence);
}

}  // namespace
}  // namespace quenmoor_test
