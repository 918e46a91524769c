// The single-drive dialog of the adapter family: its four-row drive block with the two network choices, the
// choices applied to port 0 on OK before the base's own network settings, and OK without anything to apply.
#include "families/VK4DriveModDefDlg.h"
#include "std_drive_dialog_fixture.h"

namespace quenmoor_test {
namespace {

class TestVK4Dialog : public CVK4DriveModDefDlg {
 public:
  bool Open() { return Create(kTemplateId, nullptr) != FALSE && (ShowWindow(SW_SHOW), true); }
  using CVK4DriveModDefDlg::OnOK;
  using CVK4DriveModDefDlg::m_bErrorState;
  using CVK4DriveModDefDlg::m_bNetworkReferenceChanged;
  using CVK4DriveModDefDlg::m_bNetworkStartChanged;
  using CVK4DriveModDefDlg::m_bInOK;
  using CVK4DriveModDefDlg::m_nCachedSchemaInstance;
  using CVK4DriveModDefDlg::m_gridModData;
};

constexpr LONG kVK4StartWrite = 3025, kVK4ReferenceWrite = 3023;
constexpr LONG kVK4StartRead = 3037, kVK4ReferenceRead = 3036;
// The port of the communication module the fixture's drive is connected to.
constexpr LONG kVK4NetworkPort = 1;

class VK4DialogTest : public StdDialogTest {
 protected:
  void TearDown() override {
    vk4_.reset();
    StdDialogTest::TearDown();
  }
  // The drive of port 0 with its start and reference settings (the network port is 1).
  void ScriptSingleDrive(LONG start, LONG reference) {
    ASSERT_NO_FATAL_FAILURE(ScriptDrive());
    model_.Answer("GetModuleAttribute(3, 102, 0)", S_OK, {static_cast<int>(host_)});
    LONG status = 0;
    ASSERT_EQ(schema_->SetGenericData(host_, kVK4StartWrite, CComBSTR(u""), start, &status), S_OK);
    ASSERT_EQ(schema_->SetGenericData(host_, kVK4ReferenceWrite, CComBSTR(u""), reference, &status), S_OK);
  }
  void OpenVK4() {
    vk4_.emplace();
    ASSERT_EQ(vk4_->Init(ModuleUnknown(), ParentComponent()), S_OK);
    ASSERT_TRUE(vk4_->Open());
    ASSERT_EQ(vk4_->m_bErrorState, 0);
    Server().ClearCalls();
  }
  void SetValue(ROWCOL row, const char16_t* value) {
    vk4_->m_gridModData.GetParam()->SetLockReadOnly(FALSE);
    vk4_->m_gridModData.SetValueRange(CGXRange(row, 2), value);
    vk4_->m_gridModData.GetParam()->SetLockReadOnly(TRUE);
  }
  kpl::test::GridView VK4Grid() const { return kpl::test::GridView(vk4_->m_hWnd, 221); }
  // The data types of the SetGenericData calls, in order.
  std::vector<std::string> Writes() {
    std::vector<std::string> types;
    for (const drivedb::test::CallRecord& call : Server().Calls("SetGenericData"))
      if (call.inputs.size() > 1) types.push_back(call.inputs[1]);
    return types;
  }

  std::optional<TestVK4Dialog> vk4_;
};

TEST_F(VK4DialogTest, TheDriveBlockShowsAChoiceOnlyWhereTheSettingAlreadyComesFromTheNetwork) {
  struct Case {
    LONG start, reference;
    const char16_t *startValue, *referenceValue;
  };
  for (const Case c : {Case{1, 5, u"1", u""}, Case{5, 0, u"", u"1"}}) {
    SCOPED_TRACE(c.start);
    ASSERT_NO_FATAL_FAILURE(ScriptSingleDrive(c.start, c.reference));
    ASSERT_NO_FATAL_FAILURE(OpenVK4());
    EXPECT_EQ(VK4Grid().rows(), 4u);
    EXPECT_EQ(VK4Grid().cell(2, 2).value, c.startValue);
    EXPECT_EQ(VK4Grid().cell(4, 2).value, c.referenceValue);
    // A choice already from the network changes nothing at OK: it is shown but not offered.
    for (const ROWCOL row : {2u, 4u}) {
      EXPECT_EQ(VK4Grid().cell(row, 2).control, GX_IDS_CTRL_CBS_DROPDOWNLIST);
      const bool fromTheNetwork = VK4Grid().cell(row, 2).value == u"1";
      EXPECT_EQ(VK4Grid().cell(row, 2).readOnly, fromTheNetwork) << "row " << row;
      EXPECT_EQ(VK4Grid().cell(row, 2).enabled, !fromTheNetwork) << "row " << row;
    }
    EXPECT_EQ(VK4Grid().cell(1, 2).value, u"Tag") << "the default tag of the block";
    EXPECT_FALSE(kpl::test::WindowView(vk4_->m_hWnd).control(219).visible());
    vk4_.reset();
  }
}

TEST_F(VK4DialogTest, OkAppliesTheStartThenTheReferenceToPortZero) {
  ASSERT_NO_FATAL_FAILURE(ScriptSingleDrive(5, 5));
  ASSERT_NO_FATAL_FAILURE(OpenVK4());
  VK4Grid().choose(2, 2, 1);
  VK4Grid().choose(4, 2, 1);
  AnswerBoxes(IDYES);
  vk4_->OnOK();
  EXPECT_EQ(vk4_->m_bInOK, 0);
  EXPECT_EQ(Writes(), (std::vector<std::string>{"3025", "3023"}));
  EXPECT_EQ(vk4_->m_bNetworkStartChanged, 1);
  EXPECT_EQ(vk4_->m_bNetworkReferenceChanged, 1);
  EXPECT_FALSE(model_.CallsOf("DoCommand(3, 140, 0, -1)").empty()) << "the base's settings follow";
}

// Each of the two entries of both network choices does what its text says: the entry that takes the setting
// from the network writes the communication module's port into the drive's setting at OK, the other keeps the
// drive's own setting.
TEST_F(VK4DialogTest, EachNetworkChoiceStoresWhatItsTextSays) {
  struct Case {
    ROWCOL row;
    int entry;
    LONG read;
  };
  for (const Case c : {Case{2, 0, kVK4StartRead}, Case{2, 1, kVK4StartRead}, Case{4, 0, kVK4ReferenceRead},
                       Case{4, 1, kVK4ReferenceRead}}) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << ", entry " << c.entry);
    constexpr LONG kDriveOwn = 5;
    ASSERT_NO_FATAL_FAILURE(ScriptSingleDrive(kDriveOwn, kDriveOwn));
    ASSERT_NO_FATAL_FAILURE(OpenVK4());
    EXPECT_EQ(VK4Grid().cell(c.row, 2).value, u"") << "the drive's setting is not the network's";
    VK4Grid().choose(c.row, 2, c.entry);
    const std::u16string shown = VK4Grid().cell(c.row, 2).text;
    const bool fromNetwork = SaysFromTheNetwork(shown);
    AnswerBoxes(IDYES);
    vk4_->OnOK();
    CComBSTR text;
    LONG stored = 0, status = 0;
    ASSERT_EQ(schema_->GetGenericData(host_, c.read, &text, &stored, &status), S_OK);
    EXPECT_EQ(stored, fromNetwork ? kVK4NetworkPort : kDriveOwn) << kpl::Utf8FromUtf16(shown);
    vk4_.reset();
  }
}

// Each choice is applied only when its own cell can be edited: both disabled (the definition may not change)
// apply neither; a start choice that is not offered leaves the reference choice applied.
TEST_F(VK4DialogTest, AChoiceWhoseCellIsDisabledIsNotApplied) {
  struct Case {
    std::vector<ROWCOL> disabled;
    std::vector<std::string> writes;
  };
  const Case cases[] = {{{2, 4}, {}}, {{2}, {"3023"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disabled.size());
    ASSERT_NO_FATAL_FAILURE(ScriptSingleDrive(5, 5));
    ASSERT_NO_FATAL_FAILURE(OpenVK4());
    SetValue(2, u"1");
    SetValue(4, u"1");
    vk4_->m_gridModData.GetParam()->SetLockReadOnly(FALSE);
    for (const ROWCOL row : c.disabled)
      vk4_->m_gridModData.SetStyleRange(CGXRange(row, 2), CGXStyle().SetEnabled(FALSE));
    EXPECT_EQ(vk4_->ApplyNetworkSettings(FALSE), TRUE);
    EXPECT_EQ(Writes(), c.writes);
    EXPECT_EQ(vk4_->m_bNetworkStartChanged, 0);
    EXPECT_EQ(vk4_->m_bNetworkReferenceChanged, c.writes.empty() ? 0 : 1);
    vk4_.reset();
  }
}

TEST_F(VK4DialogTest, OkWithoutChangeAndWithoutTheCachedDriveCancels) {
  ASSERT_NO_FATAL_FAILURE(ScriptSingleDrive(1, 0));
  ASSERT_NO_FATAL_FAILURE(OpenVK4());
  vk4_->m_nCachedSchemaInstance = 0;
  AnswerBoxes(IDYES);
  vk4_->OnOK();
  EXPECT_EQ(vk4_->m_bInOK, 0);
  EXPECT_TRUE(model_.CallsOf("DoCommand(1, 105").empty()) << "nothing was applied";
  EXPECT_TRUE(Writes().empty());
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace quenmoor_test
