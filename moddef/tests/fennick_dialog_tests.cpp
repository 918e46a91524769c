// The embedded-controller drive's definition dialog: the word layout of a configuration id, the configuration
// id and static-assembly number kept in step, the parameter choices, duplicates, the lists it reads and writes
// at OK, with the drive database stand-in holding the test's drive.
#include "definition/QuenmoorDlg.h"
#include "fennick_dialog_fixture.h"

namespace quenmoor_test {
namespace {

// Opens the dialog on a scripted drive and compares its link arrays, its grid and the link lists
// it writes. Each direction has 21 words: word n of an array appears in grid row n + 1, inputs in
// column 1 and outputs in column 2. The fixture's SetUp scripts one drive with links before each
// test, so a test adds what differs, opens the dialog and then calls its handlers. The order
// matters: answers scripted before OpenDialog shape the opening, later ones reach only the calls
// that follow. Recorded server calls are cleared right before the step whose writes are counted.
std::vector<std::u16string> ChoicesOf(const std::u16string& list) {
  std::vector<std::u16string> choices;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = list.find(u'\n', start);
    // A list without a line break gives one entry, and one ending in a line break gives a last
    // empty entry, since start may equal the size and substr still accepts that.
    choices.push_back(list.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return choices;
}

// Compares whole entries, so "LogicStatus - 7" is not found in "LogicStatus_param - 151".
bool Contains(const std::vector<std::u16string>& choices, std::u16string_view text) {
  return std::find(choices.begin(), choices.end(), text) != choices.end();
}

// Layout 103 is 1 fixed, 12 REAL and 8 INTEGER input words, then 1, 14 and 6 output words. Rows
// count from 1, so the REAL inputs start at 1 + 1 = 2 and the INTEGER inputs at 2 + 12 = 14; for
// the outputs this gives 2 and 2 + 14 = 16.
TEST_F(FennickDialogTest, ConfigurationThreeOffersEnglishChoicesBesideTheFixedMembers) {
  ASSERT_NO_FATAL_FAILURE(OpenDialog(103));
  ASSERT_EQ(dialog_->m_bErrorState, 0) << kpl::Utf8FromUtf16(Explanation()) << kpl::Utf8FromUtf16(trace_->Text());
  EXPECT_EQ(dialog_->m_nFirstRealInputRow, 2);
  EXPECT_EQ(dialog_->m_nFirstIntegerInputRow, 14);
  EXPECT_EQ(dialog_->m_nFirstRealOutputRow, 2);
  EXPECT_EQ(dialog_->m_nFirstIntegerOutputRow, 16);
  EXPECT_EQ(Grid().cell(1, 1).value, u"LogicStatus");
  EXPECT_TRUE(Grid().cell(1, 1).readOnly);
  EXPECT_EQ(Grid().cell(1, 2).value, u"LogicCommand");
  EXPECT_EQ(Grid().cell(2, 1).control, kModDataComboBoxControlId);
  // SetUp stores 1,2,3,... as input links; row 2 is word 1, whose link is 2.
  EXPECT_EQ(Grid().cell(2, 1).value, u"Parameter2 - 2");
  // Only nine input links are stored, filling rows 1 to 9. Row 10 is therefore the first without
  // one, and its number counts within the REAL words from zero: 10 - 2 = 8. In the same way row 15
  // gives INTEGER 15 - 14 = 1.
  EXPECT_EQ(Grid().cell(10, 1).value, u"UndefinedReal08");
  EXPECT_EQ(Grid().cell(15, 1).value, u"UndefinedInteger01");
  EXPECT_TRUE(kpl::test::WindowView(dialog_->m_hWnd).control(273).visible());

  const std::vector<std::u16string> input = ChoicesOf(Grid().cell(2, 1).choiceList);
  ASSERT_FALSE(input.empty());
  EXPECT_EQ(input.front(), u"UndefinedReal00");
  EXPECT_EQ(ChoicesOf(Grid().cell(14, 1).choiceList).front(), u"UndefinedInteger00");
  // The fixed input word's name and link are no input choice; 151 stays, marked; other kinds and the
  // parameters not offered stay out.
  EXPECT_FALSE(Contains(input, u"LogicStatus - 7"));
  // Parameter 1 is the link stored for word 0, the fixed input word, so it may not be chosen again
  // for a REAL or INTEGER word.
  EXPECT_FALSE(Contains(input, u"Parameter1 - 1"));
  EXPECT_TRUE(Contains(input, u"LogicStatus_param - 151"));
  EXPECT_FALSE(Contains(input, u"outputonly - 31"));
  EXPECT_FALSE(Contains(input, u"TextValue - 32"));
  EXPECT_FALSE(Contains(input, u"Hidden - 33"));
  // The exclusions depend on the direction. The fixed output member is named LogicCommand, so
  // parameter 7 keeps its plain name here, and parameter 31, which is output only, appears.
  const std::vector<std::u16string> output = ChoicesOf(Grid().cell(2, 2).choiceList);
  EXPECT_TRUE(Contains(output, u"LogicStatus - 7"));
  EXPECT_TRUE(Contains(output, u"outputonly - 31")) << kpl::Utf8FromUtf16(Grid().cell(2, 2).choiceList);
  EXPECT_FALSE(Contains(output, u"Parameter11 - 11")) << "the fixed output word's link";
  // Ordered as strcasecmp orders them.
  for (size_t i = 2; i < input.size(); ++i) {
    // The loop begins by comparing entries 1 and 2, because entry 0 is the undefined choice and
    // stands outside the order. The strict comparison also fails on two names that differ only in
    // case.
    const std::string a = kpl::Utf8FromUtf16(input[i - 1]), b = kpl::Utf8FromUtf16(input[i]);
    EXPECT_LT(strcasecmp(a.c_str(), b.c_str()), 0) << a << " / " << b;
  }
  // By number when the box is cleared.
  ::SendMessageW(::GetDlgItem(dialog_->m_hWnd, 273), BM_SETCHECK, BST_UNCHECKED, 0);
  // Called by hand because BM_SETCHECK changes the mark without sending a click notification.
  dialog_->OnSortByName();
  EXPECT_EQ(Grid().cell(2, 1).value, u"2 - Parameter2");
  // Parameter 1 is held back for the fixed word, so 2 is the lowest number on offer.
  EXPECT_EQ(ChoicesOf(Grid().cell(2, 1).choiceList)[1], u"2 - Parameter2");
}

// Parameter 2 is the only one with a German name, "Zwei", which makes it the one that shows which
// language the choices came from. ScriptGermanDrive has to run before the dialog opens, since it
// changes the instance the model reports.
TEST_F(FennickDialogTest, TheChoicesKeepTheirEnglishNamesWhileTheDrivesLanguageIsShown) {
  ASSERT_NO_FATAL_FAILURE(ScriptGermanDrive());
  const ScopedProfile profile;
  AfxGetApp()->WriteProfileInt(u"Settings", u"EnglishTagsShown", 0);
  ASSERT_NO_FATAL_FAILURE(OpenDialog(103));
  ASSERT_EQ(dialog_->m_bErrorState, 0) << kpl::Utf8FromUtf16(Explanation());
  EXPECT_EQ(kpl::test::WindowView(dialog_->m_hWnd).control(276).checked(), BST_UNCHECKED);
  // ScriptGermanDrive has replaced host_ with the German instance; the English one is reached
  // through the answer for tree 5.
  EXPECT_EQ(dialog_->m_nCachedSchemaInstance, host_) << "the German drive";
  EXPECT_EQ(Grid().cell(2, 1).value, u"Parameter2 - 2");
  EXPECT_FALSE(Contains(ChoicesOf(Grid().cell(2, 1).choiceList), u"Zwei - 2"));
}

TEST_F(FennickDialogTest, AConfigurationChangeWritesItsNumberAndRereadsTheLinksOfThatAssembly) {
  // Lists 2 and 1 are stored in whichever assembly is active, so 18 is made active while its links
  // are stored. Then 16 is put back, so that the dialog opens on the assembly belonging to id 100.
  ASSERT_EQ(peer_->SetActiveSANumber(host_, 18), S_OK);
  StoreLinks(2, u"1,21,22,");
  StoreLinks(1, u"11,23,");
  ASSERT_EQ(peer_->SetActiveSANumber(host_, 16), S_OK);
  ASSERT_NO_FATAL_FAILURE(OpenDialog(100));
  ASSERT_EQ(dialog_->m_bErrorState, 0) << kpl::Utf8FromUtf16(Explanation()) << kpl::Utf8FromUtf16(trace_->Text());
  // Layout 100 has six fixed input words, so the REAL words begin in row 7.
  EXPECT_EQ(dialog_->m_nFirstRealInputRow, 7);
  ASSERT_EQ(dialog_->GetTypeDefinition()->put_ConfigID(103), S_OK);
  // Setting the id on the type definition is followed by this call, through which the dialog takes
  // up the new id: it writes assembly number 18, reads layout 103 and loads that assembly's links.
  ASSERT_EQ(dialog_->OnFieldChange(0), S_OK);
  EXPECT_EQ(ActiveNumber(), 18);
  EXPECT_EQ(dialog_->m_bEmbeddedIOChanged, 1);
  EXPECT_EQ(dialog_->m_nFirstRealInputRow, 2);
  EXPECT_EQ(dialog_->m_nFirstIntegerInputRow, 14);
  EXPECT_EQ(dialog_->m_nFirstRealOutputRow, 2);
  EXPECT_EQ(dialog_->m_nFirstIntegerOutputRow, 16);
  EXPECT_EQ(dialog_->m_anInputSALinks[1], 21);
  // The loaded copy is refreshed as well, so the links of the new assembly count as the starting
  // point and not as an edit by the user.
  EXPECT_EQ(dialog_->m_anInputSALinksLoaded[2], 22);
  EXPECT_EQ(Grid().cell(2, 2).value, u"Parameter23 - 23");
}

// One assembly number belongs to two ids, and the id before the call decides between them: number
// 19 turns 106 into 107 but 101 into 102. No id belongs to number 20, so the call returns 0,
// raises the error state and leaves 106 in place.
TEST_F(FennickDialogTest, TheActiveNumberSetsTheIdOfTheColumnInUseAndAnUnknownNumberKeepsTheId) {
  struct Case {
    long activeNumber, before, after;
    int result;
  };
  ASSERT_NO_FATAL_FAILURE(OpenDialog(100));
  for (const Case c : {Case{19, 106, 107, 1}, Case{19, 101, 102, 1}, Case{32, 100, 104, 1}, Case{20, 106, 106, 0}}) {
    SCOPED_TRACE(c.activeNumber * 1000 + c.before);
    dialog_->m_bErrorState = 0;
    ScriptPeer().ScriptActiveNumber(dialog_->m_nCachedSchemaInstance, c.activeNumber);
    // The id is held both in the dialog and in the type definition. Both start from the same
    // value, and both are checked afterwards.
    dialog_->m_lConfigID = c.before;
    ASSERT_EQ(dialog_->GetTypeDefinition()->put_ConfigID(c.before), S_OK);
    EXPECT_EQ(dialog_->UpdateConfigIDFromDBMgr(), c.result);
    EXPECT_EQ(dialog_->m_lConfigID, c.after);
    LONG written = 0;
    ASSERT_EQ(dialog_->GetTypeDefinition()->get_ConfigID(&written), S_OK);
    EXPECT_EQ(written, c.after);
    EXPECT_EQ(dialog_->m_bErrorState, c.result == 0);
    // Needed before the next round: ScriptPeer saves the dialog's current peer as the original,
    // and without this it would save the scripted one.
    RestorePeer();
  }
  EXPECT_NE(Explanation().find(u"CFennickModDefDlg::UpdateConfigIDFromDBMgr()"), std::u16string::npos);
}

// A synchronisation or a database creation leaves the model with a new cache tree, here one running static
// assembly 19 with links of its own: the dialog takes the id of that number in the column in use, and the links
// of the new tree; after a synchronisation the links loaded at opening stay, so that OK writes what it brought.
TEST_F(FennickDialogTest, ASyncOrADatabaseCreationTakesTheIdOfTheNewTreesActiveNumber) {
  struct Case {
    const char* name;
    bool sync;
    long before, after;
  };
  const Case cases[] = {{"sync, 106", true, 106, 107}, {"sync, 101", true, 101, 102},
                        {"creation, 106", false, 106, 107}, {"creation, 101", false, 101, 102}};
  // SetUp gives no layout for these ids, so their word counts would be 0. They get the counts of
  // id 102: 1 + 12 + 8 and 0 + 12 + 9, both 21.
  for (long id : {101, 106, 107}) ScriptLayout(id, {1, 12, 8, 0, 12, 9});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LONG created = 0;
    ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 60, 0, 0, 2, 1, &created), S_OK);
    // The number comes first because the two lists below go to the active assembly of the new
    // instance.
    ASSERT_EQ(peer_->SetActiveSANumber(created, 19), S_OK);
    ASSERT_NO_FATAL_FAILURE(StoreLinks(2, u"0,21,22,", created));
    ASSERT_NO_FATAL_FAILURE(StoreLinks(1, u"23,", created));
    ASSERT_NO_FATAL_FAILURE(OpenDialog(c.before));
    ASSERT_EQ(dialog_->m_bErrorState, 0) << kpl::Utf8FromUtf16(Explanation()) << kpl::Utf8FromUtf16(trace_->Text());
    // Copied before the new tree is announced, to be compared with what the synchronisation
    // leaves.
    const auto loadedInputs = dialog_->m_anInputSALinksLoaded;
    // Scripted only after opening, so that the dialog opens on the old tree and meets the new one
    // through the command.
    model_.Answer("GetModuleAttribute(3, 101, 0)", S_OK, {static_cast<int>(created)});
    model_.Answer("GetModuleAttribute(5, 101, 0)", S_OK, {static_cast<int>(created)});
    if (c.sync) {
      // The question is cancelled: the dialog reads the model's trees afterwards whatever the button did.
      AnswerBoxes(IDCANCEL);
      dialog_->SendMessage(WM_COMMAND, 277, 0);
    } else {
      // The creation case starts with no cached instance, so the instance found afterwards must
      // come from the model's answers.
      dialog_->m_nCachedSchemaInstance = 0;
      dialog_->m_nCachedEnglishSchemaInstance = 0;
      // A fault carrying S_OK lets the creation call report success; the tree it would leave is
      // the one prepared above.
      Server().AddFault({.operation = "CreateDBFromDriveHWND", .hr = S_OK});
      AnswerBoxes(IDYES);
      dialog_->SendMessage(WM_COMMAND, 275, 0);
      EXPECT_EQ(dialog_->m_bDatabaseCreated, 1);
    }
    EXPECT_EQ(dialog_->m_nCachedSchemaInstance, created);
    EXPECT_EQ(dialog_->m_lConfigID, c.after);
    LONG written = 0;
    ASSERT_EQ(dialog_->GetTypeDefinition()->get_ConfigID(&written), S_OK);
    EXPECT_EQ(written, c.after);
    EXPECT_EQ(dialog_->m_bErrorState, 0) << kpl::Utf8FromUtf16(Explanation()) << kpl::Utf8FromUtf16(trace_->Text());
    EXPECT_EQ(dialog_->m_anInputSALinks[1], 21);
    EXPECT_EQ(dialog_->m_anOutputSALinks[0], 23);
    if (c.after == 102) {
      EXPECT_EQ(Grid().cell(2, 1).value, u"Parameter21 - 21");
      // Layout 102 has no fixed output word, so output word 0 is already a linked word and shows
      // its parameter in row 1.
      EXPECT_EQ(Grid().cell(1, 2).value, u"Parameter23 - 23");
    }
    if (c.sync) {
      EXPECT_EQ(dialog_->m_anInputSALinksLoaded, loadedInputs);
      if (c.after == 102) {
        Server().ClearCalls();
        // The current links come from the new tree while the loaded ones date from the opening.
        // This difference makes the call write both lists, and they go to the new instance.
        EXPECT_EQ(dialog_->ExtractSALinksFromDialog(), 1);
        const auto writes = Server().Calls("SetDataLinksList");
        ASSERT_EQ(writes.size(), 2u);
        EXPECT_EQ(writes[0].inputs[0], std::to_string(created));
        EXPECT_EQ(writes[0].inputs[3].substr(0, 7), "0,21,22");
      }
    } else {
      EXPECT_EQ(dialog_->m_anInputSALinksLoaded, dialog_->m_anInputSALinks);
    }
    Server().ClearFaults();
    dialog_.reset();
    // Without these two resets the next case would already open on the tree created here.
    model_.Answer("GetModuleAttribute(3, 101, 0)", S_OK, {0});
    model_.Answer("GetModuleAttribute(5, 101, 0)", S_OK, {0});
  }
}

// With layout 102 the linked input words are 1 to 20, word 0 being fixed, while the linked output
// words are 0 to 20.
TEST_F(FennickDialogTest, DuplicatesInTheLinkedWordsKeepOkFromWriting) {
  ASSERT_NO_FATAL_FAILURE(OpenDialog(102));
  ASSERT_EQ(dialog_->m_bErrorState, 0) << kpl::Utf8FromUtf16(Explanation()) << kpl::Utf8FromUtf16(trace_->Text());
  EXPECT_EQ(dialog_->m_nFirstRealOutputRow, 1) << "no fixed output word";
  EXPECT_EQ(Grid().cell(1, 2).control, kModDataComboBoxControlId);
  struct Case {
    bool output;
    int first, second;
    const char16_t* text;
  };
  AnswerBoxes(IDOK);
  // Input words 1 and 13 are the first REAL and the first INTEGER word (1 + 12 = 13), so a repeat
  // is found across the two kinds. The output cases take in both ends of the range, words 0 and
  // 20.
  for (const Case c : {Case{false, 1, 13, u"more than one input word"}, Case{true, 0, 1, u"more than one output word"},
                       Case{true, 0, 20, u"more than one output word"}}) {
    SCOPED_TRACE(c.first * 100 + c.second);
    // Emptied so that a message from the previous case cannot satisfy the checks below.
    boxes_.clear();
    dialog_->m_anInputSALinks.fill(0);
    dialog_->m_anOutputSALinks.fill(0);
    auto& links = c.output ? dialog_->m_anOutputSALinks : dialog_->m_anInputSALinks;
    links[static_cast<size_t>(c.first)] = 5;
    links[static_cast<size_t>(c.second)] = 5;
    BOOL duplicate = 0;
    // The return value 1 says that the check itself ran; the finding comes back through the
    // argument.
    EXPECT_EQ(dialog_->CheckDuplicateSAlinks(&duplicate), 1);
    EXPECT_EQ(duplicate, 1);
    EXPECT_TRUE(BoxSaid(c.text));
    EXPECT_TRUE(BoxSaid(u"Static Assembly"));
    Server().ClearCalls();
    dialog_->OnOK();
    EXPECT_TRUE(Server().Calls("SetDataLinksList").empty());
  }
  // The fixed input word does not count.
  dialog_->m_anOutputSALinks.fill(0);
  dialog_->m_anInputSALinks.fill(0);
  dialog_->m_anInputSALinks[0] = 5;
  dialog_->m_anInputSALinks[1] = 5;
  BOOL duplicate = 0;
  EXPECT_EQ(dialog_->CheckDuplicateSAlinks(&duplicate), 1);
  // The remaining words all hold 0, so this also shows that 0 means no link and may repeat.
  EXPECT_EQ(duplicate, 0);
}

// Layout 105 has 6 fixed, 9 REAL and 6 INTEGER input words, so these start in rows 7 and 16. The
// outputs have 6, 10 and 5, so the INTEGER words start in row 17 and row 21 is number 4.
TEST_F(FennickDialogTest, UnassignedConfigurationsShowStaticWordsAndWriteNoLinks) {
  ASSERT_NO_FATAL_FAILURE(OpenDialog(105));
  ASSERT_EQ(dialog_->m_bErrorState, 0) << kpl::Utf8FromUtf16(Explanation()) << kpl::Utf8FromUtf16(trace_->Text());
  EXPECT_FALSE(kpl::test::WindowView(dialog_->m_hWnd).control(273).visible());
  EXPECT_EQ(Grid().cell(7, 1).value, u"REAL word 0");
  EXPECT_EQ(Grid().cell(16, 1).value, u"INTEGER word 0");
  EXPECT_EQ(Grid().cell(21, 2).value, u"INTEGER word 4");
  EXPECT_TRUE(Grid().cell(7, 1).readOnly);
  EXPECT_NE(Explanation().find(u"no parameters are assigned"), std::u16string::npos);
  // Makes the current links differ from the loaded ones; without a difference, the absence of a
  // write would prove nothing.
  dialog_->m_anInputSALinks[7] = 20;
  AnswerBoxes(IDYES);
  Server().ClearCalls();
  dialog_->OnOK();
  EXPECT_TRUE(Server().Calls("SetDataLinksList").empty());
}

// Each direction must add up to exactly 21 words. Here the inputs give 1 + 10 + 9 = 20, which is
// noticed at the last input count, attribute 120. The trace shows 80004005 although the model
// answered S_OK, because it is the sum that fails.
TEST_F(FennickDialogTest, CountsThatDoNotFillTheAssemblyFailTheLayout) {
  ASSERT_NO_FATAL_FAILURE(OpenDialog(100));
  ScriptLayout(104, {1, 10, 9, 1, 11, 9});
  EXPECT_EQ(dialog_->GetIOMemberData(104), 0);
  EXPECT_EQ(dialog_->m_bErrorState, 1);
  EXPECT_TRUE(Traced(u"  --CFennickModDefDlg::GetIOMemberData 05 - ERROR: Call to GetModuleAttribute(3, 120, 104): 80004005"));
  EXPECT_NE(Explanation().find(u"CFennickModDefDlg::GetIOMemberData()"), std::u16string::npos);
  dialog_->m_bErrorState = 0;
  // Now the inputs fit and the outputs give 1 + 11 + 8 = 20, so the failure moves on to attribute
  // 123. The error state was cleared first to separate the two attempts.
  ScriptLayout(104, {1, 10, 10, 1, 11, 8});
  EXPECT_EQ(dialog_->GetIOMemberData(104), 0);
  EXPECT_TRUE(Traced(u"GetIOMemberData 06 - ERROR: Call to GetModuleAttribute(3, 123, 104)"));
}

// An online drive blocks the write even for a new module. With the controller online the links are
// written only in the last case, version 17 with a new module; version 16 or an existing module
// blocks them.
TEST_F(FennickDialogTest, OkWritesChangedLinksUnlessTheDriveOrControllerLocksThem) {
  struct Case {
    const char* name;
    int controllerOnline, modelOnline, version, isNew;
    bool writes;
  };
  const Case cases[] = {{"offline", 0, 0, 20, 0, true},
                        {"model online", 0, 1, 20, 1, false},
                        {"controller online, old project", 1, 0, 16, 1, false},
                        {"controller online, module not new", 1, 0, 17, 0, false},
                        {"controller online, new module", 1, 0, 17, 1, true}};
  AnswerBoxes(IDYES);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(OpenDialog(100));
    ASSERT_EQ(dialog_->m_bErrorState, 0) << kpl::Utf8FromUtf16(Explanation()) << kpl::Utf8FromUtf16(trace_->Text());
    model_.Answer("GetModuleAttributeFlag(1, 101, 0, 0)", S_OK, {c.modelOnline});
    model_.Answer("DoCommand(-1, 134, -1, -1)", S_OK, {c.version});
    model_.Answer("GetModuleAttributeFlag(1, 108, 0, 0)", S_OK, {c.isNew});
    // The same state is given to the dialog's members, the model's answers and the host's drive,
    // so that they agree whichever one is consulted.
    dialog_->m_bIsControllerOnline = c.controllerOnline;
    dialog_->m_bIsNewModule = c.isNew;
    drive_->newInProject = c.isNew != 0;
    // Word 6 is the first REAL input word of layout 100, where link 8 becomes 20. Output word 20,
    // below, is the last INTEGER word and had no link.
    dialog_->m_anInputSALinks[6] = 20;
    dialog_->m_anOutputSALinks[20] = 30;
    Server().ClearCalls();
    EXPECT_EQ(dialog_->ExtractSALinksFromDialog(), 1);
    const auto writes = Server().Calls("SetDataLinksList");
    if (c.writes) {
      ASSERT_EQ(writes.size(), 2u);
      EXPECT_EQ(writes[0].inputs[1], "2");
      EXPECT_EQ(writes[0].inputs[2], "21");
      EXPECT_EQ(writes[1].inputs[1], "1");
      // What was written as list 2 is read back as list 6, and list 1 as list 5, filled up with
      // zeros to 21 numbers.
      EXPECT_EQ(ListOf(6), u"1,2,3,4,5,6,20,9,10,0,0,0,0,0,0,0,0,0,0,0,0,");
      EXPECT_EQ(ListOf(5), u"11,12,13,14,15,16,17,0,0,0,0,0,0,0,0,0,0,0,0,0,30,");
      EXPECT_EQ(dialog_->m_bEmbeddedIOChanged, 1);
      EXPECT_EQ(dialog_->m_anInputSALinksLoaded, dialog_->m_anInputSALinks);
      // Puts the starting links back, or the next case would open with 20 and 30 already stored
      // and see no change.
      StoreLinks(2, u"1,2,3,4,5,6,8,9,10,");
      StoreLinks(1, u"11,12,13,14,15,16,17,");
    } else {
      EXPECT_TRUE(writes.empty());
    }
    dialog_.reset();
  }
}

// Links are written when they differ from the loaded copy. If a failed write updated that copy,
// the next OK would find no difference and the edit would be lost.
TEST_F(FennickDialogTest, AFailedWriteKeepsTheLoadedLinksSoTheNextOkWritesAgain) {
  ASSERT_NO_FATAL_FAILURE(OpenDialog(100));
  dialog_->m_anInputSALinks[6] = 20;
  const auto loaded = dialog_->m_anInputSALinksLoaded;
  Server().AddFault({.operation = "SetDataLinksList"});
  EXPECT_EQ(dialog_->ExtractSALinksFromDialog(), 0);
  EXPECT_EQ(dialog_->m_anInputSALinksLoaded, loaded);
  EXPECT_TRUE(Traced(u"  --CFennickModDefDlg::UpdateSAlinksDBMgrFromCache 01 - ERROR: calling SetDataLinksList: 80004005"));
}

TEST_F(FennickDialogTest, ListTextsKeepTwentyOneWordsAndAnEmptyInputListIsExplained) {
  ASSERT_NO_FATAL_FAILURE(OpenDialog(100));
  compare_test::ScriptedListPeer& peer = ScriptPeer();
  const LONG si = dialog_->m_nCachedSchemaInstance;
  // Twenty-three numbers for 21 words: those up to word 20 are kept, so the last one kept is 21,
  // and the other two are only traced.
  peer.Script(si, 6, false, u"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,");
  // The text "x5" is no number and is read as 0, no link, without failing the call.
  peer.Script(si, 5, false, u"4,x5,");
  EXPECT_EQ(dialog_->UpdateSAlinksCacheFromDBMgr(TRUE), 1);
  EXPECT_EQ(dialog_->m_anInputSALinks[20], 21);
  EXPECT_EQ(dialog_->m_anOutputSALinks[0], 4);
  EXPECT_EQ(dialog_->m_anOutputSALinks[1], 0);
  EXPECT_EQ(dialog_->m_anOutputSALinksLoaded[0], 4);
  EXPECT_TRUE(Traced(u"list 6 holds 2 numbers past word 20"));
  peer.Script(si, 6, false, u"");
  // An empty input list is an error, unlike a list that is too long or holds an unreadable entry.
  EXPECT_EQ(dialog_->UpdateSAlinksCacheFromDBMgr(TRUE), 0);
  EXPECT_EQ(dialog_->m_bErrorState, 1);
  EXPECT_NE(Explanation().find(u"holds no input static-assembly links"), std::u16string::npos);
  RestorePeer();
}

TEST_F(FennickDialogTest, CachedLinksOutsideTheChoicesAreClearedOfflineAndShownOrRefusedOnline) {
  // Parameter 33 exists in the drive but is not among the choices. The list is stored before
  // opening so that the dialog meets it there.
  StoreLinks(2, u"1,2,3,4,5,6,33,");
  ASSERT_NO_FATAL_FAILURE(OpenDialog(100));
  AnswerBoxes(IDOK);
  // Offline at opening: reported and cleared (word 6 is the first REAL input word).
  dialog_->m_anInputSALinks[6] = 33;
  EXPECT_EQ(dialog_->UpdateSAlinksCacheAndChoicesCacheFromDBMgr(), 1);
  EXPECT_TRUE(BoxSaid(u"Parameter 33"));
  EXPECT_EQ(dialog_->m_anInputSALinks[6], 0);
  // Online: an input link is shown by its database name, an output link is an error.
  dialog_->m_bIsControllerOnline = 1;
  dialog_->m_anInputSALinks[6] = 33;
  EXPECT_EQ(dialog_->UpdateIOControls(), 1);
  EXPECT_NE(Grid().cell(7, 1).value.find(u"33"), std::u16string::npos);
  // The same parameter in the first REAL output word makes the update return 0 and raises the
  // error state.
  dialog_->m_anOutputSALinks[6] = 33;
  EXPECT_EQ(dialog_->UpdateSAlinksControlsFromCache(), 0);
  EXPECT_EQ(dialog_->m_bErrorState, 1);
}

TEST_F(FennickDialogTest, SortByNameIsWrittenBackWhenReadAndAtClose) {
  const ScopedProfile profile;
  CWinApp* app = AfxGetApp();
  ASSERT_NE(app, nullptr);
  app->WriteProfileInt(u"Settings", u"SortByName", 0);
  app->WriteProfileInt(u"Settings", u"EnglishTagsShown", 3);
  ASSERT_NO_FATAL_FAILURE(OpenDialog(100));
  EXPECT_EQ(dialog_->m_bSortByName, 0);
  // The stored 3 comes back as 1, so the value is reduced to 0 or 1 on reading. The default 9
  // would reveal a missing entry.
  EXPECT_EQ(app->GetProfileInt(u"Settings", u"EnglishTagsShown", 9), 1u) << "written back when read";
  // Changed behind the open dialog: if closing wrote this setting, the 0 would be replaced by the
  // 1 read at opening.
  app->WriteProfileInt(u"Settings", u"EnglishTagsShown", 0);
  EXPECT_EQ(app->GetProfileInt(u"Settings", u"SortByName", 9), 0u) << "written back when read";
  // A value the dialog would not write itself, so finding 1 at the end shows that the setting was
  // written after this point.
  app->WriteProfileInt(u"Settings", u"SortByName", 7);
  kpl::test::WindowView(dialog_->m_hWnd).control(273).click();
  EXPECT_EQ(dialog_->m_bSortByName, 1);
  dialog_->DestroyWindow();
  EXPECT_EQ(app->GetProfileInt(u"Settings", u"SortByName", 9), 1u);
  EXPECT_EQ(app->GetProfileInt(u"Settings", u"EnglishTagsShown", 9), 0u) << "not written at close";
}

}  // namespace
}  // namespace quenmoor_test

namespace quenmoor_test {
namespace {

// Through the plug-in's entry: a link chosen in the grid is written under list 2, reads back from list 6, and the
// host flag 119 marks the changed I/O data.
TEST_F(FennickDialogTest, OkThroughTheEntryWritesTheChosenLinkAndMarksTheIOData) {
  drive_->working.productType = 125;
  drive_->working.typeDefinition.configId = 100;
  CComObjectNoLock<CQuenmoorDlg> entry;
  ModDefDlgResult result{VARIANT_FALSE, VARIANT_FALSE};
  model_.ClearCalls();
  Server().ClearCalls();
  // Installed before the entry is called, because DoModuleDefinition returns only after the dialog
  // has closed. Windows with another template are answered with Yes, and only the drive's own
  // dialog gets the grid step and OK.
  kpl::test::driver().install([&](kpl::test::Session& open) {
    if (open.templateId() != CFennickModDefDlg::kTemplateId) {
      open.answer(IDYES);
      return;
    }
    // Row 7, column 1 is input word 6, so the seventh number of the list changes from 8 to 20. An
    // empty string means the step succeeded.
    EXPECT_EQ(kpl::test::runGridStep(open.hwnd(), 221, "choose 7 1 \"Parameter20 - 20\""), "");
    open.press(IDOK);
  });
  ASSERT_EQ(entry.DoModuleDefinition(1033, ModuleUnknown(), ParentComponent(), nullptr, &result), S_OK);
  EXPECT_EQ(result.isDirty, VARIANT_TRUE);
  EXPECT_EQ(ListOf(6), u"1,2,3,4,5,6,20,9,10,0,0,0,0,0,0,0,0,0,0,0,0,");
  EXPECT_EQ(ListOf(5), u"11,12,13,14,15,16,17,0,0,0,0,0,0,0,0,0,0,0,0,0,0,");
  const auto writes = Server().Calls("SetDataLinksList");
  // Only an input link was changed, yet both lists are written, input first; the output list keeps
  // its links and gains the zeros up to 21.
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].inputs[1], "2");
  EXPECT_EQ(writes[1].inputs[1], "1");
  EXPECT_FALSE(model_.CallsOf("DoCommand(3, 119, 1, 1)").empty());
}

}  // namespace
}  // namespace quenmoor_test
