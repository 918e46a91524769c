// The wizard browser: lists from the device data or a script, the browser's choice and the launch from the
// test's queues, and the UI-flag state each launch is recorded with. Nothing is ever shown or run.
#include <algorithm>

#include "server_fixture.h"

namespace drivedb::testing {
namespace {

// Gives each test a fresh drive, an adapter created under it and a browser. A failed ASSERT in
// SetUp skips the test body but still runs TearDown, which therefore may meet empty pointers.
class WizardBrowserTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    schema_ = Make<IQXDriveSchemaManager>(CLSID_QXDriveSchemaManager);
    ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &drive_), S_OK);
    // Takes drive_ as an input, so the drive has to be created first.
    ASSERT_EQ(schema_->ExternalCreateSchemaInstanceV2(1, 0, 0, 32, 0, 2, 2, drive_, &adapter_), S_OK);
    browser_ = Make<IWizardBrowseGantrell>(CLSID_WizardBrowseGantrell);
  }
  void TearDown() override {
    // Released by hand because the members' destructors would run only after the base class has
    // torn down.
    browser_.Release();
    schema_.Release();
    ServerTest::TearDown();
  }
  // Checks the result and hands back an owned copy, taken before the BSTR is freed. It uses EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  std::u16string List(LONG si, HRESULT expected = S_OK) {
    BSTR list = nullptr;
    EXPECT_EQ(browser_->GetListOfWizards(si, 3, 0, &list), expected);
    std::u16string text(kpl::com::BstrView(list));
    SysFreeString(list);
    return text;
  }

  CComPtr<IQXDriveSchemaManager> schema_;
  CComPtr<IWizardBrowseGantrell> browser_;
  LONG drive_ = 0;
  LONG adapter_ = 0;
};

size_t Separators(const std::u16string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), u'\x1F')); }

TEST_F(WizardBrowserTest, ListsTheWizardsOfTheDeviceData) {
  const std::u16string drive = List(drive_);
  // The literal is split because a hex escape swallows the hex digits after it. The five
  // characters are 1, separator, 1, 2, separator; the second field is the number of wizards.
  EXPECT_EQ(drive.substr(0, 5), u"1\x1F" u"12\x1F");
  // Two leading fields and four for each wizard, each closed by a separator: 2 + 12 * 4 = 50.
  EXPECT_EQ(Separators(drive), 2u + 12u * 4u);
  const std::u16string adapter = List(adapter_);
  EXPECT_EQ(Separators(adapter), 2u + 2u * 4u);
  // The separators on both sides make this match a whole field, not part of a longer name.
  EXPECT_NE(adapter.find(u"\x1FX38 Startup Wizard\x1F"), std::u16string::npos);
  // A device without wizards, and one the server does not know.
  LONG him = 0;
  ASSERT_EQ(schema_->ExternalCreateSchemaInstanceV2(1, 0, 0, 19, 0, 1, 1, drive_, &him), S_OK);
  EXPECT_EQ(List(him), u"1\x1F" u"0\x1F");
  List(99999, E_INVALIDARG);
}

TEST_F(WizardBrowserTest, ScriptedListsAnswerInOrderThenTheData) {
  // Each queued answer serves one call: the first replaces the list, the second fails, and the
  // third call finds the queue empty and gets the drive's own 50 separators again.
  control().QueueUiAnswer(test::kUiWizardList, {S_OK, 0, u"2\x1F"});
  control().QueueUiAnswer(test::kUiWizardList, {E_FAIL, 0, u""});
  EXPECT_EQ(List(drive_), u"2\x1F");
  List(drive_, E_FAIL);
  EXPECT_EQ(Separators(List(drive_)), 50u);
}

TEST_F(WizardBrowserTest, TheBrowserChoosesTheFirstWizardOrWhatIsQueued) {
  // The text is cut at the separators into file and class; with no third field the description
  // comes back empty. The 2 is handed out as the result.
  control().QueueUiAnswer(test::kUiWizardBrowser, {S_OK, 2, u"F.dll\x1F" u"C\x1F"});
  struct Expected {
    HRESULT hr;
    LONG si;
    const char* file;
    const char* cls;
    const char* description;
    LONG result;
  };
  const Expected steps[] = {
      {S_OK, 0, "F.dll", "C", "", 2},
      {S_OK, 0, "Wizards\\AdapterWizards.dll", "Adapter.X38Startup", "X38 Startup Wizard", 1},
  };
  for (const Expected& step : steps) {
    BSTR file = nullptr, cls = nullptr, description = nullptr;
    // Starts at a value no step expects, so a call that leaves it unwritten fails the check.
    LONG result = -1;
    EXPECT_EQ(browser_->ListWizardsHWND(7, adapter_, 3, 0, 0, &file, &cls, &description, &result), step.hr);
    EXPECT_EQ(Text(file), step.file);
    EXPECT_EQ(Text(cls), step.cls);
    EXPECT_EQ(Text(description), step.description);
    EXPECT_EQ(result, step.result);
  }
}

// The launch runs nothing; the call log keeps the 1041/1043 state it was made in, which is what the page's
// bracket is checked by.
TEST_F(WizardBrowserTest, ALaunchIsRecordedWithTheUiFlagsOfItsMoment) {
  CComBSTR empty(u""), file(u"Wizards\\Drive20Wizards.dll"), cls(u"Drive20.Wizard01");
  LONG status = 0, result = 0;
  ASSERT_EQ(schema_->SetGenericData(0, 1041, empty, 1, &status), S_OK);
  ASSERT_EQ(schema_->SetGenericData(0, 1043, empty, 1, &status), S_OK);
  EXPECT_EQ(browser_->LaunchWizardHWND(7, drive_, file, cls, 0, &result), S_OK);
  EXPECT_EQ(result, 1);
  ASSERT_EQ(schema_->SetGenericData(0, 1041, empty, 0, &status), S_OK);
  ASSERT_EQ(schema_->SetGenericData(0, 1043, empty, 0, &status), S_OK);
  // Meant for the second launch alone; the first ran with nothing queued and gave S_OK and 1.
  control().QueueUiAnswer(test::kUiWizardLaunch, {E_FAIL, 0, u""});
  EXPECT_EQ(browser_->LaunchWizardHWND(7, drive_, file, cls, 0, &result), E_FAIL);
  EXPECT_EQ(browser_->LaunchWizardHWND(7, 99999, file, cls, 0, &result), E_INVALIDARG);
  const auto calls = control().Calls("LaunchWizardHWND");
  // The refused launch on the unknown instance is logged too, hence three. ASSERT stops the test
  // before the indexing below could run past the end.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].suppressErrors, 1);
  EXPECT_EQ(calls[0].assumeDefault, 1);
  // Inputs are logged as text in argument order, from 0: window, instance, file.
  EXPECT_EQ(calls[0].inputs.at(2), "Wizards\\Drive20Wizards.dll");
  EXPECT_EQ(calls[1].suppressErrors, 0);
  EXPECT_EQ(calls[1].assumeDefault, 0);
  // Load and the locale are only logged.
  EXPECT_EQ(browser_->Load(), S_OK);
  EXPECT_EQ(browser_->SetLocale(1031), S_OK);
  EXPECT_EQ(control().Calls("SetLocale").at(0).inputs.at(0), "1031");
}

}  // namespace
}  // namespace drivedb::testing
