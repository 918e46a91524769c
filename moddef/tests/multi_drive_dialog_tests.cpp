// The multi-drive adapter's dialog: its slots (buttons, type names, choices), the drives added through the
// device chooser, and the ordered checks of OK.
#include "multi_drive_dialog_fixture.h"

namespace quenmoor_test {
namespace {

// The control id that the type cell of a slot reports when it can be pressed. A slot without a
// button reports GX_IDS_CTRL_STATIC.
constexpr WORD kButtonCell = 10;

// Leaves the other SlotDrive defaults alone: revision 3.1, code 0, and start and reference at 5,
// the adapter's port. A test then sets only the field it is about.
SlotDrive Drive(std::u16string name, int family = 20) {
  SlotDrive drive;
  drive.name = std::move(name);
  drive.family = family;
  return drive;
}

TEST_F(MultiDriveDialogTest, OnlyTheOccupiedSlotsAndTheNextFreeOneHaveAButton) {
  struct Case {
    std::vector<std::optional<SlotDrive>> slots;
    int lastButton;  // slots 0..lastButton have a button
  };
  // With n drives in slots 0 to n-1, the last button is at slot n. One drive gives buttons at
  // slots 0 and 1 and static cells at 2 to 4.
  for (const Case& c : {Case{{}, 0}, Case{{Drive(u"Pump")}, 1}, Case{{Drive(u"Pump"), Drive(u"Fan")}, 2}}) {
    SCOPED_TRACE(c.slots.size());
    ASSERT_NO_FATAL_FAILURE(ScriptAdapter(c.slots));
    ASSERT_NO_FATAL_FAILURE(OpenMulti());
    EXPECT_EQ(multi_->m_bErrorState, 0);
    // Without drives the last drive slot is -1.
    EXPECT_EQ(multi_->m_nLastDriveSlot, static_cast<int>(c.slots.size()) - 1);
    for (int slot = 0; slot < 5; ++slot) {
      // A slot takes four grid rows and the first slot starts at row 1, so slot 3 starts at row
      // 13.
      const ROWCOL row = static_cast<ROWCOL>(4 * slot + 1);
      EXPECT_EQ(MultiGrid().cell(row, 1).control, slot <= c.lastButton ? kButtonCell : GX_IDS_CTRL_STATIC) << slot;
      if (slot >= static_cast<int>(c.slots.size()))
        EXPECT_EQ(MultiGrid().cell(row, 1).value, u"Slot " + std::u16string(1, u'0' + slot));
    }
    multi_.reset();
    model_.ForgetAnswers();
  }
}

TEST_F(MultiDriveDialogTest, ASlotShowsItsDriveTypeNameAndMembersAndItsChoicesByTheDrivesSettings) {
  SlotDrive pump = Drive(u"Pump");
  // The start stays at 5, the adapter's port, and gives "1" in row 2. The reference of 2 differs
  // from that port and gives "0" in row 4.
  pump.reference = 2;  // not the adapter's port: the reference does not come from the network
  ASSERT_NO_FATAL_FAILURE(ScriptAdapter({pump}));
  ASSERT_NO_FATAL_FAILURE(OpenMulti());
  EXPECT_EQ(MultiGrid().cell(1, 1).value, u"Pump Drive 20") << "the family text of the drive's database file";
  EXPECT_EQ(MultiGrid().cell(2, 1).value, u"Pump");
  // The first four fields of the I/O text fill the slot's cells: the first two go to column 2,
  // rows 1 and 3, the next two to column 3, rows 1 and 3.
  EXPECT_EQ(MultiGrid().cell(1, 2).value, u"Status");
  EXPECT_EQ(MultiGrid().cell(3, 2).value, u"Freq");
  EXPECT_EQ(MultiGrid().cell(1, 3).value, u"Logic");
  EXPECT_EQ(MultiGrid().cell(3, 3).value, u"Command");
  EXPECT_EQ(MultiGrid().cell(2, 3).value, u"1") << "start: consistent";
  EXPECT_EQ(MultiGrid().cell(4, 3).value, u"0") << "reference: not consistent";
  EXPECT_EQ(MultiGrid().cell(2, 3).control, kModDataComboBoxControlId);
  EXPECT_TRUE(MultiGrid().cell(2, 3).readOnly) << "start: already from the network, shown but not offered";
  EXPECT_FALSE(MultiGrid().cell(4, 3).readOnly) << "reference: offered";
  // Row 6 is the second row of slot 1, where an occupied slot has its start choice.
  EXPECT_EQ(MultiGrid().cell(6, 3).value, u"") << "an empty slot has no choice";
  EXPECT_FALSE(kpl::test::WindowView(multi_->m_hWnd).control(219).visible());
  EXPECT_FALSE(kpl::test::WindowView(multi_->m_hWnd).control(1000).visible());
}

// Each entry of a slot's two network choices does what its text says: the entry that takes the setting from
// the network writes the adapter's port into the drive's setting at OK, the other keeps the drive's own.
TEST_F(MultiDriveDialogTest, EachNetworkChoiceOfASlotStoresWhatItsTextSays) {
  // The row picks the setting in slot 0 (2 the start, 4 the reference), and read is the id that
  // gets the stored value back. The fixture writes the same settings under other ids, 3025 and
  // 3023.
  struct Case {
    ROWCOL row;
    int entry;
    LONG read;
  };
  for (const Case c : {Case{2, 0, 3037}, Case{2, 1, 3037}, Case{4, 0, 3036}, Case{4, 1, 3036}}) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << ", entry " << c.entry);
    SlotDrive pump = Drive(u"Pump");
    // The value must differ from the adapter's port 5. At 5 the choice would be read-only, and a
    // stored 5 could not show whether the entry had done anything.
    pump.start = pump.reference = 2;  // neither comes from the network
    ASSERT_NO_FATAL_FAILURE(ScriptAdapter({pump}));
    ASSERT_NO_FATAL_FAILURE(OpenMulti());
    MultiGrid().choose(c.row, 3, c.entry);
    // The expected result comes from the text the user sees, not from the entry's position, so a
    // text that does not fit its effect fails in either order.
    const std::u16string shown = MultiGrid().cell(c.row, 3).text;
    const bool fromNetwork = SaysFromTheNetwork(shown);
    AnswerBoxes(IDYES);
    multi_->OnOK();
    // This is the instance ScriptSlot created for slot 0, so the value is read from the drive's
    // own settings after OK.
    int instance = 0;
    ASSERT_EQ(model_.GetModuleAttribute(3, 102, 0, &instance), S_OK);
    CComBSTR text;
    LONG stored = 0, status = 0;
    ASSERT_EQ(schema_->GetGenericData(instance, c.read, &text, &stored, &status), S_OK);
    EXPECT_EQ(stored, fromNetwork ? kAdapterPort : 2) << kpl::Utf8FromUtf16(shown);
    multi_.reset();
    model_.ForgetAnswers();
  }
}

TEST_F(MultiDriveDialogTest, AnAdapterWithoutAllowedFamiliesDoesNotInitialise) {
  ASSERT_NO_FATAL_FAILURE(ScriptAdapter({Drive(u"Pump")}, u""));
  // Init and Open both succeed here. The failure shows only in m_bErrorState and the trace, so
  // their results do not tell whether the dialog is usable.
  multi_.emplace();
  ASSERT_EQ(multi_->Init(ModuleUnknown(), ParentComponent()), S_OK);
  ASSERT_TRUE(multi_->Open());
  EXPECT_EQ(multi_->m_bErrorState, 1);
  EXPECT_TRUE(Traced(u"ERROR: the adapter names no drive family"));
}

TEST_F(MultiDriveDialogTest, APressOutsideTheTypeColumnDoesNothing) {
  ASSERT_NO_FATAL_FAILURE(ScriptAdapter({}));
  ASSERT_NO_FATAL_FAILURE(OpenMulti());
  // OpenMulti clears the database's calls but not the model's, and opening the dialog reads the
  // model. Without this the check for no model calls at all would fail.
  model_.ClearCalls();
  multi_->OnGridClickedButton(1, 2, 0);
  multi_->OnGridClickedButton(1, 3, 0);
  EXPECT_TRUE(Server().Calls("GetNewDevice_2").empty());
  EXPECT_TRUE(model_.Calls().empty());
}

TEST_F(MultiDriveDialogTest, AnEmptyChooserResultChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(ScriptAdapter({}));
  ASSERT_NO_FATAL_FAILURE(OpenMulti());
  model_.ClearCalls();
  // The chooser reports success but names no device, so the handler has to look at the text as
  // well as the result code.
  Server().QueueUiAnswer(drivedb::test::kUiSlotDevice, {S_OK, 0, u""});
  multi_->OnGridClickedButton(1, 1, 0);
  EXPECT_EQ(Server().Calls("GetNewDevice_2").size(), 1u);
  EXPECT_TRUE(Made("AddPeripheral").empty());
  EXPECT_TRUE(Made("SetPortTextAttribute").empty());
  EXPECT_EQ(multi_->m_bErrorState, 0);
}

TEST_F(MultiDriveDialogTest, ANewDeviceIsCreatedInTheDatabaseAndAddedThenItsSettingsOpenAsANewDrive) {
  ASSERT_NO_FATAL_FAILURE(ScriptAdapter({}));
  ASSERT_NO_FATAL_FAILURE(OpenMulti());
  model_.ClearCalls();
  // The answer describes a drive of the fixture's catalogue: family 20, code 0, revision 3.1, for
  // port 0.
  Server().QueueUiAnswer(drivedb::test::kUiSlotDevice,
                         {S_OK, 0,
                          u"<DisplacedPort><PrimaryAction><OriginalPort/><ReplacementPort><Port>0</Port>"
                          u"<VendorID>1</VendorID><Language>0</Language><FamilyCode>20</FamilyCode>"
                          u"<ConfigCode>0</ConfigCode><MajorRev>3</MajorRev><MinorRev>1</MinorRev>"
                          u"</ReplacementPort></PrimaryAction></DisplacedPort>"});
  std::u16string title;
  // The settings run modally inside OnGridClickedButton, so the driver that cancels them must be
  // in place before the press. The title is copied out because the session is at hand only during
  // the callback.
  kpl::test::driver().install([&](kpl::test::Session& session) {
    title = session.caption();
    session.press(IDCANCEL);
  });
  multi_->OnGridClickedButton(1, 1, 0);
  ASSERT_EQ(Server().Calls("ExternalCreateSchemaInstance").size(), 1u);
  // The bracket in the prefix keeps AddPeripheral_2 out: a drive new to the database is added by
  // AddPeripheral, a copied one by AddPeripheral_2.
  const std::vector<std::string> added = Made("AddPeripheral(");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].rfind("AddPeripheral(3, 0, ", 0), 0u) << added[0];
  EXPECT_EQ(Made("SetPortTextAttribute"), (std::vector<std::string>{"SetPortTextAttribute(3, 0, 102, \"\")"}));
  EXPECT_EQ(title, u"New Drive");
  // Cancel right after adding takes the drive out again.
  EXPECT_EQ(Made("DeletePeripheral"), (std::vector<std::string>{"DeletePeripheral(3, 0)"}));
}

TEST_F(MultiDriveDialogTest, ChoosingAnExistingDriveCopiesItsDefinitionAndConfiguration) {
  ASSERT_NO_FATAL_FAILURE(ScriptAdapter({Drive(u"Pump"), Drive(u"Fan"), Drive(u"Mixer")}));
  ASSERT_NO_FATAL_FAILURE(OpenMulti());
  model_.ClearCalls();
  // Vendor 10002 is the entry the dialog itself listed for a copy of slot 2, as checked at the
  // end. The definition and configuration must therefore be DEF2 and CFG2, while the copy goes to
  // slot 3.
  Server().QueueUiAnswer(drivedb::test::kUiSlotDevice,
                         {S_OK, 0,
                          u"<DisplacedPort><PrimaryAction><OriginalPort/><ReplacementPort><Port>3</Port>"
                          u"<VendorID>10002</VendorID></ReplacementPort></PrimaryAction></DisplacedPort>"});
  bool opened = false;
  kpl::test::driver().install([&](kpl::test::Session& session) {
    opened = session.info().templateId == CMultiDriveSettings::kTemplateId;
    session.press(IDCANCEL);
  });
  // Slots 0 to 2 are taken, so the next free one is slot 3, whose type cell is at row 4 * 3 + 1 =
  // 13.
  multi_->OnGridClickedButton(13, 1, 0);
  EXPECT_TRUE(Server().Calls("ExternalCreateSchemaInstance").empty());
  EXPECT_EQ(Made("AddPeripheral_2"), (std::vector<std::string>{"AddPeripheral_2(3, 3, \"DEF2\", \"CFG2\")"}));
  EXPECT_TRUE(opened);
  // The device list named the existing drives with their texts, escaped.
  const std::vector<drivedb::test::CallRecord> asked = Server().Calls("GetNewDevice_2");
  ASSERT_EQ(asked.size(), 1u);
  ASSERT_FALSE(asked[0].inputs.empty());
  EXPECT_NE(asked[0].inputs[0].find("<VendorID>10002</VendorID><FamilyText>Copy of Slot 2 Mixer</FamilyText>"),
            std::string::npos)
      << asked[0].inputs[0];
}

// The ordered checks of OK, each with the message it shows; the drives of the case in slots 0 up.
TEST_F(MultiDriveDialogTest, OkChecksTheNamesMembersFamiliesAndGapsInOrder) {
  SlotDrive longMember = Drive(u"Pump");
  // The check goes by the number in the last field, not by the one-letter members. The limit is
  // 40, so 41 is one too many and the four letters of Pump must shrink to 3.
  longMember.io = u"a;b;c;d;41;";
  SlotDrive fortyMember = Drive(u"Pump");
  fortyMember.io = u"a;b;c;d;40;";
  struct Case {
    const char* what;
    std::vector<std::optional<SlotDrive>> slots;
    std::u16string box;  // "" when OK goes on to the base
    int answer = IDOK;
  };
  const Case cases[] = {
      {"empty name", {Drive(u"Pump"), Drive(u"")}, u"The drive in slot 1 has no name"},
      {"names equal but for case", {Drive(u"Pump"), Drive(u"PUMP")}, u"Two drives have the same name"},
      {"41-character member", {longMember}, u"shorten it to 3 characters"},
      {"40-character member", {fortyMember}, u""},
      {"improper drive", {Drive(u"Pump"), Drive(u"Other", 1)}, u"The drive in slot 1 is of a kind"},
      {"gap, answered No", {std::nullopt, Drive(u"Pump")}, u"Slot 0 holds no drive", IDNO},
      {"two distinct names", {Drive(u"Pump"), Drive(u"Fan")}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Family 1 is in the catalogue but not in this list, which makes the drive named Other
    // improper.
    ASSERT_NO_FATAL_FAILURE(ScriptAdapter(c.slots, u"20;9;"));
    ASSERT_NO_FATAL_FAILURE(OpenMulti());
    boxes_.clear();
    AnswerBoxes(c.answer);
    model_.ClearCalls();
    multi_->OnOK();
    // The flag must be back at 0 whether a check stopped OK or the base's OK ran.
    EXPECT_EQ(multi_->m_bInOK, 0);
    if (c.box.empty()) {
      // The base's OK may show boxes of its own, so only a box that speaks of a slot counts
      // against a passing case.
      EXPECT_TRUE(boxes_.empty() || !BoxSaid(u"slot")) << kpl::Utf8FromUtf16(boxes_.empty() ? u"" : boxes_[0]);
      EXPECT_FALSE(model_.CallsOf("SetAllowCompositeModuleCommit").empty()) << "the base's OK ran";
    } else {
      EXPECT_TRUE(BoxSaid(c.box)) << kpl::Utf8FromUtf16(boxes_.empty() ? u"(none)" : boxes_[0]);
      EXPECT_TRUE(model_.CallsOf("SetAllowCompositeModuleCommit").empty()) << "the base's OK did not run";
    }
    multi_.reset();
    model_.ForgetAnswers();
    kpl::test::driver().clear();
  }
}

TEST_F(MultiDriveDialogTest, AGapAnsweredYesGoesOnToTheBase) {
  ASSERT_NO_FATAL_FAILURE(ScriptAdapter({std::nullopt, Drive(u"Pump")}));
  ASSERT_NO_FATAL_FAILURE(OpenMulti());
  AnswerBoxes(IDYES);
  model_.ClearCalls();
  multi_->OnOK();
  EXPECT_TRUE(BoxSaid(u"Slot 0 holds no drive. Continue anyway?"));
  EXPECT_FALSE(model_.CallsOf("SetAllowCompositeModuleCommit").empty()) << "the base's OK ran";
  // The empty slot 0 must not be taken for a drive without a name.
  EXPECT_FALSE(BoxSaid(u"has no name"));
}

}  // namespace
}  // namespace quenmoor_test

namespace quenmoor_test {
namespace {

TEST_F(MultiDriveDialogTest, ARevisionChoiceMovesTheAdapterNotADrive) {
  ASSERT_NO_FATAL_FAILURE(ScriptAdapter({Drive(u"Pump")}));
  // The fixture answers 0 to the module flags it does not name, so revision 1.2 needs a yes of its
  // own.
  model_.Answer("GetModuleAttributeFlag(3, 106, 1, 2)", S_OK, {1});
  model_.Answer("ChangeFirmwareRevision", S_OK, {4321});
  // The adapter's majors 1 and 2 are offered (the host's flag 128 of each).
  model_.Answer("GetModuleTextAttribute(3, 103, 0)", S_OK, {}, u"1;2;");
  // Both majors offer only minor 2. The adapter stands at 2.2, so choosing major 1 can lead only
  // to 1.2.
  model_.Answer("GetModuleTextAttribute(3, 108, 1)", S_OK, {}, u"2;");
  model_.Answer("GetModuleTextAttribute(3, 108, 2)", S_OK, {}, u"2;");
  for (int major : {1, 2}) model_.Answer("GetModuleAttributeFlag(1, 128, " + std::to_string(major) + ", 0)", S_OK, {1});
  ASSERT_NO_FATAL_FAILURE(OpenMulti());
  model_.ClearCalls();
  const std::vector<std::u16string> majors = kpl::test::WindowView(multi_->m_hWnd).control(202).items();
  ASSERT_NE(std::find(majors.begin(), majors.end(), u"1"), majors.end()) << majors.size();
  kpl::test::WindowView(multi_->m_hWnd).control(202).select(u"1");
  const std::vector<std::string> changed = Made("ChangeFirmwareRevision");
  ASSERT_EQ(changed.size(), 1u) << ::testing::PrintToString(model_.Calls());
  // Port 5 is the adapter's. A change of the drive in slot 0 would name port 0 instead. The
  // selection alone makes the call, without OK.
  EXPECT_EQ(changed[0], "ChangeFirmwareRevision(3, 5, 1, 2)");
}

}  // namespace
}  // namespace quenmoor_test
