// The drive page of Tarnwick.dll hosted through its life by the host's panel framework, over a fake module and a
// recording drive model, with the drive database stand-in: its initialisation, its window and tool bar, the
// events it follows and the state it shows: a hint, the drive-unavailable state, or the device views of the
// working tree offline and of the online tree online.
#include <atomic>
#include <thread>

#include "adc_settings_model.h"
#include "kpl/test/tree_view.h"
#include "services/DriveModuleProxy.h"
#include "tarnwick_fixture.h"

namespace tarnwick_test::drive_page_tests {
namespace {

using host::panels::PanelEvent;
using host::panels::testing::FakeModule;
using namespace drivepage;

// Expected wherever no specific hint applies and there is no device tree to show either.
constexpr char16_t kUnavailable[] = u"The drive information is not available. Close the properties and open them again.";

// The Global Interface Table's next cookie: registering in it is the only way to learn it.
DWORD NextTableCookie() {
  CComPtr<IGlobalInterfaceTable> table;
  EXPECT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                             reinterpret_cast<void**>(&table)),
            S_OK);
  // Any object will do for the probe registration, so the table itself is used.
  CComPtr<IUnknown> probe;
  table->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&probe));
  DWORD cookie = 0;
  EXPECT_EQ(table->RegisterInterfaceInGlobal(probe, IID_IUnknown, &cookie), S_OK);
  table->RevokeInterfaceFromGlobal(cookie);
  // The probe is already revoked, but its number is used up. If the probe got cookie 7, the next
  // registration is expected at 8. This relies on the table handing out consecutive numbers.
  return cookie + 1;
}

// The cookies from `first` on (a few) under which the table holds an object answering `iid`.
std::vector<DWORD> TableEntries(DWORD first, REFIID iid) {
  CComPtr<IGlobalInterfaceTable> table;
  CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                   reinterpret_cast<void**>(&table));
  std::vector<DWORD> found;
  // Looks at eight numbers, so for a first cookie of 8 it asks for 8 to 15. An entry registered
  // beyond that range would be missed, and the checks for an empty table would not notice it.
  for (DWORD cookie = first; cookie < first + 8; ++cookie) {
    CComPtr<IUnknown> object;
    // The object is declared inside the loop, so each reference is released before the next cookie
    // is tried. Asking for IID_IUnknown matches an entry of any kind, which is how the tests check
    // that nothing is left.
    if (SUCCEEDED(table->GetInterfaceFromGlobal(cookie, iid, reinterpret_cast<void**>(&object)))) found.push_back(cookie);
  }
  return found;
}

// The drive model's calls without their results: "DoCommand(2, 111, 0, 0)".
std::vector<std::string> CallTexts(const std::vector<std::string>& calls) {
  std::vector<std::string> texts;
  // A call recorded without " ->" is kept whole, because find then gives npos.
  for (const std::string& call : calls) texts.push_back(call.substr(0, call.find(" ->")));
  return texts;
}

// Compares the whole call text with its arguments, so "DoCommand(2, 111, 0, 0)" does not match a
// call that differs in one argument.
bool Contains(const std::vector<std::string>& calls, const std::string& text) {
  const std::vector<std::string> texts = CallTexts(calls);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class DrivePageTest : public TarnwickTest {
 protected:
  void SetUp() override {
    TarnwickTest::SetUp();
    ASSERT_NE(plugIn_.Load(), nullptr);
  }
  // A drive and its Ethernet adapter in the stand-in: the schema instances (drive, adapter).
  std::pair<LONG, LONG> CreateDriveWithAdapter() {
    CComPtr<IQXDriveSchemaManager> schema;
    EXPECT_EQ(schema.CoCreateInstance(CLSID_QXDriveSchemaManager, nullptr, CLSCTX_ALL), S_OK);
    LONG drive = 0, adapter = 0;
    // EXPECT instead of ASSERT, since a function that returns a value cannot use the fatal form.
    // On a failure the ids stay 0 and the test goes on.
    EXPECT_EQ(schema->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &drive), S_OK);
    EXPECT_EQ(schema->ExternalCreateSchemaInstance(1, 0, 0, 32, 0, 2, 2, &adapter), S_OK);
    return {drive, adapter};
  }
  HostWindow window_;
};

// ---- Init --------------------------------------------------------------------------------------------------------------

TEST_F(DrivePageTest, InitFailsAtEachStepWithItsResult) {
  // Each case breaks one step of the page's initialisation, in the order in which the steps run,
  // and the last breaks none. The expected result is that of the step that failed.
  struct Case {
    const char* name;
    bool module;
    bool model;
    const char* fault;  // a fault of the host's, or ""
    HRESULT flagResult;
    HRESULT expected;
  };
  const Case cases[] = {
      // The panel base asks the parent first and answers its own failure.
      {"no module", false, true, "", S_OK, E_UNEXPECTED},
      {"the page's own GetIModule fails", true, true, "IPVParent.GetIModule#2=E_FAIL", S_OK, E_FAIL},
      {"no drive model", true, false, "", S_OK, E_NOINTERFACE},
      {"flag 123 unreadable", true, true, "", E_FAIL, E_FAIL},
      {"all there", true, true, "", S_OK, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fault table belongs to the runtime and outlives the page. It is emptied before each case
    // and again after the loop, so that no rule reaches another case or test.
    host::Runtime().faults.Clear();
    if (*c.fault != 0) {
      // The #2 in the rule picks the second GetIModule call. The first is the panel base's, and
      // failing that one would test the base instead of the page.
      host::FaultRule rule;
      std::string error;
      ASSERT_TRUE(host::FaultTable::Parse(c.fault, rule, &error)) << error;
      host::Runtime().faults.Add(rule);
    }
    OpenedPage page(window_, c.model);
    if (c.flagResult != S_OK) page.model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", c.flagResult);
    // The fixture's session always has a module, so this case swaps it for one created with a null
    // module. The old session's reference is given up before the pointer is overwritten.
    if (!c.module) {
      page.session_->Release();
      page.session_ = host::panels::CPropertiesSession::Create("Drive1", nullptr, window_, 1033);
    }
    // The case with the unreadable flag still expects one SetViewOpen(1) although Open fails, so
    // the model is told of the open view before flag 123 is read.
    EXPECT_EQ(page.Open(), c.expected);
    // The model hears of the open view only once the page has it, and before the table is asked.
    EXPECT_EQ(page.model_.CallsOf("SetViewOpen(1)").size(), c.model && c.module && *c.fault == 0 ? 1u : 0u);
  }
  host::Runtime().faults.Clear();
}

TEST_F(DrivePageTest, AWorkerThreadReachesTheDriveModelThroughTheTableWhileThePageThreadPumps) {
  RegisterDriveModuleProxy();
  // Taken before the page opens, so that everything the page registers lies at this cookie or
  // after it.
  const DWORD first = NextTableCookie();
  {
    OpenedPage page(window_);
    ASSERT_EQ(page.OpenActive(), S_OK);
    const std::vector<DWORD> cookies = TableEntries(first, IID_IDriveModule);
    ASSERT_EQ(cookies.size(), 1u);
    // The flag is atomic because both threads use it at once. The result and the error value need
    // no protection, as they are read only after the join.
    std::atomic<bool> done = false;
    HRESULT hr = E_UNEXPECTED;
    int error = 0;
    std::thread worker([&] {
      // Gives the worker an apartment of its own. The pointer it gets from the table then belongs
      // to another thread's object, and its call has to travel to the page's thread.
      CoInitialize(nullptr);
      {
        // The inner block releases the table and the model before CoUninitialize; interface
        // pointers must not outlive the apartment they were obtained in.
        CComPtr<IGlobalInterfaceTable> table;
        CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                         reinterpret_cast<void**>(&table));
        CComPtr<IDriveModule> model;
        hr = table->GetInterfaceFromGlobal(cookies[0], IID_IDriveModule, reinterpret_cast<void**>(&model));
        if (SUCCEEDED(hr)) hr = model->GetModuleAttribute(1, 124, 0, &error);
      }
      CoUninitialize();
      done = true;
    });
    // The worker's call is carried out by this thread while it dispatches messages. Joining at
    // once would leave each thread waiting for the other, so the loop pumps until the worker is
    // done.
    while (!done) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      Sleep(1);
    }
    worker.join();
    EXPECT_EQ(hr, S_OK);
    // The test scripts no answer for attribute 124, so 100 is what the model gives unasked. It
    // differs from the initial 0, which shows that the out value came back across the threads.
    EXPECT_EQ(error, 100);
  }
  UnregisterDriveModuleProxy();
  // Released: nothing of the page stays in the table.
  EXPECT_TRUE(TableEntries(first, IID_IUnknown).empty());
}

// ---- OnInitDialog ------------------------------------------------------------------------------------------------------

TEST_F(DrivePageTest, WithDatabaseObjectsInTheModelThePageCreatesItsSevenAndPublishesTheSchemaManager) {
  const DWORD first = NextTableCookie();
  {
    OpenedPage page(window_);
    page.model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {1});
    ASSERT_EQ(page.OpenActive(), S_OK);
    std::vector<std::string> created;
    // The server records creations in order, and the comparison below is of whole lists. A
    // missing, additional or reordered object fails it.
    for (const drivedb::test::CallRecord& call : Server().Calls("create")) created.push_back(call.objectClass);
    EXPECT_EQ(created, (std::vector<std::string>{"IQXDriveDBManager", "IQXDriveSchemaManager", "IQXDriveFileOperations",
                                                 "IQXDriveFileGroup", "IQXDriveParameter", "IQXDeviceFNKAccess",
                                                 "IQXAdcAuditorWizardWrapper"}));
    EXPECT_EQ(TableEntries(first, IID_IQXDriveSchemaManager).size(), 1u);
    EXPECT_EQ(TableEntries(first, IID_IDriveModule).size(), 1u);
    // Nothing is selected without the device tree: only database creation can be asked for.
    EXPECT_EQ(page.EnabledButtons(), "32111");
  }
  // The page has gone out of scope by now. What it published must have been revoked with it,
  // whatever the interface.
  EXPECT_TRUE(TableEntries(first, IID_IUnknown).empty());
}

TEST_F(DrivePageTest, WithoutDatabaseObjectsInTheModelThePageCreatesNoneAndCannotCreateTheDatabase) {
  OpenedPage page(window_);
  // Flag 123 is left unanswered here, and the model's default leads the page to create no objects.
  // The page still opens and has its tool bar, with no button enabled.
  ASSERT_EQ(page.OpenActive(), S_OK);
  EXPECT_TRUE(Server().Calls("create").empty());
  EXPECT_TRUE(page.ToolBar().exists());
  EXPECT_EQ(page.EnabledButtons(), "");
}

TEST_F(DrivePageTest, AModelThatLostItsSchemaManagerReconnectsThenResetsAndAFailedStepStopsThere) {
  struct Case {
    HRESULT reconnect;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {S_OK, {"DoCommand(0, 156, 0, 0)", "DoCommand(0, 155, 0, 0)"}},
      {E_FAIL, {"DoCommand(0, 156, 0, 0)"}},
  };
  for (const Case& c : cases) {
    OpenedPage page(window_);
    // Flag 133 answered 0 tells the page that the model has no schema manager. Command 156 then
    // reconnects, and 155 resets only if 156 succeeded.
    page.model_.Answer("GetModuleAttributeFlag(0, 133, 0, 0)", S_OK, {0});
    page.model_.Answer("DoCommand(0, 156, 0, 0)", c.reconnect, {0});
    page.Open();
    // The cut-off text "DoCommand(0, 15" picks up both 155 and 156, so one list shows which were
    // sent and in which order.
    EXPECT_EQ(CallTexts(page.model_.CallsOf("DoCommand(0, 15")), c.expected);
  }
}

TEST_F(DrivePageTest, AFailedDatabaseObjectStopsTheCreationThere) {
  Server().FailCreation(CLSID_QXDriveFileOperations, E_FAIL, -1);
  OpenedPage page(window_);
  page.model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {1});
  page.Open();
  std::vector<std::string> created;
  // The server records failed creations too, so only those with S_OK are collected. The file
  // operations object is third in the order, which leaves the two before it.
  for (const drivedb::test::CallRecord& call : Server().Calls("create"))
    if (call.hr == S_OK) created.push_back(call.objectClass);
  EXPECT_EQ(created, (std::vector<std::string>{"IQXDriveDBManager", "IQXDriveSchemaManager"}));
  // The page never asks the model's schema manager state after a failed creation.
  EXPECT_TRUE(page.model_.CallsOf("GetModuleAttributeFlag(0, 133").empty());
}

// ---- tool bar ---------------------------------------------------------------------------------------------------------

TEST_F(DrivePageTest, ATooLongToolTipShowsItsFirst79Characters) {
  // The tests' German resources have a tool tip of 100 characters.
  OpenedPage page(window_, true, 1031);
  ASSERT_EQ(page.OpenActive(), S_OK);
  std::u16string expected;
  while (expected.size() < 79) expected += u"Fault tool";
  // "Fault tool" has 10 characters, so the loop stops at 80 after eight rounds, and the cut to 79
  // drops the last letter. The short tip checked below must come through whole.
  expected.resize(79);
  EXPECT_EQ(page.ToolBar().toolTip(kCmdFaultEventAlarm), expected);
  EXPECT_EQ(page.ToolBar().toolTip(kCmdUploadAll), u"Upload all");
}

TEST_F(DrivePageTest, AnyPortWithAutomaticConfigurationEnabledSwitchesTheToolBarTo203) {
  TraceTo(2);
  // The fixture loaded the plug-in before tracing was set up. It is loaded again so that it starts
  // with the trace level just chosen.
  plugIn_.Unload();
  ASSERT_NE(plugIn_.Load(), nullptr);
  const auto [drive, adapter] = CreateDriveWithAdapter();
  // The pass without an enabled port (-1) comes first. Its check that resource 203 was not loaded
  // can then never meet a trace line written by the other pass.
  for (int enabledPort : {-1, 3}) {
    SCOPED_TRACE(enabledPort);
    OpenedPage page(window_);
    page.model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {1});
    page.model_.Answer("GetModuleAttribute(1, 101, 0)", S_OK, {drive});
    page.model_.Answer("GetModuleAttribute(1, 110, 0)", S_OK, {5});
    page.model_.Answer("GetModuleAttribute(1, 102, 5)", S_OK, {adapter});
    page.model_.Answer("ADCSupportedTxq", S_OK, {1});
    // Port 3 is enabled while the adapter sits at port 5, so the page cannot look only at the
    // ports with a known device.
    if (enabledPort >= 0) page.model_.Answer("GetPortADCSupport(3)", S_OK, {1, 1, 1, 0});
    ASSERT_EQ(page.OpenActive(), S_OK);
    const std::string trace = TraceText();
    EXPECT_EQ(trace.find("ToolBar resource 203 loaded") != std::string::npos, enabledPort >= 0) << trace;
    EXPECT_TRUE(page.ToolBar().exists());
  }
}

// ---- events -----------------------------------------------------------------------------------------------------------

TEST_F(DrivePageTest, AnUnchangedControllerStateOnlyForwards) {
  OpenedPage page(window_);
  ASSERT_EQ(page.OpenActive(), S_OK);
  // Opening the page makes many calls. They are dropped here so that the empty list below speaks
  // for the event alone.
  page.model_.ClearCalls();
  EXPECT_EQ(page.host_->Fire(PanelEvent::TessarStateChanged, 0), S_OK);
  EXPECT_TRUE(page.model_.Calls().empty());
}

TEST_F(DrivePageTest, GoingOfflineDeletesTheOnlineTreeTakesTheModelOfflineThenLooksAgain) {
  OpenedPage page(window_);
  ASSERT_EQ(page.OpenActive(1), S_OK);
  page.model_.ClearCalls();
  // Changing the mode alone tells the page nothing; it acts on the event fired next. The event can
  // be recognised as a change because the page was opened online.
  page.SetMode(0);
  EXPECT_EQ(page.host_->Fire(PanelEvent::TessarStateChanged, 0), S_OK);
  const std::vector<std::string> calls = CallTexts(page.model_.Calls());
  // Fatal, because the lines below index the first two calls and search from the third.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "DoCommand(2, 111, 0, 0)");
  EXPECT_EQ(calls[1], "DoCommand(1, 108, 0, 0)");
  // Then the page looks again: the model's last error first.
  EXPECT_NE(std::find(calls.begin() + 2, calls.end(), "GetModuleAttribute(2, 124, 0)"), calls.end());
}

TEST_F(DrivePageTest, ModuleStatusesOfPortsShowOneLineEachWhileAutomaticConfigurationIsEnabled) {
  struct Case {
    int anyEnabled;
    const char16_t* text;
  };
  const Case cases[] = {
      {1, u"Port 3: the module is being configured.\nPort 5: the module is faulted."},
      {0, u""},
  };
  // The statuses are the same in both cases. Only the model's answer about enabled ports differs,
  // so an empty text with hidden controls in the second case comes from that answer.
  for (const Case& c : cases) {
    OpenedPage page(window_);
    FakeModule port3, port5, unnamed;
    port3.SetPortAddress(u"3");
    port3.Profile().SetModuleStatus(1);
    port5.SetPortAddress(u"5");
    port5.Profile().SetModuleStatus(9);
    unnamed.SetPortAddress(u"slot A");  // not a port number: skipped
    unnamed.Profile().SetModuleStatus(1);
    // The child without a port number is put between the other two, so the page must skip it and
    // go on with port 5. The lines come out in the order of the children.
    for (FakeModule* child : {&port3, &unnamed, &port5}) page.module_.AddChild(child);
    page.model_.Answer("ADCSupportedTxq", S_OK, {1});
    page.model_.Answer("GetAnyPortADCEnabled", S_OK, {c.anyEnabled});
    ASSERT_EQ(page.OpenActive(), S_OK);
    EXPECT_EQ(page.host_->Fire(PanelEvent::ModuleStatusChanged), S_OK);
    EXPECT_EQ(page.Control(kModuleStatusText).text(), c.text);
    EXPECT_EQ(page.Control(kModuleStatusText).visible(), c.anyEnabled != 0);
    EXPECT_EQ(page.Control(kModuleStatusIcon).visible(), c.anyEnabled != 0);
  }
}

TEST_F(DrivePageTest, AFailedWalkOfTheChildrenFailsTheStatusEvent) {
  OpenedPage page(window_);
  // The failure is set before the page opens, and the page must still open. Only the status event
  // may report it.
  page.module_.Composite().SetEnumerateResult(E_FAIL);
  page.model_.Answer("ADCSupportedTxq", S_OK, {1});
  ASSERT_EQ(page.OpenActive(), S_OK);
  EXPECT_EQ(page.host_->Fire(PanelEvent::ModuleStatusChanged), E_FAIL);
  // Once the walk works again the same event succeeds, so the page may not hold on to the earlier
  // failure.
  page.module_.Composite().SetEnumerateResult(S_OK);
  EXPECT_EQ(page.host_->Fire(PanelEvent::ModuleStatusChanged), S_OK);
}

TEST_F(DrivePageTest, TheDriveGoneOnlineIsToldAndThePageGoesOffline) {
  OpenedPage page(window_);
  ASSERT_EQ(page.OpenActive(1), S_OK);
  std::u16string boxText;
  // The notice is a modal box, and the message sent below returns only after the box closes. The
  // handler keeps the text and dismisses the box.
  kpl::test::driver().install([&](kpl::test::Session& open) {
    boxText = open.info().text;
    open.cancel();
  });
  // Forgets the calls from opening the page, so that the two commands found below can only come
  // from handling the refresh.
  page.model_.ClearCalls();
  page.SetMode(0);
  EXPECT_EQ(SendMessageW(page.Window(), kMsgDriveRefresh, 0, 0), 1);
  EXPECT_EQ(boxText, u"The drive is no longer found online. The page now shows the project.");
  EXPECT_TRUE(Contains(page.model_.Calls(), "DoCommand(2, 111, 0, 0)"));
  EXPECT_TRUE(Contains(page.model_.Calls(), "DoCommand(1, 108, 0, 0)"));
  // Offline now: a second notice is not for this page.
  boxText.clear();
  EXPECT_EQ(SendMessageW(page.Window(), kMsgDriveRefresh, 0, 0), 1);
  EXPECT_TRUE(boxText.empty());
  // A status update is answered; nothing can show it yet.
  EXPECT_EQ(SendMessageW(page.Window(), kMsgDriveStatusUpdate, 0, 0), 1);
}

TEST_F(DrivePageTest, APopUpCommandThePageDidNotPostIsIgnored) {
  OpenedPage page(window_);
  ASSERT_EQ(page.OpenActive(), S_OK);
  page.model_.ClearCalls();
  // A command the page takes no part in is answered with 0, unlike the drive messages above, which
  // return 1 even when there is nothing to do.
  EXPECT_EQ(SendMessageW(page.Window(), kMsgExecutePopupCommand, 32016, 0), 0);
  EXPECT_TRUE(page.model_.Calls().empty());
}

// ---- state evaluation -----------------------------------------------------------------------------------------------

TEST_F(DrivePageTest, TheStateShownFollowsTheModelsErrorHintsAndDefinition) {
  // Several cases set two conditions at once to show which one wins. With flags 103 and 104 both 0
  // the revision hint appears and not the configuration hint, and the revision numbers 3 and 1 are
  // shown as 3.001.
  struct Case {
    const char* name;
    LONG mode;
    std::vector<std::pair<std::string, int>> answers;
    const char16_t* hint;
    // Expected only for error 119 offline. The same error online and error 105 offline both show
    // the error text without the button.
    bool deleteButton;
  };
  const Case cases[] = {
      {"failed port offline", 0, {{"GetModuleAttribute(1, 124, 0)", 119}}, u"The drive reports an error:\n\nPort 3 failed", true},
      {"failed port online", 1, {{"GetModuleAttribute(1, 124, 0)", 119}, {"GetModuleAttribute(2, 124, 0)", 119}},
       u"The drive reports an error:\n\nPort 3 failed", false},
      {"other error", 0, {{"GetModuleAttribute(1, 124, 0)", 105}}, u"The drive reports an error:\n\nPort 3 failed", false},
      {"new module online", 1, {{"GetModuleAttributeFlag(1, 108, 0, 0)", 1}},
       u"This module is new in the project. Go offline and apply the module to compare it with the drive.", false},
      {"new module offline skips the dirty flags", 0,
       {{"GetModuleAttributeFlag(1, 108, 0, 0)", 1}, {"GetModuleAttributeFlag(1, 112, 0, 0)", 1}}, kUnavailable, false},
      {"definition pending", 0, {{"GetModuleAttributeFlag(1, 113, 0, 0)", 1}},
       u"The module definition has changed. Apply the changes to see the drive.", false},
      {"revision before configuration", 0,
       {{"GetModuleAttributeFlag(1, 103, 0, 0)", 0}, {"GetModuleAttributeFlag(1, 104, 0, 0)", 0},
        {"GetModuleAttribute(1, 108, 0)", 3}, {"GetModuleAttribute(1, 109, 0)", 1}},
       u"Firmware revision 3.001 is not recognized.\n\nChange the revision in the Module Definition dialog.", false},
      {"configuration", 0, {{"GetModuleAttributeFlag(1, 104, 0, 0)", 0}},
       u"The configuration of the drive is not recognized.\n\nChange it in the Module Definition dialog.", false},
      {"multi-drive skips the revision checks", 0,
       {{"GetModuleAttributeFlag(0, 130, 0, 0)", 1}, {"GetModuleAttributeFlag(1, 103, 0, 0)", 0}}, kUnavailable, false},
      // Valid, but the drive database objects are not made and no port holds a device: no tree to show.
      {"valid offline without a device tree", 0, {}, kUnavailable, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedPage page(window_);
    // Set by the name of the call alone, without arguments, so the cases don't depend on which
    // text attribute the page reads for the error.
    page.model_.Answer("GetModuleTextAttribute", S_OK, {}, u"Port 3 failed");
    for (const auto& [call, value] : c.answers) page.model_.Answer(call, S_OK, {value});
    ASSERT_EQ(page.OpenActive(c.mode), S_OK);
    EXPECT_EQ(page.Hint(), c.hint);
    // The icon goes with the unavailable text as well as with the hints, so every case expects it.
    EXPECT_TRUE(page.Control(kHintIcon).visible());
    EXPECT_EQ(page.Control(kDeletePeripheralButton).visible(), c.deleteButton);
  }
}

// A valid drive shows its device views: the tree of the working tree offline, of the online tree online (with
// the comparison complete), port 0's parameter list selected and its device's picture shown; no hint.
TEST_F(DrivePageTest, AValidDriveShowsTheDeviceViewsOfTheTreeOfItsMode) {
  struct Case {
    const char* name;
    LONG mode;
    int tree;  // the model's tree the views show
    const char16_t* stateText;
  };
  const Case cases[] = {
      {"offline: the working tree", 0, 1, u"Offline"},
      {"online, the comparison complete: the online tree", 1, 2, u"Online: the drive matches the project"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [drive, adapter] = CreateDriveWithAdapter();
    LONG ignored = 0;
    CComPtr<IQXDriveSchemaManager> schema;
    ASSERT_EQ(schema.CoCreateInstance(CLSID_QXDriveSchemaManager, nullptr, CLSCTX_ALL), S_OK);
    ASSERT_EQ(schema->AddAdapterPort(drive, 5, adapter, &ignored), S_OK);
    OpenedPage page(window_);
    page.model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {1});
    page.model_.Answer("GetModuleTextAttribute(1, 106, 0)", S_OK, {}, u"Drive1");
    // Both trees give the same answers, so the texts on the page cannot tell which tree was read.
    // The check for a call with the mode's own tree number does that further down.
    for (int tree : {1, 2}) {
      const std::string t = std::to_string(tree);
      page.model_.Answer("GetModuleAttribute(" + t + ", 101, 0)", S_OK, {static_cast<int>(drive)});
      page.model_.Answer("GetModuleAttribute(" + t + ", 102, 0)", S_OK, {static_cast<int>(drive)});
      page.model_.Answer("GetModuleAttribute(" + t + ", 102, 5)", S_OK, {static_cast<int>(adapter)});
    }
    ASSERT_EQ(page.OpenActive(c.mode), S_OK);
    EXPECT_EQ(page.Hint(), u"");
    EXPECT_FALSE(page.Control(kHintIcon).visible());
    EXPECT_EQ(page.Control(kStateText).text(), c.stateText);
    ASSERT_TRUE(page.Control(kDeviceTree).enabled());
    std::vector<std::u16string> ports, selected;
    for (const kpl::test::TreeItemView& item : kpl::test::TreeView(GetDlgItem(page.Window(), kDeviceTree)).items()) {
      // The ports are the items at depth 1. The selection is collected at every depth, so the
      // comparison below also proves that exactly one item is selected.
      if (item.depth == 1) ports.push_back(item.text);
      if (item.selected) selected.push_back(item.text);
    }
    EXPECT_EQ(ports, (std::vector<std::u16string>{u"0 Drive 20", u"5 Ethernet Adapter"}));
    EXPECT_EQ(selected, std::vector<std::u16string>{u"Parameters"});
    // The device view describes the selected device, read from the tree the views show.
    EXPECT_FALSE(page.Control(kDeviceTexts[0]).text().empty());
    EXPECT_TRUE(Contains(page.model_.Calls(), "GetModuleAttribute(" + std::to_string(c.tree) + ", 102, 5)"));
    if (c.mode != 0) { EXPECT_TRUE(Contains(page.model_.Calls(), "DoCommand(2, 124, 1, 0)")); }
  }
}

// The model answers that changes are pending throughout, even after a successful write. That the
// second activation writes nothing must therefore come from what the page itself remembers, and a
// failed write must not be remembered as done.
TEST_F(DrivePageTest, PendingChangesAreWrittenOnceOnlyWithTheModelOnlineAndAgainAfterAFailure) {
  struct Case {
    const char* name;
    int modelOnline;
    int adcSupported;
    HRESULT firstApply;
    int applies;  // Apply calls after two activations
    size_t commits;
  };
  const Case cases[] = {
      {"offline model", 0, 0, S_OK, 0, 0},
      {"written once", 1, 0, S_OK, 1, 0},
      {"failed write tried again", 1, 0, E_FAIL, 2, 0},
      {"composite commit with automatic configuration", 1, 1, S_OK, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedPage page(window_);
    // This is the model's own online flag. The page is opened in the offline mode in all cases, so
    // the two are independent here.
    page.model_.Answer("GetModuleAttributeFlag(1, 101, 0, 0)", S_OK, {c.modelOnline});
    page.model_.Answer("GetModuleAttributeFlag(1, 105, 0, 0)", S_OK, {1});
    page.model_.Answer("ADCSupportedTxq", S_OK, {c.adcSupported});
    page.module_.Profile().SetApplyResult(c.firstApply);
    ASSERT_EQ(page.OpenActive(), S_OK);
    page.module_.Profile().SetApplyResult(S_OK);
    // The second activation. In the failing case the first Apply returned E_FAIL and this one
    // succeeds, and both are counted, which gives 2.
    ASSERT_EQ(page.host_->Refresh(), S_OK);
    EXPECT_EQ(page.module_.Profile().Applies(), c.applies);
    EXPECT_EQ(page.model_.CallsOf("CompositeModuleCommit").size(), c.commits);
  }
}

// ---- the automatic device configuration auditor --------------------------------------------------------------------

class AuditorTest : public DrivePageTest {
 protected:
  // A page over a drive with devices at ports 0 and 5.
  void Open(OpenedPage& page, LONG mode = 0) {
    page.model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {1});
    // These ids are fixed numbers that no schema instance was created for. They are chosen to be
    // recognised again in the inputs the auditor receives.
    page.model_.Answer("GetModuleAttribute(1, 102, 0)", S_OK, {1001});
    page.model_.Answer("GetModuleAttribute(1, 102, 5)", S_OK, {1002});
    page.model_.Answer("GetPortADCSupport(0)", S_OK, {1, 1, 0, 0});
    page.model_.Answer("GetPortADCSupport(5)", S_OK, {});  // writes nothing: the defaults go out
    ASSERT_EQ(page.OpenActive(mode), S_OK);
    // Opening the page also queries the model. Clearing here lets a test check the exact calls
    // that its auditor command makes.
    page.model_.ClearCalls();
  }
  std::vector<drivedb::test::CallRecord> AuditorCalls() { return Server().Calls("RunAuditor"); }
};

TEST_F(AuditorTest, TheAuditorGetsTheOccupiedPortsAndItsReadOnlyState) {
  struct Case {
    const char* name;
    LONG mode;
    int locked;
    int embedded;
    const char* readOnly;
  };
  const Case cases[] = {
      {"editable", 0, 0, 0, "0"},
      {"read-only controller mode", 4, 0, 0, "1"},
      {"safety lock", 0, 1, 0, "1"},
      {"embedded configuration", 0, 0, 1, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server outlives the page of each case, so its record is emptied to let the count of
    // exactly one RunAuditor call hold every time.
    Server().ClearCalls();
    OpenedPage page(window_);
    // Scripted before Open, and Open only adds answers for other calls, so these two stay in
    // force.
    page.model_.Answer("DoCommand(1, 177, 0, 0)", S_OK, {c.locked});
    page.model_.Answer("DoCommand(1, 178, 0, 0)", S_OK, {c.embedded});
    Open(page, c.mode);
    page.Command(kCmdAdcAuditor);
    // The page asks for the settings of ports 0 and 5 only, the two that the model answers a
    // device for.
    EXPECT_EQ(CallTexts(page.model_.CallsOf("GetPortADCSupport")),
              (std::vector<std::string>{"GetPortADCSupport(0)", "GetPortADCSupport(5)"}));
    const auto calls = AuditorCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].inputs.at(1), "1001");
    EXPECT_EQ(calls[0].inputs.at(2), "1001");
    EXPECT_EQ(calls[0].inputs.at(3), "0");
    // The record hides this input, so the test can fix its position among the others but not its
    // content.
    EXPECT_EQ(calls[0].inputs.at(4), "<redacted>");
    EXPECT_EQ(calls[0].inputs.at(5), "-1");
    EXPECT_EQ(calls[0].inputs.at(6), c.readOnly);
    // Unchanged: nothing is applied.
    EXPECT_TRUE(page.model_.CallsOf("SetPortADCSupport").empty());
  }
}

// Each group reads port, enabled, shut down, password and ends with a semicolon. In the good text
// "5,1,0,77;" gives SetPortADCSupport(5, 1, 0, 77).
TEST_F(AuditorTest, OnlyAWellFormedReturnedTextIsApplied) {
  struct Case {
    const char16_t* text;
    std::vector<std::string> applied;
  };
  // The bad texts fail by a missing field, a port without a device, an enable value of 2 and a
  // password with letters. Two of them begin with a good group for port 0 that must not be applied
  // either, so the whole text is checked before the first write.
  const Case cases[] = {
      {u"0,0,1,0;5,1,0,77;", {"SetPortADCSupport(0, 0, 1, 0)", "SetPortADCSupport(5, 1, 0, 77)"}},
      {u"0,0,1,0;5,1,0;", {}},
      {u"0,0,1,0;7,1,0,77;", {}},
      {u"0,2,1,0;", {}},
      {u"5,1,1,12abc;", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kpl::Utf8FromUtf16(c.text));
    OpenedPage page(window_);
    Open(page);
    Server().QueueUiAnswer(drivedb::test::kUiAdcAuditor, {S_OK, 1, c.text});
    page.Command(kCmdAdcAuditor);
    EXPECT_EQ(CallTexts(page.model_.CallsOf("SetPortADCSupport")), c.applied);
    // The commit is sent once for the whole text, not once for each port, and not at all when the
    // text is rejected.
    EXPECT_EQ(page.model_.CallsOf("DoCommand(0, 159, 0, 1)").size(), c.applied.empty() ? 0u : 1u);
  }
}

// The group "5,1,1,0;" repeats the defaults that went out for port 5, so only port 0 changes. Two
// ports are still written after a confirmation, because each port in the text is applied and not
// just the changed one.
TEST_F(AuditorTest, AChangeMadeOnlineIsAppliedOnlyWhenTheUserConfirmsIt) {
  struct Case {
    const char16_t* text;
    int button;  // the answer to the warning, 0 when none may be asked
    size_t applied;
  };
  const Case cases[] = {
      {u"0,0,0,0;5,1,1,0;", IDYES, 2},  // port 0 no longer enabled: asked, confirmed
      {u"0,0,0,0;5,1,1,0;", IDNO, 0},   // declined
      {u"0,1,0,99;5,1,1,0;", 0, 2},     // only a password differs: nothing to ask
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kpl::Utf8FromUtf16(c.text));
    OpenedPage page(window_);
    Open(page, 1);
    std::u16string asked;
    kpl::test::driver().install([&](kpl::test::Session& open) {
      asked = open.info().text;
      // When no question is expected, a box that comes up anyway is answered with No so that the
      // test cannot hang. The text it leaves in asked then fails the check below.
      open.answer(c.button != 0 ? c.button : IDNO);
    });
    Server().QueueUiAnswer(drivedb::test::kUiAdcAuditor, {S_OK, 1, c.text});
    page.Command(kCmdAdcAuditor);
    kpl::test::driver().clear();
    EXPECT_EQ(!asked.empty(), c.button != 0) << kpl::Utf8FromUtf16(asked);
    if (!asked.empty()) { EXPECT_NE(asked.find(u"Automatic device configuration enabled"), std::u16string::npos); }
    EXPECT_EQ(page.model_.CallsOf("SetPortADCSupport").size(), c.applied);
  }
}

// The model takes the auditor's settings port by port: when it refuses one, the ports written before it and the
// refused one (which keeps a password before it refuses the enables) are put back, nothing is saved, and the user
// is told which port refused. Taken everywhere, the settings are saved with a composite commit.
TEST_F(AuditorTest, SettingsTheModelRefusesAtOnePortChangeNoPort) {
  // The states differ from port to port, with passwords 33 and 55, so a restore that mixes up
  // ports or loses a password shows up in the comparison.
  const std::map<int, AdcPortState> before = {
      {0, {.mode = 1, .enabled = 1, .shutDown = 0}},
      {3, {.mode = 1, .enabled = 0, .shutDown = 0, .password = 33, .keepsPassword = true}},
      {5, {.mode = 1, .enabled = 0, .shutDown = 1, .password = 55, .keepsPassword = true}},
  };
  struct Case {
    std::set<int> refused;
    const char16_t* message;  // nullptr: none
  };
  const Case cases[] = {
      {{3},
       u"The automatic device configuration settings could not be applied: the device at port 3 does not take them. "
       u"No settings were changed."},
      {{}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused.size());
    AdcSettingsModel adc;
    adc.ports = before;
    adc.refused = c.refused;
    OpenedPage page(window_);
    // Adds a third occupied port to the two from Open. It must be answered before the page opens
    // and reads its devices.
    page.model_.Answer("GetModuleAttribute(1, 102, 3)", S_OK, {1003});
    Open(page);
    // Open scripts fixed answers for the port settings. The model with real state takes over only
    // after that, so that its answers are the ones the auditor command meets.
    adc.Serve(page.model_);
    std::u16string shown;
    kpl::test::driver().install([&](kpl::test::Session& open) {
      shown = open.info().text;
      open.answer(IDOK);
    });
    // Port 3 stands in the middle on purpose of the refusal: port 0 has already been written when
    // it refuses, and port 5 has not yet had its turn.
    Server().QueueUiAnswer(drivedb::test::kUiAdcAuditor, {S_OK, 1, u"0,0,1,0;3,1,1,99;5,1,0,77;"});
    page.Command(kCmdAdcAuditor);
    kpl::test::driver().clear();
    std::map<int, AdcPortState> expected = before;
    // Only the accepted run changes the expected state. Port 0 goes from enabled to shut down, and
    // ports 3 and 5 take the new passwords 99 and 77.
    if (c.refused.empty()) {
      expected[0].enabled = 0;
      expected[0].shutDown = 1;
      expected[3] = {.mode = 1, .enabled = 1, .shutDown = 1, .password = 99, .keepsPassword = true};
      expected[5] = {.mode = 1, .enabled = 1, .shutDown = 0, .password = 77, .keepsPassword = true};
    }
    // Compares every port with all its fields, so after a refusal port 3 must have its password 33
    // back and not the 99 it was sent.
    EXPECT_EQ(adc.ports, expected);
    EXPECT_EQ(shown, c.message != nullptr ? c.message : u"");
    EXPECT_EQ(page.model_.CallsOf("DoCommand(0, 159, 0, 1)").size(), c.refused.empty() ? 1u : 0u);
  }
}

TEST_F(AuditorTest, TheSettingsTextIsNeverTraced) {
  // Tracing is turned up before the plug-in is loaded again, so that the traces searched below are
  // those of a plug-in started at this level.
  TraceTo(9);
  plugIn_.Unload();
  ASSERT_NE(plugIn_.Load(), nullptr);
  // The first text is well formed and the second breaks off in its last group. Both the applying
  // path and the rejecting path thus handle the password 4242.
  for (const char16_t* text : {u"0,0,1,4242;", u"0,0,1,4242;5,1,1,"}) {
    OpenedPage page(window_);
    Open(page);
    Server().QueueUiAnswer(drivedb::test::kUiAdcAuditor, {S_OK, 1, text});
    page.Command(kCmdAdcAuditor);
  }
  const std::string trace = TraceText();
  // Shows that tracing was on and that the rejection was reported. Without this, the missing 4242
  // would prove nothing, as an empty trace would pass too.
  EXPECT_NE(trace.find("malformed"), std::string::npos);
  EXPECT_EQ(trace.find("4242"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick_test::drive_page_tests
