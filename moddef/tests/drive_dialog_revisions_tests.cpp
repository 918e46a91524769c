// The drive definition dialog's revision side through the probe family dialog: the host's revision lists and the
// move of the cache tree to the chosen revision. Revision choices without a selection stand for the loaded
// revision.
#include "probe_dialog_fixture.h"

namespace quenmoor_test {
namespace {

// "1;2;...;count;"
std::u16string Ascending(int count) {
  std::u16string list;
  for (int revision = 1; revision <= count; ++revision) list += kpl::Utf16FromUtf8(std::to_string(revision)) + u";";
  return list;
}

// Each test here starts from OpenLoaded, scripts the model's answers and then compares the
// recorded calls, the controls and the trace.
class RevisionsTest : public ProbeDialogTest {
 protected:
  // The dialog stands on revision 3.1 in language 4. A cache of 0 means that it has no cache tree
  // yet. An ASSERT in here ends this helper alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE
  // to stop the test too.
  void OpenLoaded(int cache) {
    ASSERT_NO_FATAL_FAILURE(OpenProbe());
    dialog_->m_nMajorRevision = 3;
    dialog_->m_nMinorRevision = 1;
    dialog_->m_nCachedSchemaInstance = cache;
    dialog_->m_nCachedEnglishSchemaInstance = 0;
    dialog_->m_nDeviceLanguageCode = 4;
    // Cleared last, so the calls made while the dialog opened do not count in tests that expect
    // few calls or none.
    model_.ClearCalls();
  }
  // The prefix test also catches ChangeFirmwareRevisionRatingCodeLanguage, so the result shows
  // which of the two calls was made. Cutting at " ->" drops the recorded result; a call without
  // one is kept whole because find then returns npos.
  std::vector<std::string> Changes() const {
    std::vector<std::string> changes;
    for (const std::string& call : model_.Calls())
      if (call.rfind("ChangeFirmwareRevision", 0) == 0) changes.push_back(call.substr(0, call.find(" ->")));
    return changes;
  }
};

TEST_F(RevisionsTest, TheHostsMajorListMustHoldARevision) {
  struct Case {
    const char* name;
    int cache;
    HRESULT hr;
    std::u16string list;
    const char16_t* trace;
  };
  // The major list is read from tree 1 while there is no cache and from tree 3 once there is one,
  // so the same failure is traced with different first arguments. 80004005 is E_FAIL in
  // hexadecimal.
  const Case cases[] = {
      {"unreadable, working tree", 0, E_FAIL, u"", u"ERROR: Call to GetModuleTextAttribute(1, 103): 80004005"},
      {"unreadable, cache tree", 40, E_FAIL, u"", u"ERROR: Call to GetModuleTextAttribute(3, 103): 80004005"},
      {"empty", 40, S_OK, u"", u"ERROR: There are no valid drive FW revisions"},
      {"more revisions than the choice takes", 40, S_OK, Ascending(51), u"ERROR: Call to UpdateRevisionList failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(OpenLoaded(c.cache));
    AllowMajorRevisions(1, 51);
    // Scripted by name alone, so one answer serves the read from tree 1 as well as the one from
    // tree 3.
    model_.Answer("GetModuleTextAttribute", c.hr, {}, c.list);
    EXPECT_EQ(dialog_->UpdateMajorRevisionControl(), FALSE);
    EXPECT_EQ(dialog_->m_bErrorState, 1);
    EXPECT_EQ(Control(260).text(), u"Failed:\n\nCBaseDriveModDefDlg::UpdateMajorRevisionControl()");
    EXPECT_TRUE(Traced(c.trace));
    dialog_.reset();
  }

  // A list fills the major choice with the loaded revision selected.
  ASSERT_NO_FATAL_FAILURE(OpenLoaded(40));
  AllowMajorRevisions(2, 3);
  model_.Answer("GetModuleTextAttribute(3, 103, 0)", S_OK, {}, u"2;3;");
  EXPECT_EQ(dialog_->UpdateMajorRevisionControl(), TRUE);
  EXPECT_EQ(Control(202).items(), (std::vector<std::u16string>{u"2", u"3"}));
  // The selection counts from 0: in "2;3;" the loaded major revision 3 is the second entry, hence
  // index 1.
  EXPECT_EQ(Control(202).selection(), 1);
  EXPECT_EQ(dialog_->m_bErrorState, 0);
}

// Unlike an empty major list, an empty minor list is no error: the method returns TRUE and the
// choice is emptied. Only a failed read makes it return FALSE here.
TEST_F(RevisionsTest, AnEmptyMinorListIsPassedOnToTheChoice) {
  ASSERT_NO_FATAL_FAILURE(OpenLoaded(40));
  // The major revision asked for is the argument 7, not the loaded 3, and it becomes the last
  // argument of the read.
  model_.Answer("GetModuleTextAttribute(3, 108, 7)", S_OK, {}, u"1;2;");
  ASSERT_EQ(dialog_->UpdateMinorRevisionControl(7), TRUE);
  EXPECT_EQ(Control(271).items(), (std::vector<std::u16string>{u"1", u"2"}));
  model_.Answer("GetModuleTextAttribute(3, 108, 7)", S_OK, {}, u"");
  EXPECT_EQ(dialog_->UpdateMinorRevisionControl(7), TRUE);
  EXPECT_EQ(model_.CallsOf("GetModuleTextAttribute(3, 108, 7)").size(), 2u);
  EXPECT_TRUE(Control(271).items().empty());
  EXPECT_FALSE(Traced(u"ERROR: There are no valid drive FW revisions"));
  EXPECT_EQ(dialog_->m_bErrorState, 0);

  model_.Answer("GetModuleTextAttribute(3, 108, 7)", E_FAIL);
  EXPECT_EQ(dialog_->UpdateMinorRevisionControl(7), FALSE);
  EXPECT_TRUE(Traced(u"ERROR: Call to GetModuleTextAttribute(3, 108): 80004005"));
}

TEST_F(RevisionsTest, TheLoadedRevisionWithACacheChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(OpenLoaded(40));
  // 7 is neither TRUE nor FALSE, so the check below proves that the method wrote the result
  // itself.
  BOOL changed = 7;
  EXPECT_EQ(dialog_->UpdateCacheForRevisionChange(&changed), TRUE);
  EXPECT_EQ(changed, FALSE);
  EXPECT_TRUE(model_.Calls().empty());
  EXPECT_EQ(dialog_->m_nCachedSchemaInstance, 40);
}

TEST_F(RevisionsTest, WithoutACacheTheLoadedRevisionMakesOne) {
  struct Case {
    const char* name;
    BOOL ratingCoded, fennick;
    int validFlag;
    std::vector<std::string> changes;
    bool commModuleRead;
  };
  // Flag 106 of tree 1 decides. A valid revision 3.1 goes through ChangeFirmwareRevision; an
  // invalid one in a rating-coded dialog goes through the longer call, which ends in 5 and 4, the
  // rating options and the language set in the dialog.
  const Case cases[] = {
      {"valid revision", 0, 0, 1, {"ChangeFirmwareRevision(3, 0, 3, 1)"}, true},
      {"valid revision, embedded controller", 0, 1, 1, {"ChangeFirmwareRevision(3, 0, 3, 1)"}, false},
      {"invalid revision, rating-coded", 1, 0, 0, {"ChangeFirmwareRevisionRatingCodeLanguage(3, 0, 3, 1, 0, 5, 4)"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(OpenLoaded(0));
    dialog_->m_bUsesRatingCode = c.ratingCoded;
    dialog_->m_bIsFennick = c.fennick;
    dialog_->m_nDeviceRatingOptions = 5;
    dialog_->m_nCommModuleSchemaInstance = 0;
    model_.Answer("GetModuleAttributeFlag(1, 106, 3, 1)", S_OK, {c.validFlag});
    // Both change calls answer with instance 60, so the cache ends as 60 on either path and only
    // Changes() tells which was taken. The English instance 61 comes from a read of its own, (5,
    // 102).
    model_.Answer("ChangeFirmwareRevision", S_OK, {60});
    model_.Answer("ChangeFirmwareRevisionRatingCodeLanguage", S_OK, {60});
    model_.Answer("GetModuleAttribute(5, 102, 0)", S_OK, {61});
    model_.Answer("GetModuleAttribute(3, 110, 0)", S_OK, {2});
    model_.Answer("GetModuleAttribute(3, 102, 2)", S_OK, {0});
    BOOL changed = 0;
    EXPECT_EQ(dialog_->UpdateCacheForRevisionChange(&changed), TRUE);
    EXPECT_EQ(changed, TRUE);
    EXPECT_EQ(Changes(), c.changes);
    EXPECT_EQ(dialog_->m_nCachedSchemaInstance, 60);
    EXPECT_EQ(dialog_->m_nCachedEnglishSchemaInstance, 61);
    EXPECT_EQ(!model_.CallsOf("GetModuleAttribute(3, 110, 0)").empty(), c.commModuleRead);
    dialog_.reset();
  }
}

TEST_F(RevisionsTest, AnInvalidOrRefusedRevisionIsExplained) {
  // Invalid in a dialog that is not rating-coded: nothing is changed.
  ASSERT_NO_FATAL_FAILURE(OpenLoaded(0));
  model_.Answer("GetModuleAttributeFlag(1, 106, 3, 1)", S_OK, {0});
  BOOL changed = 7;
  EXPECT_EQ(dialog_->UpdateCacheForRevisionChange(&changed), FALSE);
  EXPECT_EQ(changed, FALSE);
  EXPECT_TRUE(Changes().empty());
  EXPECT_EQ(dialog_->m_bErrorState, 1);
  dialog_.reset();

  // The model refuses the change: text 198.
  ASSERT_NO_FATAL_FAILURE(OpenLoaded(0));
  model_.Answer("GetModuleAttributeFlag(1, 106, 3, 1)", S_OK, {1});
  model_.Answer("ChangeFirmwareRevision", E_FAIL);
  EXPECT_EQ(dialog_->UpdateCacheForRevisionChange(&changed), FALSE);
  EXPECT_EQ(Control(260).text(), u"Failed:\n\nText 198");
  EXPECT_TRUE(Traced(u"ERROR: Call to ChangeFirmwareRevision(): 80004005 MajorRev: 3 MinorRev: 1"));
  // A refused change leaves the instance at 0, so the dialog still has no cache and the next call
  // starts again from the validity read.
  EXPECT_EQ(dialog_->m_nCachedSchemaInstance, 0);

  // The validity cannot be read.
  model_.Answer("GetModuleAttributeFlag(1, 106, 3, 1)", E_FAIL);
  // The refused ChangeFirmwareRevision is still on record from the step above; without this,
  // Changes() would not be empty.
  model_.ClearCalls();
  EXPECT_EQ(dialog_->UpdateCacheForRevisionChange(&changed), FALSE);
  EXPECT_TRUE(Changes().empty());
}

// ---- the revision list box of the drive database (1027) ------------------------------------------------------

class RevisionListBoxTest : public ProbeDialogTest {
 protected:
  // The stand-in's catalogue replaced by family 20 (configuration 0, language 0) with the given revisions.
  void OpenOn(const std::string& revisions, ProbeFamily family = {}) {
    std::string error;
    ASSERT_TRUE(Server().LoadData("<DriveDBStandIn version=\"1\"><Template id=\"T\" family=\"20\"/>"
                                  "<Database template=\"T\" config=\"0\" languages=\"0\" revisions=\"" +
                                      revisions + "\"/></DriveDBStandIn>",
                                  &error))
        << error;
    ASSERT_NO_FATAL_FAILURE(OpenProbe(std::move(family)));
    ASSERT_EQ(dialog_->CreateDriveDBInterfaces(), 1);
    // The identity matches the one database in the catalogue, so a revision query finds it; tests
    // change the family or the language to make it miss.
    dialog_->m_nDeviceFamilyCode = 20;
    dialog_->m_nDeviceConfigCode = 0;
    dialog_->m_nDeviceLanguageCode = 0;
    Server().ClearCalls();
  }
  void TearDown() override {
    if (dialog_) dialog_->ReleaseDriveDBInterfaces();
    ProbeDialogTest::TearDown();
  }
  std::vector<std::u16string> Listed() const { return Control(1027).items(); }
};

TEST_F(RevisionListBoxTest, RevisionsWithAMinorPartAreListed) {
  ASSERT_NO_FATAL_FAILURE(OpenOn("7.1 7.0 8.2"));
  ASSERT_EQ(dialog_->LoadRevisionList(), TRUE);
  ASSERT_EQ(Server().Calls("GetRevisionList").size(), 1u);
  // The server's text holds pairs of running number and revision in ascending order.
  // LoadRevisionList drops the numbers and also 7.0, whose minor part is 0, which leaves 7.1 and
  // 8.2.
  EXPECT_EQ(Server().Calls("GetRevisionList")[0].outputs.at(0), "1;7.0;2;7.1;3;8.2;");
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"7.1", u"8.2"}));
  // Loading again replaces the lines.
  ASSERT_EQ(dialog_->LoadRevisionList(), TRUE);
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"7.1", u"8.2"}));
}

TEST_F(RevisionListBoxTest, EachKindOfDialogAsksItsOwnListInsideOrOutsideTheBracket) {
  struct Case {
    const char* name;
    ProbeFamily family;
    const char* operation;
    int bracketDepth;
  };
  const Case cases[] = {
      {"plain", {}, "GetRevisionList", 1},
      {"rating-coded", {.usesRatingCode = 1}, "GetRevisionListRating", 1},
      {"multi-drive", {.multiDrive = 1}, "GetPeripheralRevisionList", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(OpenOn("7.1 8.2", c.family));
    ASSERT_EQ(dialog_->LoadRevisionList(), TRUE);
    const std::vector<drivedb::test::CallRecord> calls = Server().Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, c.operation);
    EXPECT_EQ(calls[0].bracketDepth, c.bracketDepth);
    EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"7.1", u"8.2"}));
    // After the last row TearDown finds no dialog and skips its own release, so each row releases
    // the database objects before it drops the dialog.
    dialog_->ReleaseDriveDBInterfaces();
    dialog_.reset();
  }
}

TEST_F(RevisionListBoxTest, AnEmptyListInTheDrivesLanguageFallsBackToEnglishForGood) {
  ASSERT_NO_FATAL_FAILURE(OpenOn("7.1"));
  // The catalogue holds language 0 only, so asking in language 7 gives no list. LoadRevisionList
  // asks again with 0 and, once that gives a list, keeps 0 in the dialog.
  dialog_->m_nDeviceLanguageCode = 7;
  ASSERT_EQ(dialog_->LoadRevisionList(), TRUE);
  const std::vector<drivedb::test::CallRecord> calls = Server().Calls("GetRevisionList");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].inputs.at(1), "7");
  EXPECT_EQ(calls[1].inputs.at(1), "0");
  EXPECT_EQ(dialog_->m_nDeviceLanguageCode, 0);
  EXPECT_EQ(Listed(), std::vector<std::u16string>{u"7.1"});

  // No list in either language: the language stays, the box is left as it was.
  dialog_->m_nDeviceLanguageCode = 7;
  // Family 21 is not in the catalogue, so the query misses in language 7 and in 0 alike. That is
  // traced but still returns TRUE.
  dialog_->m_nDeviceFamilyCode = 21;
  EXPECT_EQ(dialog_->LoadRevisionList(), TRUE);
  EXPECT_EQ(dialog_->m_nDeviceLanguageCode, 7);
  EXPECT_EQ(Listed(), std::vector<std::u16string>{u"7.1"});
  EXPECT_TRUE(Traced(u"ERROR: No revision list returned.  Length: 0"));
}

TEST_F(RevisionListBoxTest, AFailedOrOverLongListIsExplainedAndLeavesTheBox) {
  // 260 revisions: a list text of more than 2048 characters.
  std::string many;
  // In the server's "number;revision;" form, 1 to 9 take 6 characters each, 10 to 99 take 8 and
  // 100 to 260 take 10: 54 + 720 + 1610 = 2384, which is over 2048.
  for (int minor = 1; minor <= 260; ++minor) many += "1." + std::to_string(minor) + " ";
  ASSERT_NO_FATAL_FAILURE(OpenOn(many));
  ::SendMessageW(::GetDlgItem(dialog_->m_hWnd, 1027), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"5.5"));
  EXPECT_EQ(dialog_->LoadRevisionList(), FALSE);
  EXPECT_GT(Server().Calls("GetRevisionList").at(0).outputs.at(0).size(), 2048u);
  EXPECT_EQ(Listed(), std::vector<std::u16string>{u"5.5"});
  EXPECT_EQ(dialog_->m_bErrorState, 1);
  EXPECT_EQ(Control(260).text(), u"Failed:\n\nCBaseDriveModDefDlg::LoadRevisionList()");

  Server().AddFault({.operation = "GetRevisionList", .hr = E_ACCESSDENIED});
  EXPECT_EQ(dialog_->LoadRevisionList(), FALSE);
  EXPECT_TRUE(Traced(u"ERROR: Call to GetRevisionList(): 80070005"));
  EXPECT_EQ(Listed(), std::vector<std::u16string>{u"5.5"});
}

}  // namespace
}  // namespace quenmoor_test
