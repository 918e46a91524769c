// The classic datalinks of the rating-coded drive RAT144 behind adapter 0/28: the grid and its word cells, the
// enables written to the adapter (a disabled datalink's words cleared in the drive), a word's parameter edited
// through the server's editor, duplicates among enabled words only, the English-tags box and its setting, and an
// OK whose only change is the datalinks.
#include "rating_drive_dialog_fixture.h"

namespace quenmoor_test {
namespace {

// The drive's datalink parameters of word 1 of datalinks A and B: inputs from lists 20 and 21, outputs from
// lists 10 and 11.
constexpr LONG kInputA1 = 308, kInputB1 = 310, kInputB2 = 311, kOutputB1 = 302;
constexpr char16_t kInputDuplicate[] = u"A parameter is assigned to more than one input datalink word.";

class ClassicDatalinksTest : public RatingDialogTest {
 protected:
  // A configuration whose data types follow the datalinks: a classic one offers none.
  ClassicDatalinksTest() { configId_ = 10; }
  // Opens the dialog, then gives the cache tree's adapter these enables and the drive these values, and
  // refreshes the dialog's I/O controls, which read both again.
  void OpenWith(std::vector<LONG> enables, std::vector<std::pair<LONG, LONG>> values = {}) {
    ASSERT_NO_FATAL_FAILURE(OpenDialog());
    ASSERT_EQ(peer_->SetDataLinkEnables(AdapterInstance(3), enables[0], enables[1], enables[2], enables[3]), S_OK);
    for (const auto& [parameter, value] : values)
      ASSERT_NO_FATAL_FAILURE(StoreValue(dialog_->m_nCachedSchemaInstance, parameter, value));
    ASSERT_TRUE(dialog_->UpdateIOControls());
  }
  kpl::test::GridView DialogGrid() const { return Grid(dialog_->m_hWnd); }
  // The box is hidden for an English drive: its click is sent as the box would send it.
  void UntickEnglishTags() {
    HWND box = kpl::test::WindowView(dialog_->m_hWnd).control(276).hwnd();
    ::SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
    ::SendMessageW(dialog_->m_hWnd, WM_COMMAND, MAKEWPARAM(276, BN_CLICKED), reinterpret_cast<LPARAM>(box));
  }
};

TEST_F(ClassicDatalinksTest, TheGridShowsEachWordOfAnEnabledDatalinkByNameOrAsUndefined) {
  ASSERT_NO_FATAL_FAILURE(OpenWith({1, 1, 1, 0}, {{kInputB1, 12}}));
  EXPECT_EQ(DialogGrid().rows(), 11u);
  EXPECT_EQ(dialog_->m_anInputDatalinkParameters[0], kInputA1) << "read from the parameter lists";
  EXPECT_EQ(dialog_->m_anOutputDatalinkParameters[2], kOutputB1);
  const char16_t* undefined[] = {u"Undefined_A1", u"Undefined_A2", u"Undefined_B1",
                                 u"Undefined_B2", u"Undefined_C1", u"Undefined_C2"};
  for (ROWCOL word = 0; word < 6; ++word) {
    SCOPED_TRACE(word);
    EXPECT_EQ(DialogGrid().cell(4 + word, 3).value, undefined[word]);
    EXPECT_EQ(DialogGrid().cell(4 + word, 3).control, 10);
    EXPECT_FALSE(DialogGrid().cell(4 + word, 3).readOnly);
    EXPECT_EQ(DialogGrid().cell(4 + word, 2).value, word == 2 ? u"Parameter12" : undefined[word]);
  }
  // Datalink D is disabled: blank locked cells, its box unticked.
  EXPECT_EQ(DialogGrid().cell(10, 2).value, u" ");
  EXPECT_TRUE(DialogGrid().cell(11, 3).readOnly);
  EXPECT_EQ(DialogGrid().cell(10, 1).control, GX_IDS_CTRL_CHECKBOX);
  EXPECT_EQ(DialogGrid().cell(10, 1).value, u"0");
  EXPECT_EQ(DialogGrid().cell(6, 1).value, u"1");
  EXPECT_EQ(DialogGrid().cell(0, 1).value, u"Datalink");
  EXPECT_EQ(DialogGrid().cell(4, 1).choiceList, u"Datalink A");
}

TEST_F(ClassicDatalinksTest, DisablingADatalinkClearsItsWordsInTheDriveAndBlanksThem) {
  ASSERT_NO_FATAL_FAILURE(OpenWith({1, 1, 0, 0}, {{kInputB1, 12}, {kOutputB1, 13}}));
  const int cache = dialog_->m_nCachedSchemaInstance;
  Server().ClearCalls();
  DialogGrid().click(6, 1);
  EXPECT_EQ(dialog_->m_anDatalinkEnables[1], 0);
  EXPECT_EQ(EnablesOf(AdapterInstance(3)), (std::vector<LONG>{1, 0, 0, 0}));
  EXPECT_EQ(ValueOf(cache, kInputB1), 0);
  EXPECT_EQ(ValueOf(cache, kOutputB1), 0);
  // Only the words that held a value were written.
  EXPECT_EQ(Server().Calls("SetParameterValue").size(), 2u);
  for (ROWCOL row : {6u, 7u})
    for (ROWCOL column : {2u, 3u}) {
      EXPECT_EQ(DialogGrid().cell(row, column).value, u" ");
      EXPECT_TRUE(DialogGrid().cell(row, column).readOnly);
    }
  EXPECT_EQ(DialogGrid().cell(4, 2).value, u"Undefined_A1") << "datalink A stays";
}

// A word whose parameter the drive does not let go keeps it, and the dialog says that the operation failed.
TEST_F(ClassicDatalinksTest, AWordTheDriveDoesNotClearIsExplainedAndKeepsItsParameter) {
  ASSERT_NO_FATAL_FAILURE(OpenWith({1, 1, 0, 0}, {{kInputB1, 12}, {kOutputB1, 13}}));
  const int cache = dialog_->m_nCachedSchemaInstance;
  Server().AddFault({.operation = "SetParameterValue", .hr = E_FAIL, .times = -1});
  DialogGrid().click(6, 1);
  Server().ClearFaults();
  EXPECT_EQ(ValueOf(cache, kInputB1), 12);
  EXPECT_EQ(dialog_->m_anInputDatalinkValues[2], 12) << "the word still shows what the drive carries";
  EXPECT_TRUE(dialog_->m_bErrorState);
  EXPECT_NE(kpl::test::WindowView(dialog_->m_hWnd).control(260).text().find(u"an operation failed"),
            std::u16string::npos);
}

TEST_F(ClassicDatalinksTest, AWordsButtonEditsItsParameterAndRelabelsTheCell) {
  ASSERT_NO_FATAL_FAILURE(OpenWith({1, 0, 0, 0}));
  Server().QueueUiAnswer(drivedb::test::kUiParameterEditor, {S_OK, 12, u""});
  DialogGrid().click(4, 2);
  EXPECT_EQ(Server().PendingUiAnswers(drivedb::test::kUiParameterEditor), 0);
  EXPECT_EQ(ValueOf(dialog_->m_nCachedSchemaInstance, kInputA1), 12);
  EXPECT_EQ(DialogGrid().cell(4, 2).value, u"Parameter12");
  EXPECT_EQ(dialog_->m_anInputDatalinkValuesCopy[0], 0) << "an edit is not a refresh";
  // Without an answer the editor changes nothing.
  DialogGrid().click(5, 3);
  EXPECT_EQ(DialogGrid().cell(5, 3).value, u"Undefined_A2");
  // The English-tags box relabels the words and takes new copies.
  UntickEnglishTags();
  EXPECT_EQ(dialog_->m_bEnglishTagsShown, 0);
  EXPECT_EQ(dialog_->m_anInputDatalinkValuesCopy[0], 12);
  EXPECT_EQ(DialogGrid().cell(4, 2).value, u"Parameter12") << "an English drive shows tag names either way";
}

// A value entered in a word's editor that names no parameter of the drive is put back to what the word carried,
// and the user told so; when what it carried could not be read, nothing is written over it (no 0 "put back") and
// the user is told the word could not be set back.
TEST_F(ClassicDatalinksTest, AnUnknownLinkIsPutBackOnlyToAValueThatWasRead) {
  struct Case {
    const char* what;
    bool beforeUnreadable;
    LONG after;           // the word's value once the box is answered
    const char16_t* box;  // what the box says
  };
  const Case cases[] = {
      {"what it carried was read", false, 12, u"The datalink keeps what it had."},
      {"what it carried could not be read", true, 99999, u"could not be set back to what it had"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(OpenWith({1, 0, 0, 0}, {{kInputA1, 12}}));
    const int cache = dialog_->m_nCachedSchemaInstance;
    boxes_.clear();
    AnswerBoxes(IDOK);
    Server().QueueUiAnswer(drivedb::test::kUiParameterEditor, {S_OK, 99999, u""});
    if (c.beforeUnreadable)
      Server().AddFault({.operation = "GetParameterValue", .argEquals = {{1, std::to_string(kInputA1)}}});
    DialogGrid().click(4, 2);
    Server().ClearFaults();
    EXPECT_EQ(ValueOf(cache, kInputA1), c.after);
    EXPECT_TRUE(BoxSaid(c.box));
    dialog_.reset();
    kpl::test::driver().clear();
  }
}

TEST_F(ClassicDatalinksTest, OnlyEnabledWordsCarryingOneParameterAreDuplicates) {
  struct Case {
    const char* what;
    std::vector<LONG> enables;
    bool duplicate;
  };
  for (const Case& c : {Case{"both enabled", {1, 1, 0, 0}, true}, Case{"B disabled", {1, 0, 0, 0}, false}}) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(OpenWith(c.enables, {{kInputA1, 12}, {kInputB1, 12}, {kInputB2, 0}}));
    boxes_.clear();
    AnswerBoxes(IDNO);
    model_.ClearCalls();
    dialog_->OnOK();
    EXPECT_EQ(BoxSaid(kInputDuplicate), c.duplicate);
    // A duplicate keeps the dialog open before anything is asked or applied.
    EXPECT_EQ(ModelCalls("SetAllowCompositeModuleCommit").empty(), c.duplicate);
    dialog_.reset();
    kpl::test::driver().clear();
  }
}

TEST_F(ClassicDatalinksTest, TheEnglishTagsSettingIsWrittenAtClose) {
  const ScopedProfile profile;
  ASSERT_TRUE(AfxGetApp()->WriteProfileInt(u"Settings", u"EnglishTagsShown", 1));
  ASSERT_NO_FATAL_FAILURE(OpenWith({0, 0, 0, 0}));
  UntickEnglishTags();
  EXPECT_EQ(AfxGetApp()->GetProfileInt(u"Settings", u"EnglishTagsShown", 9), 1u) << "not before the close";
  dialog_.reset();
  EXPECT_EQ(AfxGetApp()->GetProfileInt(u"Settings", u"EnglishTagsShown", 9), 0u);
}

// An OK whose only change is a datalink enable asks with the datalink text once, marks the adapter's
// configuration changed before the cache reaches the working tree, and the working tree's adapter then holds the
// new enables; also when a refresh came between the edit and OK. (Each opening clones the
// cache tree from the working tree, enables included: the second starts from the first one's.)
TEST_F(ClassicDatalinksTest, OkWithOnlyDatalinkEditsAppliesThemToTheWorkingTree) {
  struct Case {
    const char* what;
    const char* click;
    bool refresh;
    std::vector<LONG> enables;
  };
  for (const Case& c : {Case{"an enable", "click 6 1", false, {0, 1, 0, 0}},
                        Case{"an enable, then a refresh", "click 8 1", true, {0, 1, 1, 0}}}) {
    SCOPED_TRACE(c.what);
    boxes_.clear();
    model_.ClearCalls();
    ASSERT_EQ(Define([&](kpl::test::Session& open) {
                EXPECT_EQ(kpl::test::runGridStep(open.hwnd(), 221, c.click), "");
                // The voltage chosen again: the same rating, and the I/O controls read the datalinks anew.
                if (c.refresh) kpl::test::WindowView(open.hwnd()).control(1000).select(0);
                open.press(IDOK);
              }),
              S_OK);
    ASSERT_EQ(boxes_.size(), 1u);
    const std::u16string& question = boxes_[0];
    const size_t text = question.find(u"The data the module exchanges with the controller changes.");
    EXPECT_NE(text, std::u16string::npos) << std::string(question.begin(), question.end());
    EXPECT_EQ(question.find(u"The data the module exchanges", text + 1), std::u16string::npos) << "once";
    const std::vector<std::string> calls = model_.Calls();
    const auto marked = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
      return call.rfind("DoCommand(3, 123, 1, 1)", 0) == 0;
    });
    const auto copied = std::find_if(calls.begin(), calls.end(),
                                     [](const std::string& call) { return call.rfind("DoCommand(1, 105", 0) == 0; });
    ASSERT_NE(marked, calls.end());
    ASSERT_NE(copied, calls.end());
    EXPECT_LT(marked, copied);
    EXPECT_EQ(EnablesOf(AdapterInstance(1)), c.enables);
  }
}

}  // namespace
}  // namespace quenmoor_test
