// The wizard browser: lists from the device data or a script, the browser's choice and the launch from the
// test's queues, and the UI-flag state each launch is recorded with. The drive tools: they open nowhere, and
// their windows report to the window they were opened with when the test fires their events. Nothing is ever
// shown or run.
#include <algorithm>
#include <optional>

#include "server_fixture.h"

namespace drivedb::testing {
namespace {

class ToolObjectsTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    schema_ = Make<IQXDriveSchemaManager>(CLSID_QXDriveSchemaManager);
    ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &drive_), S_OK);
    ASSERT_EQ(schema_->ExternalCreateSchemaInstanceV2(1, 0, 0, 32, 0, 2, 2, drive_, &adapter_), S_OK);
    browser_ = Make<IWizardBrowseGantrell>(CLSID_WizardBrowseGantrell);
  }
  void TearDown() override {
    browser_.Release();
    schema_.Release();
    ServerTest::TearDown();
  }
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

TEST_F(ToolObjectsTest, ListsTheWizardsOfTheDeviceData) {
  const std::u16string drive = List(drive_);
  EXPECT_EQ(drive.substr(0, 5), u"1\x1F" u"12\x1F");
  EXPECT_EQ(Separators(drive), 2u + 12u * 4u);
  const std::u16string adapter = List(adapter_);
  EXPECT_EQ(Separators(adapter), 2u + 2u * 4u);
  EXPECT_NE(adapter.find(u"\x1FX38 Startup Wizard\x1F"), std::u16string::npos);
  // A device without wizards, and one the server does not know.
  LONG him = 0;
  ASSERT_EQ(schema_->ExternalCreateSchemaInstanceV2(1, 0, 0, 19, 0, 1, 1, drive_, &him), S_OK);
  EXPECT_EQ(List(him), u"1\x1F" u"0\x1F");
  List(99999, E_INVALIDARG);
}

TEST_F(ToolObjectsTest, ScriptedListsAnswerInOrderThenTheData) {
  control().QueueUiAnswer(test::kUiWizardList, {S_OK, 0, u"2\x1F"});
  control().QueueUiAnswer(test::kUiWizardList, {E_FAIL, 0, u""});
  EXPECT_EQ(List(drive_), u"2\x1F");
  List(drive_, E_FAIL);
  EXPECT_EQ(Separators(List(drive_)), 50u);
}

TEST_F(ToolObjectsTest, TheBrowserChoosesTheFirstWizardOrWhatIsQueued) {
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
TEST_F(ToolObjectsTest, ALaunchIsRecordedWithTheUiFlagsOfItsMoment) {
  CComBSTR empty(u""), file(u"Wizards\\Drive20Wizards.dll"), cls(u"Drive20.Wizard01");
  LONG status = 0, result = 0;
  ASSERT_EQ(schema_->SetGenericData(0, 1041, empty, 1, &status), S_OK);
  ASSERT_EQ(schema_->SetGenericData(0, 1043, empty, 1, &status), S_OK);
  EXPECT_EQ(browser_->LaunchWizardHWND(7, drive_, file, cls, 0, &result), S_OK);
  EXPECT_EQ(result, 1);
  ASSERT_EQ(schema_->SetGenericData(0, 1041, empty, 0, &status), S_OK);
  ASSERT_EQ(schema_->SetGenericData(0, 1043, empty, 0, &status), S_OK);
  control().QueueUiAnswer(test::kUiWizardLaunch, {E_FAIL, 0, u""});
  EXPECT_EQ(browser_->LaunchWizardHWND(7, drive_, file, cls, 0, &result), E_FAIL);
  EXPECT_EQ(browser_->LaunchWizardHWND(7, 99999, file, cls, 0, &result), E_INVALIDARG);
  const auto calls = control().Calls("LaunchWizardHWND");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].suppressErrors, 1);
  EXPECT_EQ(calls[0].assumeDefault, 1);
  EXPECT_EQ(calls[0].inputs.at(2), "Wizards\\Drive20Wizards.dll");
  EXPECT_EQ(calls[1].suppressErrors, 0);
  EXPECT_EQ(calls[1].assumeDefault, 0);
  // Load and the locale are only logged.
  EXPECT_EQ(browser_->Load(), S_OK);
  EXPECT_EQ(browser_->SetLocale(1031), S_OK);
  EXPECT_EQ(control().Calls("SetLocale").at(0).inputs.at(0), "1031");
}

// The modeless tools report to the window they were opened with, the diagrams to theirs; before any opening
// there is nobody to report to.
TEST_F(ToolObjectsTest, ToolWindowsReportToTheWindowTheyWereOpenedWith) {
  const HWND toolOwner = CreateWindowExW(0, u"STATIC", u"page", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  const HWND diagramOwner = CreateWindowExW(0, u"STATIC", u"page", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  const LONG toolId = static_cast<LONG>(reinterpret_cast<intptr_t>(toolOwner));
  const LONG diagramId = static_cast<LONG>(reinterpret_cast<intptr_t>(diagramOwner));
  EXPECT_FALSE(control().FireToolEvent(test::ToolEvent::Update));
  EXPECT_FALSE(control().FireToolEvent(test::ToolEvent::DiagramClosed));
  CComPtr<IQXDriveParmProperties> tool = Make<IQXDriveParmProperties>(CLSID_QXDriveParmProperties);
  CComBSTR name(u"Drive1"), path(u"C:\\p.xml");
  // A device the server does not know opens nothing.
  EXPECT_EQ(tool->OpenParameterList(99999, 0, -2, -1, 1, name, path, 1, toolId), E_INVALIDARG);
  EXPECT_FALSE(control().FireToolEvent(test::ToolEvent::Close));
  ASSERT_EQ(tool->OpenDiagnosticItems(drive_, 0, name, path, 1, toolId), S_OK);
  CComPtr<IQXDriveDiagramWrapper> diagrams = Make<IQXDriveDiagramWrapper>(CLSID_QXDriveDiagramWrapper);
  EXPECT_EQ(diagrams->Open(diagramId), E_UNEXPECTED) << "not initialised on a device";
  ASSERT_EQ(diagrams->Initialize(drive_, 0, 0), S_OK);
  ASSERT_EQ(diagrams->Open(diagramId), S_OK);
  struct Expected {
    test::ToolEvent event;
    HWND window;
    UINT message;
  };
  for (const Expected& e : {Expected{test::ToolEvent::Update, toolOwner, 0x8315}, Expected{test::ToolEvent::Close, toolOwner, 0x8315},
                            Expected{test::ToolEvent::DiagramClosed, diagramOwner, 0x8316}}) {
    ASSERT_TRUE(control().FireToolEvent(e.event));
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, e.window, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, e.message);
  }
  tool.Release();
  diagrams.Release();
  DestroyWindow(toolOwner);
  DestroyWindow(diagramOwner);
}

// The one-parameter editor shows nothing: the value queued for it is what the user entered, written to the
// instance; without one the value stays, and a queued failure is the editor's result.
TEST_F(ToolObjectsTest, TheParameterEditorWritesTheQueuedValue) {
  CComPtr<IQXDriveParmProperties> tool = Make<IQXDriveParmProperties>(CLSID_QXDriveParmProperties);
  CComPtr<IQXDriveParameter> parameters = Make<IQXDriveParameter>(CLSID_QXDriveParameter);
  ASSERT_EQ(parameters->SetParameterValue(drive_, 300, 5), S_OK);
  struct Case {
    const char* what;
    std::optional<test::UiAnswer> answer;
    LONG si;
    HRESULT hr;
    LONG value;
  };
  for (const Case& c : {Case{"no answer", std::nullopt, drive_, S_OK, 5},
                        Case{"a value", test::UiAnswer{S_OK, 12, u""}, drive_, S_OK, 12},
                        Case{"a failure", test::UiAnswer{E_FAIL, 40, u""}, drive_, E_FAIL, 12},
                        Case{"an unknown instance", test::UiAnswer{S_OK, 40, u""}, 99999, E_INVALIDARG, 12}}) {
    SCOPED_TRACE(c.what);
    if (c.answer) control().QueueUiAnswer(test::kUiParameterEditor, *c.answer);
    EXPECT_EQ(tool->EditParameter(c.si, c.si, 300), c.hr);
    LONG value = -1;
    ASSERT_EQ(parameters->GetParameterValue(drive_, 300, 0, &value), S_OK);
    EXPECT_EQ(value, c.value);
  }
  EXPECT_EQ(control().PendingUiAnswers(test::kUiParameterEditor), 1) << "an unknown instance takes no answer";
}

// The embedded logic editor reports by the messages of the table it was given, to the table's window; its
// changed flag and result answer from the queue, by default unchanged with the device's data.
TEST_F(ToolObjectsTest, TheEditorReportsByItsTable) {
  const HWND owner = CreateWindowExW(0, u"STATIC", u"page", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  const LONG id = static_cast<LONG>(reinterpret_cast<intptr_t>(owner));
  // Version 1, the window, then kinds 1 to 8 with their messages (kinds 2 and 3 cross over).
  std::u16string table(68, u'\0');
  table[0] = 1;
  table[2] = static_cast<char16_t>(id & 0xFFFF);
  table[3] = static_cast<char16_t>((id >> 16) & 0xFFFF);
  const unsigned messages[8] = {0x591, 0x593, 0x592, 0x594, 0x595, 0x596, 0x597, 0x598};
  for (int n = 0; n < 8; ++n) {
    table[(8 + 16 * n) / 2] = static_cast<char16_t>(n + 1);
    table[(12 + 16 * n) / 2] = static_cast<char16_t>(messages[n]);
  }
  CComPtr<IQXDeviceFNKAccess> editor = Make<IQXDeviceFNKAccess>(CLSID_QXDeviceFNKAccess);
  CComBSTR shortTable(u"short"), full(static_cast<int>(table.size()), table.data());
  EXPECT_EQ(editor->OpenEditor(drive_, shortTable, 1), E_INVALIDARG);
  EXPECT_FALSE(control().FireToolEvent(test::ToolEvent::EditorKind2));
  control().QueueUiAnswer(test::kUiLogicEditor, {S_OK, 1, u"XY"});
  ASSERT_EQ(editor->OpenEditor(drive_, full, 1), S_OK);
  for (const auto& [event, message] : {std::pair{test::ToolEvent::EditorKind2, 0x593u}, std::pair{test::ToolEvent::EditorKind4, 0x594u}}) {
    ASSERT_TRUE(control().FireToolEvent(event));
    MSG posted;
    ASSERT_TRUE(PeekMessageW(&posted, owner, 0, 0, PM_REMOVE));
    EXPECT_EQ(posted.message, message);
  }
  LONG changed = 0, count = 0;
  BSTR result = nullptr;
  EXPECT_EQ(editor->IsChanged(drive_, &changed), S_OK);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(editor->GetResult(drive_, full, &count, &result), S_OK);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(Text(result), "XY");
  editor.Release();
  DestroyWindow(owner);
}

}  // namespace
}  // namespace drivedb::testing

namespace drivedb::testing {
namespace {

// The device chooser by brand: what the test queued, in order, then the catalogue's first converter; a failure
// through a fault rule.
TEST_F(ManagersTest, TheDeviceChooserAnswersFromItsQueueThenTheFirstConverter) {
  auto pick = [&](HRESULT expected) {
    BSTR key = nullptr;
    EXPECT_EQ(manager_->SelectDeviceByBrand(0x60000, &key), expected);
    std::u16string text(kpl::com::BstrView(key));
    SysFreeString(key);
    return text;
  };
  const std::u16string converter = pick(S_OK);
  ASSERT_FALSE(converter.empty());
  control().QueueUiAnswer(test::kUiDeviceByBrand, {.text = u"another key"});
  control().QueueUiAnswer(test::kUiDeviceByBrand, {.text = u""});
  EXPECT_EQ(pick(S_OK), u"another key");
  EXPECT_EQ(pick(S_OK), u"");
  EXPECT_EQ(control().PendingUiAnswers(test::kUiDeviceByBrand), 0);
  EXPECT_EQ(pick(S_OK), converter);
  control().AddFault({.operation = "SelectDeviceByBrand", .hr = E_FAIL});
  pick(E_FAIL);
}

// The peripheral configuration codes of brand 1 at revision 0.0: family 255 has none in German, some in English.
TEST_F(ManagersTest, TheConverterFamilyListsCodesInEnglishOnly) {
  for (LONG language : {0, 4}) {
    BSTR list = nullptr;
    ASSERT_EQ(manager_->GetConfigCodeList(1, language, 255, 0, 0, 0, &list), S_OK);
    EXPECT_EQ(kpl::com::BstrView(list).empty(), language == 4);
    SysFreeString(list);
  }
}

}  // namespace
}  // namespace drivedb::testing
