// The settings of one drive slot, run modally over the opened multi-drive dialog: the typed name rule, moves and
// the delete with their displacement questions and swaps, revisions and configuration codes from the drive
// database, the replacement of a drive (and the old one put back when the new one cannot be added), the mode
// parameter of family 9, Cancel of a new drive and the control states.
#include "multi_drive_dialog_fixture.h"

namespace quenmoor_test {
namespace {

SlotDrive Named(std::u16string name, int family = 20) {
  SlotDrive drive;
  drive.name = std::move(name);
  drive.family = family;
  return drive;
}

class MultiDriveSettingsTest : public MultiDriveDialogTest {
 protected:
  void TearDown() override {
    kpl::test::driver().clear();
    settings_.reset();
    MultiDriveDialogTest::TearDown();
  }
  // Opens the multi-drive dialog over `slots`, then runs the settings of `slot` with `act` as the user.
  INT_PTR RunSettings(const std::vector<std::optional<SlotDrive>>& slots, int slot,
                      std::function<void(kpl::test::Session&)> act, const std::u16string& families = u"20;9;",
                      BOOL newDrive = 0) {
    ScriptAdapter(slots, families);
    OpenMulti();
    if (afterOpen_) afterOpen_();
    model_.ClearCalls();
    Server().ClearCalls();
    kpl::test::driver().install([this, act](kpl::test::Session& session) {
      if (session.info().kind == kpl::test::ModalKind::Dialog && session.info().templateId == 104) {
        act(session);
      } else {
        boxes_.push_back(session.info().text);
        session.answer(IDOK);
      }
    });
    settings_.emplace(slot, newDrive, &*multi_, &*multi_);
    return settings_->DoModal();
  }
  // Closes the settings and the multi-drive dialog, so that a table's next case opens them afresh.
  void CloseAll() {
    settings_.reset();
    multi_.reset();
    model_.ForgetAnswers();
    kpl::test::driver().clear();
  }
  std::vector<std::string> Swaps() const { return Made("SwapPeripheral"); }
  std::string DisplacementAsked() {
    const std::vector<drivedb::test::CallRecord> asked = Server().Calls("VerifyWantToDisplace_2");
    return asked.empty() || asked[0].inputs.empty() ? std::string() : asked[0].inputs[0];
  }

  std::optional<CMultiDriveSettings> settings_;
  std::function<void()> afterOpen_;  // runs after the multi-drive dialog opened, before the settings
};

TEST_F(MultiDriveSettingsTest, ATypedNameKeepsLettersDigitsAndUnderscoresWithTheCaretAfterTheLastKeptOne) {
  std::u16string name;
  DWORD selection = 0;
  RunSettings({Named(u"")}, 0, [&](kpl::test::Session& session) {
    session.control(288).type(u"a b-c");
    name = session.control(288).text();
    selection = static_cast<DWORD>(::SendMessageW(session.control(288).hwnd(), EM_GETSEL, 0, 0));
    session.press(IDCANCEL);
  });
  EXPECT_EQ(name, u"a_bc");
  EXPECT_EQ(LOWORD(selection), 4);
  EXPECT_EQ(HIWORD(selection), 4);
}

TEST_F(MultiDriveSettingsTest, AMoveAsksAboutTheDrivesThatGiveWayAndSwapsInOrder) {
  const std::vector<std::optional<SlotDrive>> five = {Named(u"D0"), Named(u"D1"), Named(u"D2"), Named(u"D3"),
                                                      Named(u"D4")};
  const std::vector<std::optional<SlotDrive>> gap = {Named(u"D0"), Named(u"D1"), std::nullopt, Named(u"D3")};
  struct Case {
    const char* what;
    std::vector<std::optional<SlotDrive>> slots;
    int from, to;
    std::vector<std::string> swaps;
    std::vector<std::string> asked;  // the drives the question names as giving way
  };
  const Case cases[] = {
      {"3 to 1 of five",
       five,
       3,
       1,
       {"SwapPeripheral(3, 3, 2, 1)", "SwapPeripheral(3, 2, 1, 1)"},
       {"<MovePort><OriginalPort><Port>1</Port><FamilyText>D1</FamilyText></OriginalPort><ReplacementPort><Port>2",
        "<MovePort><OriginalPort><Port>2</Port><FamilyText>D2</FamilyText></OriginalPort><ReplacementPort><Port>3"}},
      {"1 to 3 of five", five, 1, 3, {"SwapPeripheral(3, 1, 2, 1)", "SwapPeripheral(3, 2, 3, 1)"}, {}},
      {"3 into the gap at 2", gap, 3, 2, {"SwapPeripheral(3, 3, 2, 1)"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const INT_PTR result = RunSettings(c.slots, c.from, [&](kpl::test::Session& session) {
      session.control(204).select(c.to);
      session.press(IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(settings_->GetCurrentPort(), c.to);
    EXPECT_EQ(Swaps(), c.swaps);
    const std::string asked = DisplacementAsked();
    EXPECT_NE(asked.find("<PrimaryAction><OriginalPort><Port>" + std::to_string(c.from) + "</Port>"), std::string::npos)
        << asked;
    for (const std::string& move : c.asked) EXPECT_NE(asked.find(move), std::string::npos) << asked;
    if (c.slots.size() == gap.size()) {
      EXPECT_EQ(asked.find("<MovePort>"), std::string::npos) << "nothing gives way: " << asked;
    }
    CloseAll();
  }
}

TEST_F(MultiDriveSettingsTest, ARefusedMoveKeepsThePort) {
  Server().QueueUiAnswer(drivedb::test::kUiDisplace, {S_OK, 0, u""});
  int shown = -1;
  RunSettings({Named(u"D0"), Named(u"D1")}, 1, [&](kpl::test::Session& session) {
    session.control(204).select(0);
    shown = session.control(204).selection();
    session.press(IDOK);
  });
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(settings_->GetCurrentPort(), 1);
  EXPECT_TRUE(Swaps().empty());
}

TEST_F(MultiDriveSettingsTest, DeletingADriveMovesTheDrivesAboveItDown) {
  const INT_PTR result = RunSettings({Named(u"D0"), Named(u"D1"), Named(u"D2")}, 1,
                                     [](kpl::test::Session& session) { session.press(290); });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(settings_->GetCurrentPort(), -1);
  EXPECT_EQ(Made("DeletePeripheral"), (std::vector<std::string>{"DeletePeripheral(3, 1)"}));
  EXPECT_EQ(Swaps(), (std::vector<std::string>{"SwapPeripheral(3, 1, 2, 1)"}));
  const std::string asked = DisplacementAsked();
  EXPECT_NE(asked.find("<FamilyText>D1</FamilyText></OriginalPort><ReplacementPort/>"), std::string::npos) << asked;
  EXPECT_NE(asked.find("<Port>2</Port><FamilyText>D2</FamilyText></OriginalPort><ReplacementPort><Port>1<"),
            std::string::npos)
      << asked;
}

TEST_F(MultiDriveSettingsTest, CancelOfANewDriveRemovesItAndOfAnExistingOneChangesNothing) {
  for (const BOOL newDrive : {TRUE, FALSE}) {
    SCOPED_TRACE(newDrive);
    const INT_PTR result = RunSettings(
        {Named(u"D0")}, 0, [](kpl::test::Session& session) { session.press(IDCANCEL); }, u"20;", newDrive);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(Made("DeletePeripheral"),
              newDrive ? std::vector<std::string>{"DeletePeripheral(3, 0)"} : std::vector<std::string>{});
    CloseAll();
  }
}

TEST_F(MultiDriveSettingsTest, ARevisionNotInTheDatabaseShowsItsNumbersAndTheKnownRevisions) {
  SlotDrive old = Named(u"D0");
  old.major = 9;
  old.minor = 9;
  std::vector<std::u16string> majors, minors, known;
  std::u16string hint;
  bool listShown = false, okEnabled = true;
  RunSettings({old}, 0, [&](kpl::test::Session& session) {
    majors = session.control(202).items();
    minors = session.control(271).items();
    known = session.control(1027).items();
    listShown = session.control(1027).visible();
    hint = session.control(213).text();
    okEnabled = session.control(IDOK).enabled();
    session.press(IDCANCEL);
  });
  EXPECT_EQ(majors, (std::vector<std::u16string>{u"9"}));
  EXPECT_EQ(minors, (std::vector<std::u16string>{u"9"}));
  EXPECT_EQ(known, (std::vector<std::u16string>{u"3.1", u"3.2", u"4.1"}));
  EXPECT_TRUE(listShown);
  EXPECT_EQ(hint, kpl::Utf16FromUtf8("The firmware revision of the drive is not in the drive database. Choose a "
                                     "revision from the list."));
  EXPECT_FALSE(okEnabled);
}

// 3.1 offers codes 0 and 1, 3.2 only 1: a minor change keeps an offered code, else takes the smallest offered.
TEST_F(MultiDriveSettingsTest, AMinorChangeKeepsAnOfferedConfigurationCodeElseTakesTheSmallest) {
  for (const int code : {0, 1}) {
    SCOPED_TRACE(code);
    SlotDrive drive = Named(u"D0");
    drive.config = code;
    std::vector<std::u16string> codes;
    int selected = -1;
    RunSettings({drive}, 0, [&](kpl::test::Session& session) {
      session.control(271).select(u"2");
      codes = session.control(1000).items();
      selected = session.control(1000).selection();
      session.press(IDOK);
    });
    EXPECT_EQ(codes, (std::vector<std::u16string>{u"Extended"}));
    EXPECT_EQ(selected, 0);
    // The drive is replaced by 3.2 of code 1 and keeps its configuration object whether its code stays or not
    // (the drive database takes a drive's settings into another of its configurations): nothing the user set is
    // dropped by the dialog.
    const std::vector<std::string> added = Made("AddPeripheral_2");
    ASSERT_EQ(added.size(), 1u);
    // The key the drive database gives the drive, as a drive added to a slot is stored: format 2, kind 0, family
    // 20, language 0, code 1, brand 1, field 8 FFFF, revision 3.2 (minor high).
    EXPECT_NE(added[0].find("\"00020000001400000001000100000000FFFF00000203    0001"), std::string::npos) << added[0];
    EXPECT_NE(added[0].find("\"CFG0\")"), std::string::npos) << added[0];
    CloseAll();
  }
}

// A configuration code chosen at the same revision ("Base" to "Extended" and back) replaces the drive with its
// configuration object, so that the drive database carries the drive's settings into the other configuration.
TEST_F(MultiDriveSettingsTest, AnotherConfigurationCodeCarriesTheDrivesSettings) {
  const struct {
    int from;
    const char16_t* chosen;
    const char* key;  // the drive database's key: format 2, kind 0, family 20, the chosen code, brand 1, 3.1
  } cases[] = {{0, u"Extended", "\"00020000001400000001000100000000FFFF00000103    0001"},
               {1, u"Base", "\"00020000001400000000000100000000FFFF00000103    0001"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    SlotDrive drive = Named(u"D0");
    drive.config = c.from;
    RunSettings({drive}, 0, [&](kpl::test::Session& session) {
      session.control(1000).select(c.chosen);
      session.press(IDOK);
    });
    const std::vector<std::string> added = Made("AddPeripheral_2");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_NE(added[0].find(c.key), std::string::npos) << added[0];
    EXPECT_NE(added[0].find("\"CFG0\")"), std::string::npos) << added[0];
    CloseAll();
  }
}

TEST_F(MultiDriveSettingsTest, AFailedReplacementPutsTheOldDriveBack) {
  SlotDrive drive = Named(u"D0");
  bool stayedOpen = false;
  bool errorShown = false;
  const INT_PTR result = RunSettings({drive}, 0, [&](kpl::test::Session& session) {
    model_.Answer("AddPeripheral_2", E_FAIL, {}, {}, 1);
    model_.AnswerAfter("AddPeripheral_2", S_OK);
    session.control(271).select(u"2");
    session.press(IDOK);
    stayedOpen = !session.ended();
    errorShown = session.control(260).visible();
    session.press(IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(errorShown);
  const std::vector<std::string> added = Made("AddPeripheral_2");
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[1], "AddPeripheral_2(3, 0, \"DEF0\", \"CFG0\")") << "the old drive again";
  EXPECT_TRUE(Made("SetPortTextAttribute").empty()) << "nothing after the failed step";
}

TEST_F(MultiDriveSettingsTest, FamilyNineWritesItsModeChoiceIntoParameter122) {
  SlotDrive drive = Named(u"M0", 9);
  afterOpen_ = [this] { model_.Answer("GetTypeDefinitionChoiceList(9)", S_OK, {}, u"Speed;1#Position;2#"); };
  std::vector<std::u16string> modes;
  RunSettings({drive}, 0, [&](kpl::test::Session& session) {
    modes = session.control(203).items();
    session.control(203).select(1);
    session.press(IDOK);
  });
  EXPECT_EQ(modes, (std::vector<std::u16string>{u"Speed", u"Position"}));
  bool written = false;
  for (const drivedb::test::CallRecord& call : Server().Calls("SetParameterValue"))
    written = written || (call.inputs.size() >= 3 && call.inputs[1] == "122" && call.inputs[2] == "1");
  EXPECT_TRUE(written);
}

// Where the family's module type offers no mode (its list is empty, or the host cannot give one), there is no choice
// of the user's to write: OK keeps the drive's parameter 122 and takes the new name.
TEST_F(MultiDriveSettingsTest, FamilyNineWithoutModeChoicesKeepsParameter122) {
  struct Case {
    const char* what;
    HRESULT listed;
  };
  for (const Case& c : {Case{"an empty list", S_OK}, Case{"no list", E_FAIL}}) {
    SCOPED_TRACE(c.what);
    SlotDrive drive = Named(u"M0", 9);
    afterOpen_ = [this, &c] { model_.Answer("GetTypeDefinitionChoiceList(9)", c.listed, {}, u""); };
    bool ended = false;
    const INT_PTR result = RunSettings({drive}, 0, [&](kpl::test::Session& session) {
      session.control(288).type(u"M1");
      session.press(IDOK);
      ended = session.ended();
      if (!ended) session.press(IDCANCEL);
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(result, IDOK);
    for (const drivedb::test::CallRecord& call : Server().Calls("SetParameterValue"))
      EXPECT_NE(call.inputs.size() >= 2 ? call.inputs[1] : "", "122");
    bool renamed = false;
    for (const std::string& call : Made("SetPortTextAttribute"))
      renamed = renamed || call.find("\"M1\"") != std::string::npos;
    EXPECT_TRUE(renamed);
    CloseAll();
  }
}

// What UpdateControlStates leaves of a few controls: (visible, enabled).
TEST_F(MultiDriveSettingsTest, TheControlStatesFollowTheErrorStateTheDriveAndItsDatabase) {
  SlotDrive unsupported = Named(u"X", 1);
  SlotDrive oldRevision = Named(u"D0");
  oldRevision.major = 9;
  SlotDrive plain = Named(u"D0");
  SlotDrive oddCode = Named(u"D0");
  oddCode.config = 5;
  struct State {
    bool visible, enabled;
    bool operator==(const State&) const = default;
  };
  struct Case {
    const char* what;
    SlotDrive drive;
    std::u16string families;
    bool failInterfaces;
    State name, ok, major, typeDefinition, explanation, revisionList;
  };
  const Case cases[] = {
      {"error state", plain, u"20;9;", true, {true, false}, {true, false}, {false, false}, {false, false},
       {true, true}, {false, false}},
      {"unsupported drive", unsupported, u"20;", false, {true, false}, {true, false}, {true, false}, {true, false},
       {false, false}, {false, false}},
      {"revision not in the database", oldRevision, u"20;", false, {true, true}, {true, false}, {true, false},
       {true, false}, {false, false}, {true, true}},
      {"configuration code not offered", oddCode, u"20;", false, {true, true}, {true, false}, {true, true},
       {true, false}, {false, false}, {false, false}},
      {"no mode choices", plain, u"20;", false, {true, true}, {true, true}, {true, true}, {true, false},
       {false, false}, {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    afterOpen_ = [&] {
      if (c.failInterfaces) Server().FailCreation(CLSID_QXDriveParameter, E_OUTOFMEMORY, 1);
    };
    auto read = [](kpl::test::Session& session, int id) {
      return State{session.control(id).visible(), session.control(id).enabled()};
    };
    State name{}, ok{}, major{}, typeDefinition{}, explanation{}, revisionList{};
    std::u16string hint;
    RunSettings({c.drive}, 0, [&](kpl::test::Session& session) {
      name = read(session, 288);
      ok = read(session, IDOK);
      major = read(session, 202);
      typeDefinition = read(session, 203);
      explanation = read(session, 260);
      EXPECT_EQ(session.control(266).iconId(), 206u) << "the error icon";
      revisionList = read(session, 1027);
      hint = session.control(213).text();
      session.press(IDCANCEL);
    }, c.families);
    EXPECT_TRUE(name == c.name) << "288";
    EXPECT_TRUE(ok == c.ok) << "OK";
    EXPECT_TRUE(major == c.major) << "202";
    EXPECT_TRUE(typeDefinition == c.typeDefinition) << "203";
    EXPECT_TRUE(explanation == c.explanation) << "260";
    EXPECT_TRUE(revisionList == c.revisionList) << "1027";
    if (c.drive.config == 5)
      EXPECT_EQ(hint, u"The configuration code of the drive is not valid for its firmware revision.");
    CloseAll();
  }
}

}  // namespace
}  // namespace quenmoor_test
