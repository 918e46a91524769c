// Miskell.dll as the host uses it: its COM server, and its safety module diagnostics panel shown modally through
// the host's dialog manager over a fake module and a recording drive model, answered by the UI driver.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "CallLog.h"
#include "host/HostEvents.h"
#include "kpl/kpllog.h"
#include "kpl/kpltest.h"
#include "kpl/test/driver.h"
#include "panels/HostPropPageEnum.h"
#include "panels/testing/CountingModule.h"
#include "panels/testing/FakeModule.h"
#include "panels/testing/InstalledPlugIn.h"
#include "panels/testing/RecordingDriveModule.h"

namespace {

using host::panels::CDialogManager;
using host::panels::CHostPropPageEnum;
using host::panels::CPropertiesSession;
using host::panels::testing::FakeModule;
using host::panels::testing::RecordingDriveModule;

// The class the host creates the panel's manager by. The class factory test spells the same id out
// as text, in both letter cases.
constexpr CLSID kPanelClass = kpl::com::GuidLiteral("{6EAAD3B2-01EF-43FF-A02A-63A841731DC1}");
using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

// What the panel showed while it was open.
struct Shown {
  // The defaults are the opposite of what the tests expect of an open panel, so a driver callback
  // that never ran cannot pass for a good one: both buttons start as enabled, the focus as wrong,
  // the sink count as 0.
  bool opened = false;
  UINT templateId = 0;
  std::u16string caption;
  std::u16string info;
  std::vector<std::u16string> identity;
  bool refreshEnabled = true;
  bool resetEnabled = true;
  bool disabledFocus = true;  // a disabled control holds the focus
  bool registered = false;
  size_t sinks = 0;
};

// Each test runs the installed plug-in against fakes owned by the fixture. SetUp builds the host's
// side, Show opens the panel and collects its state, and TearDown proves that the panel left no
// reference behind in either direction.
class DiagnosticsPanelTest : public ::testing::Test {
 protected:
  // The registry, the driver and the logs are emptied before the plug-in is installed, so a test
  // sees only what its own run wrote.
  void SetUp() override {
    kpl::test::useInMemoryRegistry();
    kpl::test::clearKplLog();
    kpl::test::driver().clear();
    host::Runtime().log.Clear();
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = GetCurrentThreadId();
    // S_OK, not merely success: S_FALSE would mean that COM was already initialised on this
    // thread, so an earlier CoInitialize was never balanced.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_TRUE(plugIn_.Install());
    ASSERT_NE(plugIn_.Load(), nullptr);
    dialogManager_ = CDialogManager::Create();
    session_ = CPropertiesSession::Create("Drive1", static_cast<IModule*>(&module_), nullptr, 1033, dialogManager_);
    pageEnum_ = CHostPropPageEnum::Create(session_);
  }
  // The order matters: the host objects are released first, then the sinks the module still holds,
  // and only then are the reference counts and the plug-in's readiness to unload checked.
  // Unloading comes after that check, and COM is closed last.
  void TearDown() override {
    kpl::test::driver().clear();
    pageEnum_->Release();
    session_->Release();
    dialogManager_->Release();
    // A test in which the unadvise was refused may leave a sink in the module; dropping it here
    // keeps it from holding the library.
    module_.DropSinks();
    EXPECT_EQ(module_.References(), 0);
    EXPECT_EQ(model_.References(), 0);
    EXPECT_EQ(plugIn_.CanUnloadNow(), S_OK);
    plugIn_.Unload();
    CoUninitialize();
    kpl::test::useInMemoryRegistry();
    host::Runtime().uiThread = 0;
  }

  // Creates the manager through COM, so it works only once SetUp has installed the plug-in. The
  // caller owns the returned reference; a failure is recorded as a test failure and normally
  // returns null.
  IPVDiagnosticsPanel2* CreateManager() {
    IPVDiagnosticsPanel2* manager = nullptr;
    EXPECT_EQ(CoCreateInstance(kPanelClass, nullptr, CLSCTX_INPROC_SERVER, IID_IPVDiagnosticsPanel2,
                               reinterpret_cast<void**>(&manager)),
              S_OK);
    return manager;
  }
  // Shows the panel; the driver reads it, runs `act` and closes it with Escape.
  HRESULT Show(Shown& shown, LCID locale = 1033, std::function<void()> act = {}) {
    // The callback is installed before the panel is shown because the modal call does not return
    // until the dialog is closed. It refers to `shown` and `act` by reference, so the driver is
    // cleared again before Show returns.
    kpl::test::driver().install([&](kpl::test::Session& session) {
      shown.opened = true;
      shown.templateId = session.info().templateId;
      shown.caption = session.caption();
      shown.info = session.control(7584).text();
      for (int id : {7589, 7590, 7591}) shown.identity.push_back(session.control(id).text());
      shown.refreshEnabled = session.control(7593).enabled();
      shown.resetEnabled = session.control(7592).enabled();
      // No focus at all is accepted; only a focus on a disabled window counts against the panel.
      const HWND focus = GetFocus();
      shown.disabledFocus = focus != nullptr && IsWindowEnabled(focus) == FALSE;
      // The dialog manager keeps window handles as LONG, so each is turned back into a handle
      // before it is compared.
      for (LONG hwnd : dialogManager_->RegisteredDialogs())
        if (host::panels::WindowFromLong(hwnd) == session.hwnd()) shown.registered = true;
      shown.sinks = module_.SinkCount();
      // Runs after the readings, so it cannot disturb them, and before the cancel, so an event it
      // fires still finds the panel open.
      if (act) act();
      session.cancel();
    });
    IPVDiagnosticsPanel2* manager = CreateManager();
    // `shown` keeps its defaults here, as no panel was opened.
    if (manager == nullptr) return E_FAIL;
    const HRESULT hr = manager->ShowDiagnosticsPanel(dialogManager_, static_cast<IModule*>(&module_), pageEnum_,
                                                     locale, nullptr);
    manager->Release();
    kpl::test::driver().clear();
    return hr;
  }
  static std::vector<std::u16string> LogMessages() {
    std::vector<std::u16string> messages;
    for (const kpl::test::KplLogEntry& entry : kpl::test::kplLogEntries()) messages.push_back(entry.message);
    return messages;
  }
  // Compares whole messages: a trailing space or newline is part of the text to look for.
  static bool Logged(const std::u16string& message) {
    for (const std::u16string& logged : LogMessages())
      if (logged == message) return true;
    return false;
  }

  // Declared first and therefore destroyed last, so the file root outlasts the plug-in and the
  // fakes.
  kpl::test::ScopedFileRoot root_;
  host::panels::testing::InstalledPlugIn plugIn_{KPL_BIN_DIR, "Miskell", {{"MiskellTestDEU.dll", "MiskellDEU.dll"}}};
  // Must stay declared before module_, which takes its address and so has to be destroyed first.
  RecordingDriveModule model_;
  FakeModule module_{152, &model_};
  // These three pointers each hold the reference that Create returned; TearDown gives it back.
  CDialogManager* dialogManager_ = nullptr;
  CPropertiesSession* session_ = nullptr;
  CHostPropPageEnum* pageEnum_ = nullptr;
};

// Runs the whole life of a server for each known spelling of the id: factory, refused and granted
// objects, server lock, and the unload verdict after each stage.
TEST_F(DiagnosticsPanelTest, FindsItsClassInAnyLetterCaseAndRefusesAggregationAndOtherInterfaces) {
  auto getClassObject = plugIn_.Export<GetClassObjectFn>("DllGetClassObject");
  const std::pair<const char16_t*, HRESULT> ids[] = {{u"{6EAAD3B2-01EF-43FF-A02A-63A841731DC1}", S_OK},
                                                     {u"{6eaad3b2-01ef-43ff-a02a-63a841731dc1}", S_OK},
                                                     {u"{60BA0A58-B8AF-11D3-9495-0060B0F8E92E}", CLASS_E_CLASSNOTAVAILABLE}};
  for (const auto& [text, expected] : ids) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromString(text, &clsid), S_OK);
    IClassFactory* factory = nullptr;
    EXPECT_EQ(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), expected);
    EXPECT_EQ(factory != nullptr, expected == S_OK);
    // The unknown class ends here; the rest needs a factory.
    if (factory == nullptr) continue;
    host::panels::testing::CountingModule outer;
    const std::pair<IUnknown*, std::pair<IID, HRESULT>> rows[] = {
        {&outer, {IID_IUnknown, CLASS_E_NOAGGREGATION}},
        {nullptr, {IID_IPVChild, E_NOINTERFACE}},
        {nullptr, {IID_IPVDiagnosticsPanel, S_OK}}};
    for (const auto& [outerUnknown, request] : rows) {
      // Starts as a non-null dummy so that a refused request has to clear the pointer itself. With
      // IID_IPVChild the call must return E_NOINTERFACE and turn the 1 into null.
      void* object = reinterpret_cast<void*>(1);
      EXPECT_EQ(factory->CreateInstance(outerUnknown, request.first, &object), request.second);
      EXPECT_EQ(object != nullptr, request.second == S_OK);
      if (object != nullptr) {
        EXPECT_EQ(plugIn_.CanUnloadNow(), S_FALSE);
        static_cast<IUnknown*>(object)->Release();
      }
    }
    // The factory is released while the lock is held, so the S_FALSE that follows can come only
    // from the lock. A second factory is then needed to take the lock off.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory->Release();
    EXPECT_EQ(plugIn_.CanUnloadNow(), S_FALSE);
    ASSERT_EQ(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory->Release();
    // The last release of everything lets the library unload.
    EXPECT_EQ(plugIn_.CanUnloadNow(), S_OK);
  }
}

// Each row supplies one argument more than the row before, so the logged message shows which
// missing argument is found first. With all three missing, only the dialog manager is reported.
TEST_F(DiagnosticsPanelTest, MissingArgumentsAreRefusedInTheirOrder) {
  IPVDiagnosticsPanel2* manager = CreateManager();
  ASSERT_NE(manager, nullptr);
  IUnknown* module = static_cast<IModule*>(&module_);
  struct Row {
    IPVDlgManager* dialogManager;
    IUnknown* module;
    IPVPropPageEnum* pageEnum;
    const char16_t* logged;
  };
  const Row rows[] = {{nullptr, nullptr, nullptr, u"pIPVDialogManager is null pointer "},
                      {dialogManager_, nullptr, nullptr, u"pIUnkModule is null pointer "},
                      {dialogManager_, module, nullptr, u"pIPVPropPageEnum is null pointer "}};
  for (const Row& row : rows) {
    kpl::test::clearKplLog();
    EXPECT_EQ(manager->ShowDiagnosticsPanel(row.dialogManager, row.module, row.pageEnum, 1033, nullptr), E_INVALIDARG);
    // Compares the whole log, so a second message for a later argument would fail the row as well.
    EXPECT_EQ(LogMessages(), std::vector<std::u16string>{row.logged});
  }
  VARIANT_BOOL available = VARIANT_FALSE;
  EXPECT_EQ(manager->IsPanelAvailable(0, 0, &available), S_OK);
  EXPECT_EQ(available, VARIANT_TRUE);
  EXPECT_EQ(manager->IsPanelAvailable(0, 0, nullptr), E_POINTER);
  manager->Release();
}

// The config id decides which command asks for the port. 0x1000074 is shown in decimal as 16777332
// and leads to command 163, 0x1000075 leads to 167, and 16 leads to no port question, so the port
// stays -1.
TEST_F(DiagnosticsPanelTest, TheInformationTextNamesTheConfigIdAndTheSafetyPort) {
  struct Row {
    int configId;
    const char* portCommand;  // the command that finds the port, or none
    const char16_t* info;
  };
  const Row rows[] = {{0x1000074, "DoCommand(1, 163, -1, -1)", u"Config Id : 16777332, S3 Port : 3"},
                      {0x1000075, "DoCommand(1, 167, -1, -1)", u"Config Id : 16777333, S3 Port : 3"},
                      {16, nullptr, u"Config Id : 16, S3 Port : -1"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.configId);
    // The call list is compared as a whole below, so the commands of the row before must go.
    model_.ClearCalls();
    // Both port commands are answered in every row with the same 3; a panel that picked the wrong
    // one would show the right text and be caught only by the list of calls.
    model_.Answer("DoCommand(1, 166, -1, -1)", S_OK, {row.configId});
    model_.Answer("DoCommand(1, 163, -1, -1)", S_OK, {3});
    model_.Answer("DoCommand(1, 167, -1, -1)", S_OK, {3});
    Shown shown;
    EXPECT_EQ(Show(shown), S_OK);
    ASSERT_TRUE(shown.opened);
    EXPECT_EQ(shown.templateId, 101u);
    EXPECT_EQ(shown.caption, u"Safety Info");
    EXPECT_EQ(shown.info, row.info);
    EXPECT_EQ(shown.identity, (std::vector<std::u16string>{u"n/a", u"n/a", u"n/a"}));
    EXPECT_FALSE(shown.refreshEnabled);
    EXPECT_FALSE(shown.resetEnabled);
    EXPECT_FALSE(shown.disabledFocus);
    // The id is asked for first and the port after it, because the id selects the port's command.
    // For 16 the list holds the one id question.
    std::vector<std::string> commands = {"DoCommand(1, 166, -1, -1) -> S_OK [" + std::to_string(row.configId) + "]"};
    if (row.portCommand != nullptr) commands.push_back(std::string(row.portCommand) + " -> S_OK [3]");
    EXPECT_EQ(model_.Calls(), commands);
  }
  // A drive model that answers nothing: the id stays 0 and the port unknown.
  RecordingDriveModule silent;
  module_.SetDriveModel(&silent);
  Shown shown;
  EXPECT_EQ(Show(shown), S_OK);
  EXPECT_EQ(shown.info, u"Config Id : 0, S3 Port : -1");
  // `silent` ends with this test while module_ lives on, so the module is pointed back at the
  // fixture's model.
  module_.SetDriveModel(&model_);
}

TEST_F(DiagnosticsPanelTest, WhileOpenThePanelIsRegisteredAndAdvisedAndAfterwardsNeither) {
  Shown shown;
  bool heardEvent = false;
  // Fire is compared with 1, the one sink of the open panel. The result is stored and checked
  // after Show, once the dialog has closed.
  EXPECT_EQ(Show(shown, 1033, [&] { heardEvent = module_.Fire(host::events::kUITessarStateChanged, 3) == 1; }), S_OK);
  EXPECT_TRUE(shown.registered);
  EXPECT_EQ(shown.sinks, 1u);
  EXPECT_TRUE(heardEvent);
  EXPECT_TRUE(dialogManager_->RegisteredDialogs().empty());
  EXPECT_EQ(module_.SinkCount(), 0u);
  // The panel asked the host's enumerator for the controller mode when it heard the event.
  EXPECT_EQ(host::Runtime().log.Count("IPVPropPageEnum.GetTessarMode"), 1u);
}

// The module keeps its sink although the panel has closed, so a later event still arrives at an
// object whose panel no longer exists.
TEST_F(DiagnosticsPanelTest, ARefusedUnadviseLeavesASinkThatReachesNoPanel) {
  module_.RefuseUnadvise(true);
  Shown shown;
  EXPECT_EQ(Show(shown), S_OK);
  EXPECT_TRUE(Logged(u"Error occured unadvising for events"));
  ASSERT_EQ(module_.SinkCount(), 1u);
  // The panel is gone; the sink still hears the module, and passes nothing on.
  host::Runtime().log.Clear();
  // The sink still counts as reached; what must not happen is the call to the enumerator, which
  // the cleared log would show.
  EXPECT_EQ(module_.Fire(host::events::kUITessarStateChanged, 3), 1u);
  EXPECT_EQ(host::Runtime().log.Count("IPVPropPageEnum.GetTessarMode"), 0u);
  module_.DropSinks();  // the sink ends with the module's reference
}

// Only 1031 has its help file written here and gets the German caption; 1036 gets the same English
// one as 1033.
TEST_F(DiagnosticsPanelTest, TheLocaleFallsBackToEnglishAndAModuleWithoutDriveModelIsRefused) {
  // A locale needs its resource library and its help file.
  std::ofstream(root_.path() + "/C/Program Files/Kpl Tests/MiskellDEU.chm") << "Hilfe";
  struct Row {
    LCID locale;
    const char16_t* caption;
  };
  for (const Row& row : {Row{1031, u"Sicherheitsinfo"}, Row{1036, u"Safety Info"}, Row{1033, u"Safety Info"}}) {
    SCOPED_TRACE(row.locale);
    Shown shown;
    EXPECT_EQ(Show(shown, row.locale), S_OK);
    EXPECT_EQ(shown.caption, row.caption);
  }
  module_.SetDriveModel(nullptr);
  // Removes what the three panels above logged, so the message found below belongs to the refused
  // call.
  kpl::test::clearKplLog();
  Shown shown;
  EXPECT_EQ(Show(shown), E_NOINTERFACE);
  EXPECT_FALSE(shown.opened);
  EXPECT_TRUE(Logged(u"Failed to init diagnostics panel\n"));
}

}  // namespace
