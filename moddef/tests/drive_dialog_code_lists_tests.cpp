// The configuration and rating code choice of the drive definition dialog: the rating list and the present
// rating read from their texts, the choice filled from the drive database stand-in's rating table (or a scripted
// one for texts the stand-in never gives), and the move of the cache tree to a chosen configuration code.
#include "definition/RatingList.h"
#include "probe_dialog_fixture.h"

namespace quenmoor_test {
namespace {

// ---- the texts --------------------------------------------------------------------------------------------------

struct RatingListCase {
  // A list is a run of ratings, each led by the number of fields that follow: the voltage, then
  // the duty mode values in the order ND, HD, LD, Unk. In "5;480;1.8;0;;2.2;" the five fields are
  // 480, 1.8, 0, an empty one and 2.2; the 0 and the empty one are not displayed.
  std::u16string text;
  // False stands for the whole text: ratings read before the faulty one are not kept, so the
  // expected lines are then empty.
  bool accepted;
  std::vector<std::u16string> lines;  // the display texts of the entries
};

TEST(RatingListTexts, EntriesAreReadAsTheirCountsAnnounceOrTheWholeTextIsRefused) {
  // 2048 characters: the longest text read.
  const std::u16string longest = u"2;" + std::u16string(2048 - 5, u'4') + u";1;";
  // "2;400;0;2;480;" is refused because its second rating announces two fields and has one; one
  // more semicolon supplies an empty field and makes it valid. Counts of 0, 1 and 9 are refused,
  // as is "0000002", while a rest without a semicolon, as in "trailing", is ignored.
  const RatingListCase cases[] = {
      {u"5;480;1.8;0;;2.2;", true, {u"480V  1.8 (ND)  2.2 (Unk)"}},
      {u"4;400;2.1;1.5;2.5;2;480;1.8;", true, {u"400V  2.1 (ND)  1.5 (HD)  2.5 (LD)", u"480V  1.8 (ND)"}},
      {u"2;400;0;2;480;", false, {}},
      {u"2;400;0;2;480;;", true, {u"400V", u"480V"}},
      {u"2;400;2.1;trailing", true, {u"400V  2.1 (ND)"}},
      {u"", true, {}},
      {u"1;400;", false, {}},
      {u"0;", false, {}},
      {u"x;400;1;", false, {}},
      {u"-3;400;1;", false, {}},
      {u"9;400;1.1;", false, {}},
      {u"2147483647;400;", false, {}},
      {u"0000002;400;1;", false, {}},
      {longest, true, {std::u16string(2048 - 5, u'4') + u"V  1 (ND)"}},
      {longest + u"x", false, {}},
  };
  for (const RatingListCase& c : cases) {
    // The label is cut to 40 characters so that the rows of about 2048 characters do not flood a
    // failure message.
    SCOPED_TRACE(kpl::Utf8FromUtf16(c.text.substr(0, 40)));
    std::vector<std::unique_ptr<RatingListEntry>> entries;
    EXPECT_EQ(rating_list::ParseRatingList(c.text, entries), c.accepted);
    std::vector<std::u16string> lines;
    for (const auto& entry : entries) {
      lines.emplace_back(rating_list::FormatRatingText(*entry).GetString());
      // The parser returns the entries unlinked and owned by the vector; chaining them through
      // pNext is a separate step.
      EXPECT_EQ(entry->pNext, nullptr);
    }
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(RatingListTexts, ThePresentRatingHasNoCount) {
  RatingListEntry entry;
  // Here the voltage comes first without a leading count. The three semicolons after it end the
  // fields 1.8, empty and empty, which gives three duty modes, of which only the first is
  // displayed.
  ASSERT_TRUE(rating_list::ParsePresentRating(u"480;1.8;;;", entry));
  EXPECT_EQ(entry.csVoltage, u"480");
  EXPECT_EQ(entry.vDutyModes.size(), 3u);
  EXPECT_EQ(rating_list::FormatRatingText(entry), u"480V  1.8 (ND)");
  EXPECT_FALSE(rating_list::ParsePresentRating(u"", entry));
  // A voltage without its semicolon is not a complete field, so the text is refused.
  EXPECT_FALSE(rating_list::ParsePresentRating(u"480", entry));
  // The entry still held 480 from the first reading. A refused text clears it, so a caller cannot
  // mistake the old rating for a new one.
  EXPECT_TRUE(entry.csVoltage.IsEmpty());
  // One character more than the longest text that is read.
  EXPECT_FALSE(rating_list::ParsePresentRating(std::u16string(2049, u';'), entry));
}

// ---- the rating choice ---------------------------------------------------------------------------------------

// A rating table whose list texts a test scripts per schema instance; the rest of it is never asked.
class ScriptedRatingTable : public IQXRatingTable {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = iid == IID_IUnknown || iid == IID_IQXRatingTable ? this : nullptr;
    return *object != nullptr ? S_OK : E_NOINTERFACE;
  }
  // The counts are fixed because the table is a member of the fixture and must not delete itself;
  // for the same reason QueryInterface hands out the pointer without counting.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetRatingCodeList(LONG si, BSTR* list) override {
    // Recorded before the scripted failure is returned, so a refused request is in the list too.
    asked.push_back(si);
    if (FAILED(hr)) return hr;
    // An instance without a script answers S_OK with an empty text, not an error. This is what
    // makes the dialog try English in the fallback test.
    auto found = lists.find(si);
    *list = SysAllocString(found != lists.end() ? found->second.c_str() : u"");
    return S_OK;
  }
  STDMETHODIMP GetSpecialOptionsListV2(LONG, LONG, BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP GetDutyModeNames(LONG, LONG, BSTR*, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP HasDutyModeVariants(LONG, LONG, BSTR, BSTR, BSTR, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetRatingCodeFromSelections(LONG, LONG, BSTR, BSTR, BSTR, LONG, LONG, LONG*, LONG*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetRatingTexts(LONG, LONG, LONG, LONG, BSTR*, BSTR*, BSTR*) override { return E_NOTIMPL; }

  std::map<LONG, std::u16string> lists;
  std::vector<LONG> asked;
  HRESULT hr = S_OK;
};

class RatingChoiceTest : public ProbeDialogTest {
 protected:
  void OpenRatingProbe() {
    // A fatal assertion in a helper returns only from the helper, so it is wrapped here, and again
    // by each test that calls this one.
    ASSERT_NO_FATAL_FAILURE(OpenProbe({.usesRatingCode = 1}));
    dialog_->m_nDeviceLanguageCode = 0;
    dialog_->m_bIsValidRatingCode = 1;
  }
  // The rating drive of the stand-in (family 144, configuration 4, revision 3.1, rating 11) as the cache.
  void UseServerRatingDrive() {
    // Must come first: it creates the schema manager used by the next call.
    ASSERT_EQ(dialog_->CreateDriveDBInterfaces(), 1);
    LONG si = 0;
    ASSERT_EQ(dialog_->m_pIQXDriveSchemaManager->ExternalCreateSchemaInstanceRating(1, 0, 144, 4, 11, 0, 0, 3, 1, &si),
              S_OK);
    dialog_->m_nCachedSchemaInstance = static_cast<int>(si);
  }
  void UseScriptedTable() {
    // The dialog is given a pointer to a table owned by the fixture. The tests that use it set the
    // pointer back to null before they end.
    dialog_->m_pIQXRatingTable = &table_;
    // The two instances are the keys of the scripted lists: 10 for the drive's language and 11 for
    // English.
    dialog_->m_nCachedSchemaInstance = 10;
    dialog_->m_nCachedEnglishSchemaInstance = 11;
  }
  std::vector<std::u16string> Lines() const { return Control(1000).items(); }
  int Selected() const { return Control(1000).selection(); }
  // Whether the choice's selection handler applied a rating: it reloads the cache tree's identity.
  bool Applied() const { return !model_.CallsOf("GetModuleAttribute(3, 104, 0)").empty(); }

  ScriptedRatingTable table_;
};

TEST_F(RatingChoiceTest, ThePresentRatingIsSelectedWithoutBeingAppliedAgain) {
  ASSERT_NO_FATAL_FAILURE(OpenRatingProbe());
  ASSERT_NO_FATAL_FAILURE(UseServerRatingDrive());
  ASSERT_EQ(dialog_->LoadRatingCodeSelectionComboBox(), TRUE);
  const std::vector<std::u16string> lines = Lines();
  // With at least two lines, the selection expected below is a choice between ratings and not the
  // only possibility.
  ASSERT_GE(lines.size(), 2u);
  ASSERT_GE(Selected(), 0);
  EXPECT_EQ(lines[static_cast<size_t>(Selected())], u"400V  2.1 (ND)  1.5 (HD)  2.5 (LD)");
  // Selecting the rating the drive already has must not run the selection handler, which would
  // reload the identity for no change.
  EXPECT_FALSE(Applied());
  // Each line holds its entry.
  auto* entry = reinterpret_cast<RatingListEntry*>(Control(1000).itemData(Selected()));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->csVoltage, u"400");
  size_t listed = 0;
  for (RatingListEntry* e = dialog_->m_pRatingList; e != nullptr; e = e->pNext) ++listed;
  EXPECT_EQ(listed, lines.size());

  // Loading again replaces the list rather than adding to it.
  ASSERT_EQ(dialog_->LoadRatingCodeSelectionComboBox(), TRUE);
  EXPECT_EQ(Lines(), lines);
  dialog_->ReleaseDriveDBInterfaces();
}

TEST_F(RatingChoiceTest, WithoutAMatchingPresentRatingTheFirstLineIsApplied) {
  struct Case {
    const char* name;
    BOOL ratingValid;
    bool presentUnreadable;
  };
  // Both cases end on the first line, but by different ways: in one the drive's rating is not
  // valid, in the other it is valid but its text matches none of the lines.
  for (const Case c : {Case{"rating invalid", 0, false}, Case{"present rating matches no line", 1, true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(OpenRatingProbe());
    ASSERT_NO_FATAL_FAILURE(UseServerRatingDrive());
    dialog_->m_bIsValidRatingCode = c.ratingValid;
    // The fault answers S_OK, so loading goes on without a usable present rating. With E_FAIL, as
    // in the next test, loading itself would fail.
    if (c.presentUnreadable)
      Server().AddFault({.operation = "GetGenericData", .argEquals = {{1, "3040"}}, .hr = S_OK, .times = -1});
    // Dropping the calls made while opening makes Applied speak for the loading alone.
    model_.ClearCalls();
    ASSERT_EQ(dialog_->LoadRatingCodeSelectionComboBox(), TRUE);
    EXPECT_EQ(Selected(), 0);
    EXPECT_TRUE(Applied());
    dialog_->ReleaseDriveDBInterfaces();
    // The fault was added with times = -1 and the server is shared by the passes of the loop, so
    // it is removed before the next dialog opens.
    Server().ClearFaults();
    dialog_.reset();
  }
}

TEST_F(RatingChoiceTest, AnInvalidRevisionLeavesTheChoiceEmptyAndAFailedReadIsExplained) {
  ASSERT_NO_FATAL_FAILURE(OpenRatingProbe());
  ASSERT_NO_FATAL_FAILURE(UseServerRatingDrive());
  // An invalid revision is not an error: loading returns TRUE with an empty choice, and the server
  // is not even asked for the list.
  dialog_->m_bIsValidRevision = 0;
  Server().ClearCalls();
  EXPECT_EQ(dialog_->LoadRatingCodeSelectionComboBox(), TRUE);
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(Server().Calls("GetRatingCodeList").empty());
  EXPECT_EQ(dialog_->m_bErrorState, 0);

  dialog_->m_bIsValidRevision = 1;
  // The list can be read, but the drive's present rating cannot. That is enough to fail the
  // loading, put the method's name into the text of control 260 and trace the HRESULT, 80004005
  // being E_FAIL.
  Server().AddFault({.operation = "GetGenericData", .argEquals = {{1, "3040"}}, .hr = E_FAIL});
  EXPECT_EQ(dialog_->LoadRatingCodeSelectionComboBox(), FALSE);
  EXPECT_EQ(dialog_->m_bErrorState, 1);
  EXPECT_EQ(Control(260).text(), u"Failed:\n\nCBaseDriveModDefDlg::LoadRatingCodeSelectionComboBox()");
  EXPECT_TRUE(Traced(u"ERROR: calling GetGenericDatat: 80004005 "));
  dialog_->ReleaseDriveDBInterfaces();
}

TEST_F(RatingChoiceTest, ScriptedListsShowTheirValuesAndARatingThatCouldNeverEndIsRefused) {
  ASSERT_NO_FATAL_FAILURE(OpenRatingProbe());
  UseScriptedTable();
  // With the rating invalid, loading takes the first line instead of looking for the drive's
  // present rating.
  dialog_->m_bIsValidRatingCode = 0;
  table_.lists[10] = u"5;480;1.8;0;;2.2;";
  ASSERT_EQ(dialog_->LoadRatingCodeSelectionComboBox(), TRUE);
  EXPECT_EQ(Lines(), std::vector<std::u16string>{u"480V  1.8 (ND)  2.2 (Unk)"});
  EXPECT_EQ(dialog_->m_csRatingCodeList, u"5;480;1.8;0;;2.2;");

  // The first rating is complete, but the second announces one field, which the parser refuses.
  // The whole list goes with it, including the line and the entry left from the loading before.
  table_.lists[10] = u"2;400;2.1;1;480;";
  EXPECT_EQ(dialog_->LoadRatingCodeSelectionComboBox(), FALSE);
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(dialog_->m_pRatingList, nullptr);
  EXPECT_EQ(dialog_->m_bErrorState, 1);
  EXPECT_EQ(Control(260).text(), u"Failed:\n\nCBaseDriveModDefDlg::LoadRatingCodeSelectionComboBox()");

  // An empty text is a valid list of no ratings for the parser, but the choice needs at least one
  // line, so loading fails here.
  table_.lists[10] = u"";
  EXPECT_EQ(dialog_->LoadRatingCodeSelectionComboBox(), FALSE);
  dialog_->m_pIQXRatingTable = nullptr;
}

TEST_F(RatingChoiceTest, AnEmptyListInTheDrivesLanguageFallsBackToEnglishForGood) {
  ASSERT_NO_FATAL_FAILURE(OpenRatingProbe());
  UseScriptedTable();
  dialog_->m_bIsValidRatingCode = 0;
  // The scripted table has no list for instance 10, so language 7 answers an empty text and the
  // request is repeated for the English instance 11.
  dialog_->m_nDeviceLanguageCode = 7;
  table_.lists[11] = u"2;400;2.1;";
  ASSERT_EQ(dialog_->LoadRatingList(), TRUE);
  EXPECT_EQ(table_.asked, (std::vector<LONG>{10, 11}));
  // The language code itself is set to 0, so the fallback lasts beyond this one request.
  EXPECT_EQ(dialog_->m_nDeviceLanguageCode, 0);
  EXPECT_EQ(dialog_->m_csRatingCodeList, u"2;400;2.1;");

  // A refused request is not an empty list. It ends in FALSE, and the loaded flag is 0 even though
  // the loading before succeeded.
  table_.hr = E_ACCESSDENIED;
  EXPECT_EQ(dialog_->LoadRatingList(), FALSE);
  EXPECT_EQ(dialog_->m_bRatingCodeListLoaded, 0);
  EXPECT_TRUE(Traced(u"ERROR: calling GetRatingCodeList: 80070005 "));
  dialog_->m_pIQXRatingTable = nullptr;
}

TEST_F(RatingChoiceTest, AnEntryIsAppendedAtTheEnd) {
  ASSERT_NO_FATAL_FAILURE(OpenRatingProbe());
  EXPECT_EQ(dialog_->AppendRatingListEntry(nullptr), FALSE);
  // Once appended, the entries are left to the dialog's list; the test deletes neither of them.
  auto* first = new RatingListEntry{u"400", {}, nullptr};
  auto* second = new RatingListEntry{u"480", {}, nullptr};
  ASSERT_EQ(dialog_->AppendRatingListEntry(first), TRUE);
  ASSERT_EQ(dialog_->AppendRatingListEntry(second), TRUE);
  EXPECT_EQ(dialog_->m_pRatingList, first);
  EXPECT_EQ(first->pNext, second);
  EXPECT_EQ(second->pNext, nullptr);
}

// ---- the configuration code choice ---------------------------------------------------------------------------

class ConfigCodeTest : public ProbeDialogTest {
 protected:
  // Fills the choice by hand, without the drive database, so that these tests depend only on the
  // scripted answers of the model. "Base" with code 0 is the loaded configuration.
  void OpenWithCodes() {
    ASSERT_NO_FATAL_FAILURE(OpenProbe());
    dialog_->m_nCachedSchemaInstance = 40;
    dialog_->m_nCachedEnglishSchemaInstance = 41;
    dialog_->m_nDeviceConfigCode = 0;
    HWND choice = ::GetDlgItem(dialog_->m_hWnd, 1000);
    for (const auto& [text, code] : {std::pair{u"Base", 0}, std::pair{u"Extended", 1}}) {
      // The message returns the index at which the line was placed. The code is attached to that
      // index, as a sorted box may not put the line at the end.
      const LRESULT line = ::SendMessageW(choice, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      ::SendMessageW(choice, CB_SETITEMDATA, static_cast<WPARAM>(line), code);
    }
    model_.ClearCalls();
  }
  // Setting the selection by message does not send CBN_SELCHANGE, so nothing runs until a test
  // calls a method or sends the notification itself. A line of -1 clears the selection.
  void Choose(int line) { ::SendMessageW(::GetDlgItem(dialog_->m_hWnd, 1000), CB_SETCURSEL, line, 0); }
};

TEST_F(ConfigCodeTest, ACodeIsValidWhenTheModelSaysExactlyOne) {
  ASSERT_NO_FATAL_FAILURE(OpenWithCodes());
  // Only a flag of 1 means valid. A 2 is as invalid as a 0, yet the method still returns TRUE
  // because the question was answered.
  for (const auto& [flag, valid] : {std::pair{1, TRUE}, std::pair{2, FALSE}, std::pair{0, FALSE}}) {
    model_.Answer("GetModuleAttributeFlag(3, 107, 5, 0)", S_OK, {flag});
    // 7 is neither TRUE nor FALSE, so the result must have been written by the call.
    BOOL answer = 7;
    EXPECT_EQ(dialog_->IsNewConfigCodeValid(5, &answer), TRUE);
    EXPECT_EQ(answer, valid);
  }
  // Without a cached instance the question goes to the model with 1 as its first argument instead
  // of 3. When the model fails, the method returns FALSE and the answer is FALSE as well.
  dialog_->m_nCachedSchemaInstance = 0;
  model_.Answer("GetModuleAttributeFlag(1, 107, 5, 0)", E_FAIL);
  BOOL answer = 7;
  EXPECT_EQ(dialog_->IsNewConfigCodeValid(5, &answer), FALSE);
  EXPECT_EQ(answer, FALSE);
  EXPECT_EQ(Control(260).text(), u"Failed:\n\nCBaseDriveModDefDlg::IsNewConfigCodeValid()");

  // A dialog that uses rating codes accepts the code without asking the model.
  dialog_->m_bUsesRatingCode = 1;
  model_.ClearCalls();
  EXPECT_EQ(dialog_->IsNewConfigCodeValid(5, &answer), TRUE);
  EXPECT_EQ(answer, TRUE);
  EXPECT_TRUE(model_.Calls().empty());
}

TEST_F(ConfigCodeTest, AChosenCodeMovesTheCacheTree) {
  ASSERT_NO_FATAL_FAILURE(OpenWithCodes());
  // The three answers follow the steps of a change: code 1 is checked, the change returns the new
  // instance 50, and the English instance 51 is then read from the model.
  model_.Answer("GetModuleAttributeFlag(3, 107, 1, 0)", S_OK, {1});
  model_.Answer("ChangeConfigCode(3, 0, 1)", S_OK, {50});
  model_.Answer("GetModuleAttribute(5, 102, 0)", S_OK, {51});
  Choose(1);
  BOOL changed = 7;
  ASSERT_EQ(dialog_->UpdateCacheForConfigCodeChange(&changed), TRUE);
  EXPECT_EQ(changed, TRUE);
  EXPECT_EQ(dialog_->m_nCachedSchemaInstance, 50);
  EXPECT_EQ(dialog_->m_nCachedEnglishSchemaInstance, 51);

  // The English copy cannot be read: the cache moves, the copy stays as it was.
  model_.Answer("GetModuleAttribute(5, 102, 0)", E_FAIL);
  model_.Answer("GetModuleAttributeFlag(3, 107, 1, 0)", S_OK, {1});
  ASSERT_EQ(dialog_->UpdateCacheForConfigCodeChange(&changed), TRUE);
  EXPECT_EQ(dialog_->m_nCachedEnglishSchemaInstance, 51);
  EXPECT_EQ(dialog_->m_bErrorState, 0);
}

TEST_F(ConfigCodeTest, NothingChangesForTheLoadedCodeAndARefusalIsExplained) {
  // Each row gives the selected line, the answers of the model and how far the update gets. A row
  // without answers is one in which the update ends before the model is asked.
  struct Case {
    const char* name;
    int line;  // -1: no selection
    struct Answer {
      std::string call;
      HRESULT hr;
      int out;
    };
    std::vector<Answer> answers;
    BOOL result;
    // Tells the rows that stop at the check of the code from those that go as far as
    // ChangeConfigCode.
    bool changeAsked;
  };
  const Case cases[] = {
      {"the loaded code", 0, {}, TRUE, false},
      {"no selection", -1, {}, FALSE, false},
      {"an invalid code", 1, {{"GetModuleAttributeFlag(3, 107, 1, 0)", S_OK, 2}}, FALSE, false},
      // The drive database refuses the drive's settings in that configuration: no error state, the choice goes
      // back to the drive's configuration and a box names both.
      {"the model refuses", 1,
       {{"GetModuleAttributeFlag(3, 107, 1, 0)", S_OK, 1},
        {"ChangeConfigCode(3, 0, 1)", E_FAIL, 0},
        {"GetModuleAttribute(3, 102, 0)", S_OK, 40}},
       TRUE, true},
      // The model cannot tell where its tree is: no box says that nothing changed; the failure is explained.
      {"the model fails and cannot tell", 1,
       {{"GetModuleAttributeFlag(3, 107, 1, 0)", S_OK, 1},
        {"ChangeConfigCode(3, 0, 1)", E_FAIL, 0},
        {"GetModuleAttribute(3, 102, 0)", E_FAIL, 0}},
       FALSE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(OpenWithCodes());
    for (const auto& answer : c.answers) model_.Answer(answer.call, answer.hr, {answer.out});
    Choose(c.line);
    std::vector<std::u16string> boxes;
    // The handler notes each message box and answers it with OK, so the update can go on without a
    // user.
    kpl::test::driver().install([&boxes](kpl::test::Session& box) {
      boxes.push_back(box.info().caption + u": " + box.info().text);
      box.answer(IDOK);
    });
    BOOL changed = 7;
    EXPECT_EQ(dialog_->UpdateCacheForConfigCodeChange(&changed), c.result);
    kpl::test::driver().clear();
    // None of the rows moves the cache, so the 7 must have become FALSE in each, whatever the
    // method returns.
    EXPECT_EQ(changed, FALSE);
    EXPECT_EQ(!model_.CallsOf("ChangeConfigCode").empty(), c.changeAsked);
    EXPECT_EQ(dialog_->m_nCachedSchemaInstance, 40);
    // The error state goes with the return value: a refusal by the model returns TRUE and sets
    // none, since the user is told by a box instead.
    EXPECT_EQ(dialog_->m_bErrorState, c.result ? 0 : 1);
    if (c.changeAsked && c.result) {
      EXPECT_EQ(::SendMessageW(::GetDlgItem(dialog_->m_hWnd, 1000), CB_GETCURSEL, 0, 0), 0);
      EXPECT_EQ(boxes, (std::vector<std::u16string>{u"Text 8293: Text 8292: \"Extended\" refused, \"Base\" kept"}));
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    // The next pass opens a new dialog, so this one is destroyed first.
    dialog_.reset();
  }

  // A rating-coded dialog applies its ratings itself.
  ASSERT_NO_FATAL_FAILURE(OpenWithCodes());
  dialog_->m_bUsesRatingCode = 1;
  Choose(1);
  BOOL changed = 7;
  EXPECT_EQ(dialog_->UpdateCacheForConfigCodeChange(&changed), TRUE);
  // The method returns before it touches its output, so the caller's 7 is still there. Callers in
  // this mode cannot rely on the flag being set.
  EXPECT_EQ(changed, 7);
  EXPECT_TRUE(model_.Calls().empty());
}

// The model failed after it had moved its cache tree to the new configuration's instance: the dialog takes that
// tree, as the model has it, and explains the failure instead of saying that the configuration stayed.
TEST_F(ConfigCodeTest, AChangeThatFailsAfterTheTreeMovedFollowsTheModelAndIsExplained) {
  ASSERT_NO_FATAL_FAILURE(OpenWithCodes());
  model_.Answer("GetModuleAttributeFlag(3, 107, 1, 0)", S_OK, {1});
  model_.Answer("ChangeConfigCode(3, 0, 1)", E_FAIL, {0});
  // This answer decides the case. In the table above, 40 meant that the tree had stayed; here 50
  // differs from the cached 40, so the dialog takes over the new instance and reads the English
  // one for it.
  model_.Answer("GetModuleAttribute(3, 102, 0)", S_OK, {50});
  model_.Answer("GetModuleAttribute(5, 102, 0)", S_OK, {51});
  Choose(1);
  std::vector<std::u16string> boxes;
  kpl::test::driver().install([&boxes](kpl::test::Session& box) {
    boxes.push_back(box.info().caption);
    box.answer(IDOK);
  });
  BOOL changed = 7;
  // FALSE although the cached instances have moved: the return value reports the failed change,
  // not whether the cache is still the same.
  EXPECT_EQ(dialog_->UpdateCacheForConfigCodeChange(&changed), FALSE);
  kpl::test::driver().clear();
  EXPECT_TRUE(boxes.empty()) << "no box says that nothing changed";
  EXPECT_EQ(dialog_->m_nCachedSchemaInstance, 50);
  EXPECT_EQ(dialog_->m_nCachedEnglishSchemaInstance, 51);
  EXPECT_EQ(dialog_->m_bErrorState, 1);
  EXPECT_EQ(Control(260).text(), u"Failed:\n\nCBaseDriveModDefDlg::UpdateCacheForConfigCodeChange()");
}

TEST_F(ConfigCodeTest, TheSelectionHandlerReloadsTheIdentityAndMarksTheCaption) {
  ASSERT_NO_FATAL_FAILURE(OpenWithCodes());
  model_.Answer("GetModuleAttributeFlag(3, 107, 1, 0)", S_OK, {1});
  model_.Answer("ChangeConfigCode(3, 0, 1)", S_OK, {50});
  // Reloading the identity reads further module attributes, so a general answer is given beside
  // the two exact ones.
  model_.Answer("GetModuleAttribute", S_OK, {1});
  Choose(1);
  dialog_->OnSelchangeCbConfigCode();
  EXPECT_FALSE(model_.CallsOf("GetModuleAttribute(3, 104, 0)").empty());
  CString caption;
  dialog_->GetWindowText(caption);
  // The asterisk marks the definition as changed; it appears only after the cache has moved.
  EXPECT_EQ(caption, u"Probe drive*");

  // Nothing changed: nothing reloaded.
  dialog_.reset();
  ASSERT_NO_FATAL_FAILURE(OpenWithCodes());
  Choose(0);
  dialog_->OnSelchangeCbConfigCode();
  EXPECT_TRUE(model_.CallsOf("GetModuleAttribute(3").empty());
}

TEST_F(ConfigCodeTest, TheChoicesSelectionChangeReachesTheHandlerThroughTheDialog) {
  ASSERT_NO_FATAL_FAILURE(OpenWithCodes());
  model_.Answer("GetModuleAttributeFlag(3, 107, 1, 0)", S_OK, {1});
  model_.Answer("ChangeConfigCode(3, 0, 1)", S_OK, {50});
  model_.Answer("GetModuleAttribute", S_OK, {1});
  // As this sends no notification, the WM_COMMAND below is put together as the control would send
  // it, with the control id in the low word and the notification code in the high word.
  Choose(1);
  HWND choice = ::GetDlgItem(dialog_->m_hWnd, 1000);
  ::SendMessageW(dialog_->m_hWnd, WM_COMMAND, MAKEWPARAM(1000, CBN_SELCHANGE), reinterpret_cast<LPARAM>(choice));
  // Exactly one change shows that the notification reaches the handler once.
  EXPECT_EQ(model_.CallsOf("ChangeConfigCode(3, 0, 1)").size(), 1u);
  EXPECT_EQ(dialog_->m_nCachedSchemaInstance, 50);
  // Another notification of the choice is not a selection change.
  model_.ClearCalls();
  ::SendMessageW(dialog_->m_hWnd, WM_COMMAND, MAKEWPARAM(1000, CBN_DROPDOWN), reinterpret_cast<LPARAM>(choice));
  EXPECT_TRUE(model_.Calls().empty());
}

// ---- the configuration code choice filled from the drive database -----------------------------------------------

class ConfigCodeChoiceTest : public ProbeDialogTest {
 protected:
  // The stand-in's catalogue replaced by family 20 at 7.1, language 0, with the codes 0 "Base", 1 "Extended" and
  // 2 described by `description2`.
  void OpenOn(const std::string& description2 = "Safety") {
    std::string error;
    // The catalogue is loaded before the dialog creates its database interfaces, and a text that
    // cannot be read stops the test with the reader's own message.
    ASSERT_TRUE(Server().LoadData(
        "<DriveDBStandIn version=\"1\"><Template id=\"T\" family=\"20\"><Config code=\"0\" text=\"Base\"/>"
        "<Config code=\"1\" text=\"Extended\"/><Config code=\"2\" text=\"" + description2 + "\"/></Template>"
        "<Database template=\"T\" config=\"0 1 2\" languages=\"0\" revisions=\"7.1\"/></DriveDBStandIn>",
        &error))
        << error;
    ASSERT_NO_FATAL_FAILURE(OpenProbe());
    ASSERT_EQ(dialog_->CreateDriveDBInterfaces(), 1);
    // Family, language and revision must match the catalogue just loaded, or the server has no
    // codes to list.
    dialog_->m_nDeviceFamilyCode = 20;
    dialog_->m_nDeviceLanguageCode = 0;
    dialog_->m_nMajorRevision = 7;
    dialog_->m_nMinorRevision = 1;
    dialog_->m_nDeviceConfigCode = 1;
    dialog_->m_nCachedSchemaInstance = 40;
    Server().ClearCalls();
    model_.ClearCalls();
  }
  void TearDown() override {
    // A test may already have destroyed its dialog, hence the check. The interfaces are released
    // before the base fixture takes down the rest.
    if (dialog_) dialog_->ReleaseDriveDBInterfaces();
    ProbeDialogTest::TearDown();
  }
  std::vector<std::u16string> Lines() const { return Control(1000).items(); }
  std::vector<intptr_t> Codes() const {
    std::vector<intptr_t> codes;
    // Reads the code attached to each line, so that texts and codes can be compared in the same
    // order.
    for (int line = 0; line < static_cast<int>(Lines().size()); ++line) codes.push_back(Control(1000).itemData(line));
    return codes;
  }
};

TEST_F(ConfigCodeChoiceTest, TheCodesOfTheLoadedRevisionAreListedWithTheLoadedOneSelected) {
  ASSERT_NO_FATAL_FAILURE(OpenOn());
  ASSERT_EQ(dialog_->LoadConfigCodeSelectionComboBox(), TRUE);
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"Base", u"Extended", u"Safety"}));
  EXPECT_EQ(Codes(), (std::vector<intptr_t>{0, 1, 2}));
  EXPECT_EQ(Control(1000).selection(), 1);
  // The list text alternates code and description, each ended by a semicolon, so three
  // configurations make six fields.
  EXPECT_EQ(dialog_->m_csCodeList, u"0;Base;1;Extended;2;Safety;");
  ASSERT_EQ(Server().Calls("GetConfigCodeList").size(), 1u);
  // The second input is the language, the third the family 20, and the last two are the revision
  // 7.1, all taken from the fields set in OpenOn.
  EXPECT_EQ(Server().Calls("GetConfigCodeList")[0].inputs,
            (std::vector<std::string>{"1", "0", "20", "0", "7", "1"}));
  // Selecting the loaded code must not be treated as a change of configuration.
  EXPECT_TRUE(model_.CallsOf("ChangeConfigCode").empty());

  // A loaded code that is not listed leaves the choice without a selection; loading again replaces the lines.
  dialog_->m_nDeviceConfigCode = 9;
  ASSERT_EQ(dialog_->LoadConfigCodeSelectionComboBox(), TRUE);
  EXPECT_EQ(Lines().size(), 3u);
  EXPECT_EQ(Control(1000).selection(), -1);
}

TEST_F(ConfigCodeChoiceTest, AnInvalidLoadedCodeMovesTheCacheToTheFirstCodeAtOnce) {
  ASSERT_NO_FATAL_FAILURE(OpenOn());
  // The loaded code 1 is listed but marked invalid. Loading therefore selects the first line, code
  // 0, and changes the cache at once instead of waiting for the user to choose.
  dialog_->m_bIsValidConfigCode = 0;
  model_.Answer("GetModuleAttributeFlag(3, 107, 0, 0)", S_OK, {1});
  model_.Answer("ChangeConfigCode(3, 0, 0)", S_OK, {50});
  model_.Answer("GetModuleAttribute", S_OK, {1});
  ASSERT_EQ(dialog_->LoadConfigCodeSelectionComboBox(), TRUE);
  EXPECT_EQ(Control(1000).selection(), 0);
  EXPECT_EQ(model_.CallsOf("ChangeConfigCode(3, 0, 0)").size(), 1u);
  EXPECT_EQ(dialog_->m_nCachedSchemaInstance, 50);
  // The explanation names the code replaced, once the identity read again holds the code now valid.
  dialog_->m_bIsValidRevision = 1;
  dialog_->m_bIsValidConfigCode = 1;
  ASSERT_EQ(dialog_->UpdateExplanation(), TRUE);
  // The 1 is the code the drive was loaded with, although the cache now stands on code 0 and the
  // validity flags are set again.
  EXPECT_EQ(Explanation(), u"Text 116: configuration 1 replaced");
}

TEST_F(ConfigCodeChoiceTest, AnInvalidRevisionLeavesTheChoiceEmpty) {
  ASSERT_NO_FATAL_FAILURE(OpenOn());
  ::SendMessageW(::GetDlgItem(dialog_->m_hWnd, 1000), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Old"));
  // The line added by hand must disappear although no list is requested: the choice is emptied
  // even when there is nothing to fill it with.
  dialog_->m_bIsValidRevision = 0;
  EXPECT_EQ(dialog_->LoadConfigCodeSelectionComboBox(), TRUE);
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(Server().Calls("GetConfigCodeList").empty());
  EXPECT_EQ(dialog_->m_bErrorState, 0);
  // The list itself cannot be read for an invalid revision.
  EXPECT_EQ(dialog_->LoadConfigList(), FALSE);
  EXPECT_EQ(Control(260).text(), u"Failed:\n\nCBaseDriveModDefDlg::LoadConfigList()");
}

TEST_F(ConfigCodeChoiceTest, AnEmptyListInTheDrivesLanguageFallsBackToEnglishForGood) {
  ASSERT_NO_FATAL_FAILURE(OpenOn());
  // The catalogue has language 0 only, so the request for 7 comes back empty and is repeated with
  // 0. The second input of each recorded call shows the order.
  dialog_->m_nDeviceLanguageCode = 7;
  ASSERT_EQ(dialog_->LoadConfigList(), TRUE);
  const std::vector<drivedb::test::CallRecord> calls = Server().Calls("GetConfigCodeList");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].inputs.at(1), "7");
  EXPECT_EQ(calls[1].inputs.at(1), "0");
  // The language code stays at 0 afterwards, as it does for the rating list.
  EXPECT_EQ(dialog_->m_nDeviceLanguageCode, 0);
  EXPECT_EQ(dialog_->m_bCodeListLoaded, 1);
}

TEST_F(ConfigCodeChoiceTest, AFailedEmptyOrOverLongListIsExplained) {
  struct Case {
    const char* name;
    std::string description2;
    int family;
    HRESULT serverAnswer;
    // Names the method whose failure is displayed. A refused request is reported by LoadConfigList
    // and not overwritten by the method that called it, while an unusable list is reported by the
    // caller.
    std::u16string source;
  };
  // Family 21 is not in the catalogue, so the server succeeds with an empty list. A description of
  // 33 characters is delivered too, but is refused when the list is put into the choice. In both
  // cases the request itself succeeded.
  const Case cases[] = {
      {"refused by the server", "Safety", 20, E_FAIL, u"CBaseDriveModDefDlg::LoadConfigList()"},
      {"empty", "Safety", 21, S_OK, u"CBaseDriveModDefDlg::LoadConfigCodeSelectionComboBox()"},
      {"a description of 33 characters", std::string(33, 'x'), 20, S_OK,
       u"CBaseDriveModDefDlg::LoadConfigCodeSelectionComboBox()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(OpenOn(c.description2));
    dialog_->m_nDeviceFamilyCode = c.family;
    if (FAILED(c.serverAnswer)) Server().AddFault({.operation = "GetConfigCodeList", .hr = c.serverAnswer});
    EXPECT_EQ(dialog_->LoadConfigCodeSelectionComboBox(), FALSE);
    // No line is left behind, even in the last row, where the codes 0 and 1 before the long
    // description are well formed.
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(dialog_->m_bErrorState, 1);
    EXPECT_EQ(Control(260).text(), u"Failed:\n\n" + c.source);
    if (FAILED(c.serverAnswer)) { EXPECT_TRUE(Traced(u"ERROR: calling GetConfigCodeList: 80004005 ")); }
    // Released here because the dialog is destroyed on the next line, and TearDown skips the
    // release when there is no dialog.
    dialog_->ReleaseDriveDBInterfaces();
    dialog_.reset();
    Server().ClearFaults();
  }
}

}  // namespace
}  // namespace quenmoor_test
