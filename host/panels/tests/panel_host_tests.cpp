// The test page deliverable PanelProbe.dll (a CPVPanelEnum page with two controls, English and French resources)
// installed under the file root, registered, and hosted by the panel host through its whole life in a
// properties session, with its window tree dumped as text; the host's calls on the page and the page's calls on
// the session read from the host's call log, failures and answers given by the host's fault table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/StringServer.h"
#include "kpl/afx.h"
#include "kpl/kpllog.h"
#include "kpl/kpltest.h"
#include "kpl/text/guid.h"
#include "panel_probe.h"
#include "panels/HostPropPageEnum.h"
#include "panels/PanelHost.h"
#include "panels/testing/CountingModule.h"

namespace {

using host::CallRecord;
using host::FaultRule;
using host::Runtime;
using host::panels::CHostPropPageEnum;
using host::panels::CPanelHost;
using host::panels::CPropertiesSession;
using host::panels::PanelEvent;

// A Windows path as the code under test sees it; SetUp creates the matching folder under the file
// root.
constexpr char16_t kFolder[] = u"C:\\Program Files\\Kpl Tests";
constexpr char16_t kProbePath[] = u"C:\\Program Files\\Kpl Tests\\PanelProbe.dll";

using FakeModule = host::panels::testing::CountingModule;

// Declares the pv prefix, so the bodies passed in can use pv: elements directly.
std::u16string ExtendedInfo(const std::u16string& body) {
  return u"<ExtendedInfo xmlns:pv=\"xsdPV\">" + body + u"</ExtendedInfo>";
}

// The names of the records made inside the first record named `name`.
std::vector<std::string> NamesInside(const std::string& name) {
  // Stays empty both when the record has nothing inside it and when there is no such record. A
  // test that expects a name to be absent should therefore first make sure the outer record
  // exists.
  std::vector<std::string> names;
  if (const CallRecord* outer = Runtime().log.Find(name))
    for (const CallRecord* record : Runtime().log.Inside(outer->seq)) names.push_back(record->Name());
  return names;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Aims at the session made by the fixture, whose description is "session Drive1". For another
// object the caller overwrites rule.object. A rule applies to one call and is then used up.
FaultRule Fault(const char* iface, const char* method, HRESULT hr, std::u16string description = {}) {
  FaultRule rule;
  rule.iface = iface;
  rule.method = method;
  rule.object = "session Drive1";
  rule.hr = hr;
  rule.description = std::move(description);
  return rule;
}

// Gives each test a fresh file root, registry, log and fault table, with the probe page registered
// as a COM server. The DLL is also loaded directly, because its exported probe functions report
// what its pages were told and how many are alive. TearDown turns leaks into failures: module
// references, live pages and the DLL's readiness to unload are all checked.
class PanelHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    kpl::test::useInMemoryRegistry();
    kpl::test::faults().clear();
    kpl::test::clearJournal();
    kpl::test::clearKplLog();
    Runtime().log.Clear();
    Runtime().faults.Clear();
    // Host objects answer only the thread named here and refuse others with RPC_E_WRONG_THREAD.
    Runtime().uiThread = GetCurrentThreadId();
    const std::filesystem::path folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "Kpl Tests";
    std::filesystem::create_directories(folder);
    // Only English and French resources are installed; the locale test counts on German being
    // absent.
    for (const char* file : {"PanelProbe.dll", "PanelProbeENU.dll", "PanelProbeFRA.dll"})
      std::filesystem::copy_file(std::string(KPL_BIN_DIR) + "/" + file, folder / file);
    HKEY classes = nullptr;
    // The in-memory registry starts out bare, so the CLSID key is created before the server
    // registers itself.
    ASSERT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, u"CLSID", &classes), ERROR_SUCCESS);
    RegCloseKey(classes);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    module_ = LoadLibraryW(kProbePath);
    ASSERT_NE(module_, nullptr);
    auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module_, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
    calls_ = reinterpret_cast<panelprobe::CallsFn>(GetProcAddress(module_, "ProbePageCalls"));
    clearCalls_ = reinterpret_cast<panelprobe::ClearFn>(GetProcAddress(module_, "ProbeClearPageCalls"));
    livePages_ = reinterpret_cast<panelprobe::CountFn>(GetProcAddress(module_, "ProbeLivePages"));
    canUnloadNow_ = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module_, "DllCanUnloadNow"));
    ASSERT_TRUE(calls_ && clearCalls_ && livePages_ && canUnloadNow_);
    // Drops whatever was recorded so far, so PageCalls starts empty in every test.
    clearCalls_();
    // The size and style reappear in the window dumps: WS_POPUP (0x80000000) and WS_VISIBLE
    // (0x10000000) add up to the 0x90000000 shown there.
    hostWindow_ = CreateWindowExW(0, u"STATIC", u"Host", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(hostWindow_, nullptr);
  }
  void TearDown() override {
    // Comes first because the session's references on the module and on its pages would spoil the
    // counts below.
    if (session_ != nullptr) session_->Release();
    EXPECT_EQ(module_object_.references, 0);  // the session gave its reference back
    if (IsWindow(hostWindow_)) DestroyWindow(hostWindow_);
    if (module_ != nullptr) {
      // Both checks call into the DLL, so they have to precede FreeLibrary.
      EXPECT_EQ(livePages_(), 0);
      EXPECT_EQ(canUnloadNow_(), S_OK);
      FreeLibrary(module_);
    }
    CoUninitialize();
    kpl::test::faults().clear();
    kpl::test::useInMemoryRegistry();
    Runtime().faults.Clear();
    Runtime().uiThread = 0;
  }

  // Remembers the session for TearDown, which releases one. A test that needs a second session
  // creates it directly and releases it itself.
  CPropertiesSession* Session(LCID locale = 1033) {
    session_ = CPropertiesSession::Create("Drive1", &module_object_, hostWindow_, locale);
    return session_;
  }
  std::string PageCalls() const { return calls_(); }
  // Dispatches what is already queued and returns without waiting. Posted work, such as the
  // session's focus message, runs only when a test calls this.
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  kpl::test::ScopedFileRoot root_;
  HMODULE module_ = nullptr;
  HWND hostWindow_ = nullptr;
  // Stands in for the module behind the session and counts the references taken on it. It is a
  // member of the fixture, so it outlives the session that TearDown releases.
  FakeModule module_object_;
  CPropertiesSession* session_ = nullptr;
  panelprobe::CallsFn calls_ = nullptr;
  panelprobe::ClearFn clearCalls_ = nullptr;
  panelprobe::CountFn livePages_ = nullptr;
  HRESULT (*canUnloadNow_)() = nullptr;
};

// Follows one page from Open to Close and compares three views of it: the window tree, the host's
// log and the page's own record of what its controls were told.
TEST_F(PanelHostTest, APageIsHostedThroughItsWholeLife) {
  CPropertiesSession* session = Session();
  {
    // Scoped so that the host is gone before the page's record is compared. Its destructor adds no
    // steps, because the page is closed explicitly inside the block.
    CPanelHost host(session);
    const std::u16string info =
        ExtendedInfo(u"<pv:PVPanelTitle><pv:Text LCID=\"1033\">Drive Settings</pv:Text></pv:PVPanelTitle>"
                     u"<pv:PVBannerTitle><pv:Text LCID=\"1033\">Drive</pv:Text></pv:PVBannerTitle>"
                     u"<pv:PVPanelState Expand=\"False\"/>");
    ASSERT_EQ(host.Open(panelprobe::kPageClass, info), S_OK);
    // Template 101: 200 x 80 dialog units in "MS Shell Dlg" 8 pt (11 pixels high, 7 wide on average).
    EXPECT_EQ(host.Size().cx, 350);
    // Horizontal units are quarters of the average character width and vertical ones eighths of
    // the height: 200 * 7 / 4 = 350 and 80 * 11 / 8 = 110.
    EXPECT_EQ(host.Size().cy, 110);
    EXPECT_EQ(host.Title(), u"Drive Settings");
    EXPECT_EQ(host.BannerTitle(), u"Drive");
    // Comes from Expand="False" in the info, which Open hands over before it reads the panel's
    // facts.
    EXPECT_FALSE(host.Expanded());
    ASSERT_NE(host.Window(), nullptr);
    // The window was found by comparing the host window's children before and after Create.
    EXPECT_EQ(GetParent(host.Window()), hostWindow_);

    EXPECT_EQ(host.Activate(), S_OK);
    // The dialog manager lays the items out in the base units of the template's font, as GetSize measured them.
    EXPECT_EQ(kpl::test::dumpWindow(hostWindow_),
              u"STATIC \"Host\" style=0x90000000 (0,0 640x480)\n"
              u"  #32770 id=0 \"Probe Page\" style=0x50000440 ex=0x00010000 (0,0 350x110) template=101\n"
              u"    STATIC id=1000 \"Speed:\" style=0x50000000 ex=0x00000004 (11,12 60x11)\n"
              u"    EDIT id=1001 \"\" style=0x50810000 ex=0x00000004 (75,10 150x17) focus\n"
              u"    BUTTON id=1002 \"Enabled\" style=0x50010003 ex=0x00000004 (75,34 150x14)\n");

    // The controller goes into a mode that blocks changes: the control that answers the host's events
    // follows it, the one that does not keeps its state.
    session->SetTessarMode(4);
    // Setting the mode does not notify the page by itself: the records below hold a single
    // TessarStateChanged, the one fired here.
    EXPECT_EQ(host.Fire(PanelEvent::TessarStateChanged, 4), S_OK);
    // The style was 0x50810000 before; the added 0x08000000 is WS_DISABLED.
    EXPECT_NE(kpl::test::dumpWindow(host.Window()).find(u"EDIT id=1001 \"\" style=0x58810000 ex=0x00000004 (75,10 150x17) disabled"),
              std::u16string::npos);
    // The check box does not take the host's events, so nothing told it to follow the mode.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(host.Window(), panelprobe::kEnabledCheck)));

    EXPECT_EQ(host.Close(), S_OK);
    EXPECT_FALSE(host.IsOpen());
    // Destroying the panel took the dialog and its controls along; the host window itself belongs
    // to the test.
    EXPECT_EQ(kpl::test::dumpWindow(hostWindow_), u"STATIC \"Host\" style=0x90000000 (0,0 640x480)\n");
    // The complete sequence, in order. SetReadOnly got 0 because the mode was changed to 4 only
    // after Open, Move repeats the size from GetSize, and OnDeactivate comes from Close, since the
    // page was still active.
    const std::vector<std::string> steps = {
        "IClassFactory.CreateInstance(" + kpl::Utf8FromUtf16(kpl::text::GuidToText(panelprobe::kPageClass)) + ") -> S_OK",
        "IPVChild.Init -> S_OK",
        "IUnknown.QueryInterface(IPVExtendedInfoXml2) -> S_OK",
        "IPVExtendedInfoXml2.SetExtendedInfo2(" + host::Quoted(info) + ", 0) -> S_OK",
        "IPVChild.SetLocale(1033) -> S_OK",
        "IUnknown.QueryInterface(IPVPanel3) -> S_OK",
        "IPVPanel3.Create(" + std::to_string(host::panels::LongFromWindow(hostWindow_)) + ") -> S_OK",
        "IPVPanel3.GetSize -> S_OK",
        "IPVPanel3.GetTitle -> S_OK",
        "IPVPanel3.GetBannerTitle -> S_OK",
        "IPVPanel3.GetPanelDefaultExpandedState -> S_OK",
        "IPVChild.SetReadOnly(0) -> S_OK",
        "IPVPanel3.Move(0, 0, 350, 110) -> S_OK",
        "IPVPanel3.Show(SW_SHOW) -> S_OK",
        "IUnknown.QueryInterface(IPVDocumentation) -> S_OK",
        "IPVDocumentation.HasDocumentation -> S_OK",
        "IPVChild.OnActivate -> S_OK",
        "IUnknown.QueryInterface(IPVEventHandler2) -> S_OK",
        "IPVEventHandler2.TessarStateChanged(4) -> S_OK",
        "IPVChild.OnDeactivate -> S_OK",
        "IPVPanel3.Destroy -> S_OK",
        "IUnknown.Release -> S_OK"};
    EXPECT_EQ(host.Describe(), "page 1 of session Drive1");
    // The steps are read from the log by the page's name, so they remain available after closing.
    EXPECT_EQ(host.Steps(), steps);
  }
  EXPECT_EQ(PageCalls(),
            "speed.SetIPVPropPageEnum\nenabled.SetIPVPropPageEnum\n"   // the page's constructor
            "speed.SetIModule\nenabled.SetIModule\n"                   // Init
            "speed.PreInitialActivate\nenabled.PreInitialActivate\n"   // Create
            "speed.OnActivate\nenabled.OnActivate\n"
            "speed.TessarStateChanged(4)\n"                            // only the control that answers events
            "speed.OnDeactivate\nenabled.OnDeactivate\n");
  // The page reached its module and the controller mode through the session, inside the host's calls on it.
  const std::vector<std::string> sessionCalls = {"IPVParent.GetIModule -> S_OK", "IPVTessarProperties.GetTessarMode -> S_OK",
                                                 "IPVTessarProperties.GetTessarMode -> S_OK"};
  // The mode that Open itself reads for SetReadOnly is not in this list, because the host asks the
  // session directly and not through the interface.
  EXPECT_EQ(host::panels::LoggedSteps("call", "session Drive1", false), sessionCalls);
  EXPECT_TRUE(Contains(NamesInside("IPVChild.Init"), "IPVParent.GetIModule"));
  const std::vector<std::string> activation = NamesInside("IPVChild.OnActivate");
  EXPECT_EQ(std::count(activation.begin(), activation.end(), "IPVTessarProperties.GetTessarMode"), 2)
      << "each control asks for the mode while the page is activated";
}

// The language belongs to the loaded deliverable, not to a single page, so the order of the blocks
// matters: each one starts with the language the previous one left. The locales are 1033 English,
// 1036 French and 1031 German.
TEST_F(PanelHostTest, ThePageSpeaksTheSessionsLocaleWhenItsResourcesExist) {
  const std::u16string titles =
      ExtendedInfo(u"<pv:PVPanelTitle><pv:Text LCID=\"1033\">Drive Settings</pv:Text>"
                   u"<pv:Text LCID=\"1036\">R\u00e9glages</pv:Text></pv:PVPanelTitle>");
  const std::u16string englishTitleOnly =
      ExtendedInfo(u"<pv:PVPanelTitle><pv:Text LCID=\"1033\">Drive Settings</pv:Text></pv:PVPanelTitle>");
  CPropertiesSession* french = Session(1036);
  {
    // The host gives the extended info before the locale: the first page reads its title in the language the
    // deliverable had, and is built from the French resources beside the deliverable.
    CPanelHost host(french);
    ASSERT_EQ(host.Open(panelprobe::kPageClass, titles), S_OK);
    EXPECT_TRUE(Contains(host.Steps(), "IPVChild.SetLocale(1036) -> S_OK"));
    EXPECT_EQ(host.Title(), u"Drive Settings");
    // An English title above a French label shows that the locale changed between SetExtendedInfo2
    // and Create.
    EXPECT_NE(kpl::test::dumpWindow(host.Window()).find(u"BUTTON id=1002 \"Activ\u00e9\""), std::u16string::npos);
  }
  {
    // From then on the deliverable speaks French.
    CPanelHost host(french);
    ASSERT_EQ(host.Open(panelprobe::kPageClass, titles), S_OK);
    EXPECT_EQ(host.Title(), u"R\u00e9glages");
    // Without a French title the title is the window text.
    CPanelHost second(french);
    // Opened while the first page is still open: one session can hold several hosts.
    ASSERT_EQ(second.Open(panelprobe::kPageClass, englishTitleOnly), S_OK);
    EXPECT_EQ(second.Title(), u"Page d'essai");
  }
  // No German resources: the locale is refused and the deliverable stays French.
  CPropertiesSession* german = CPropertiesSession::Create("Drive2", &module_object_, hostWindow_, 1031);
  {
    CPanelHost host(german);
    ASSERT_EQ(host.Open(panelprobe::kPageClass, titles), S_OK);
    // The refusal is logged but does not fail Open, which ignores the result of SetLocale.
    EXPECT_TRUE(Contains(host.Steps(), "IPVChild.SetLocale(1031) -> E_FAIL"));
    EXPECT_EQ(host.Title(), u"R\u00e9glages");
  }
  // TearDown knows only the French session. Without this release the module's reference count
  // would not return to 0.
  german->Release();
}

// The test plays the part of a control and reports a change through the page's own
// IPVPropPageEnum.
TEST_F(PanelHostTest, AControlsChangeMarksTheSessionDirtyAndEveryPageHearsOfIt) {
  CPropertiesSession* session = Session();
  CPanelHost host(session);
  ASSERT_EQ(host.Open(panelprobe::kPageClass, u""), S_OK);
  IPVPropPageEnum* page = nullptr;
  ASSERT_EQ(host.Page()->QueryInterface(IID_IPVPropPageEnum, reinterpret_cast<void**>(&page)), S_OK);
  // Discards the calls made during Open, so the comparisons below see only what the change causes.
  clearCalls_();
  LONG dirty = 0, hint = 0;
  ASSERT_EQ(session->GetProfileDirtyState(&dirty, &hint), S_OK);
  EXPECT_EQ(dirty, 0);

  // The last argument asks the page to mark the profile dirty as well, which it does through the
  // session's SetProfileDirty.
  EXPECT_EQ(page->CtrlModified(7, 9, VARIANT_TRUE), S_OK);
  ASSERT_EQ(session->GetProfileDirtyState(&dirty, &hint), S_OK);
  EXPECT_EQ(dirty, -1);
  // DirtyStateChanged is delivered before SetProfileDirty returns, so before the controls hear of the change.
  EXPECT_EQ(PageCalls(), "speed.DirtyStateChanged\nspeed.OnChangedCtrlData(7, 9)\nenabled.OnChangedCtrlData(7, 9)\n");
  // The nesting in the log proves the order: the event was delivered while SetProfileDirty was
  // still running.
  EXPECT_TRUE(Contains(NamesInside("IPVParent.SetProfileDirty"), "IPVEventHandler2.DirtyStateChanged"));

  // Without set-dirty only the controls hear of it.
  clearCalls_();
  session->ClearProfileDirty();
  EXPECT_EQ(page->CtrlModified(1, 2, VARIANT_FALSE), S_OK);
  EXPECT_FALSE(session->IsProfileDirty());
  EXPECT_EQ(PageCalls(), "speed.OnChangedCtrlData(1, 2)\nenabled.OnChangedCtrlData(1, 2)\n");
  // The host closes when the body ends, before TearDown counts live pages, so this extra reference
  // must be gone by then too.
  page->Release();
}

// The control gets the focus at once, while the session's FocusPanel call waits for the message
// loop. Moving the focus away in between makes the two effects distinguishable.
TEST_F(PanelHostTest, AnInputFocusRequestFocusesThePanelOnceTheRequestHasReturned) {
  CPropertiesSession* session = Session();
  CPanelHost host(session);
  ASSERT_EQ(host.Open(panelprobe::kPageClass, u""), S_OK);
  IPVPropPageEnum* page = nullptr;
  ASSERT_EQ(host.Page()->QueryInterface(IID_IPVPropPageEnum, reinterpret_cast<void**>(&page)), S_OK);
  HWND check = GetDlgItem(host.Window(), panelprobe::kEnabledCheck);
  EXPECT_EQ(page->RequestInputFocus(CWnd::FromHandle(check)), S_OK);
  EXPECT_EQ(GetFocus(), check);
  // Before the host serves the request the focus goes elsewhere; FocusPanel brings it back into the panel (the
  // dialog passes it on to its first control).
  SetFocus(hostWindow_);
  // Delivers the message posted to the relay window, which serves the queued request.
  Pump();
  // Checks for any control inside the panel, since FocusPanel need not return to the one that
  // asked.
  EXPECT_TRUE(IsChild(host.Window(), GetFocus())) << kpl::Utf8FromUtf16(kpl::test::dumpWindow(hostWindow_));
  // The host served the request after it had returned, not inside it.
  const CallRecord* request = Runtime().log.Find("IPVParent.RequestInputFocus");
  const CallRecord* focus = Runtime().log.Find("IPVChild.FocusPanel");
  // Both records must exist; otherwise the check that FocusPanel is not nested in the request
  // would pass on an empty list.
  ASSERT_TRUE(request != nullptr && focus != nullptr);
  // The page is named in full because Open had already added it to the session when the request
  // came.
  EXPECT_EQ(request->args, "page 1 of session Drive1");
  EXPECT_EQ(focus->object, "page 1 of session Drive1");
  EXPECT_FALSE(Contains(NamesInside("IPVParent.RequestInputFocus"), "IPVChild.FocusPanel"));

  // A refusal of the parent is answered; the control does not get the focus and nothing is served.
  Runtime().faults.Add(Fault("IPVParent", "RequestInputFocus", E_ACCESSDENIED));
  SetFocus(hostWindow_);
  // The injected failure answers before the method's body runs, so no request is queued, and the
  // page passes the code on to the control.
  EXPECT_EQ(page->RequestInputFocus(CWnd::FromHandle(check)), E_ACCESSDENIED);
  // Had a request been queued after all, this would serve it and move the focus into the panel.
  Pump();
  EXPECT_EQ(GetFocus(), hostWindow_);
  page->Release();
}

// The info gives a topic but no file, so the page has to fall back on the help file named after
// its DLL.
TEST_F(PanelHostTest, HelpWithoutAHelpFileOpensTheDeliverablesOwnHelpFileAtTheTopic) {
  CPanelHost host(Session());
  ASSERT_EQ(host.Open(panelprobe::kPageClass, ExtendedInfo(u"<pv:Help HelpID=\"4711\"/>")), S_OK);
  EXPECT_EQ(host.DisplayHelp(), S_OK);
  std::vector<std::u16string> help;
  for (const kpl::test::JournalEntry& entry : kpl::test::journal())
    if (entry.category == "help") help.push_back(entry.text);
  // Help calls end up in the journal instead of opening a viewer. The data value is the HelpID
  // from the info.
  EXPECT_EQ(help, std::vector<std::u16string>{std::u16string(kFolder) + u"\\PanelProbe.chm command=0xF data=4711"});
}

// The host's module file finder: it records the names asked for and resolves each to itself.
class EchoFileFinder : public IModuleSpecificFileFind, public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // IUnknown and IClassFactory share one pointer, which keeps the object's identity stable.
    if (iid == IID_IUnknown || iid == IID_IClassFactory) *object = static_cast<IClassFactory*>(this);
    if (iid == IID_IModuleSpecificFileFind) *object = static_cast<IModuleSpecificFileFind*>(this);
    return *object != nullptr ? S_OK : E_NOINTERFACE;
  }
  // The counts are fixed because the finder lives on the test's stack and must not be deleted by a
  // Release.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Hands out the factory itself, so every name asked for lands in the one list the test inspects.
  STDMETHODIMP CreateInstance(IUnknown*, REFIID iid, void** object) override { return QueryInterface(iid, object); }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
  STDMETHODIMP FindFile(BSTR file, BSTR* resolved) override {
    asked.push_back(file);
    *resolved = SysAllocString(file);
    return S_OK;
  }
  std::vector<std::u16string> asked;
};

TEST_F(PanelHostTest, AMissingLocalizedHelpFileFallsBackToTheEnglishOne) {
  EchoFileFinder finder;
  // The page creates the finder by its class id and so receives this object.
  kpl::test::registerTestClass(CLSID_ModuleSpecificFileFind, &finder);
  const std::filesystem::path help = std::filesystem::path(root_.path()) / "C" / "Program Files" / "Kpl Help";
  std::filesystem::create_directories(help);
  std::ofstream(help / "ProbeENU.chm") << "help";
  // The file is given without language or extension; the page appends ENU.chm or FRA.chm and puts
  // the Program Files folder in front.
  const std::u16string info = ExtendedInfo(u"<pv:Help HelpID=\"12\" HelpFile=\"\\Kpl Help\\Probe\"/>");
  CPropertiesSession* french = Session(1036);
  { CPanelHost(french).Open(panelprobe::kPageClass, u""); }  // the deliverable now speaks French
  // In the first round only the English file exists; the second adds the French one before opening
  // the page.
  for (bool frenchFile : {false, true}) {
    if (frenchFile) std::ofstream(help / "ProbeFRA.chm") << "aide";
    CPanelHost host(french);
    ASSERT_EQ(host.Open(panelprobe::kPageClass, info), S_OK);
    EXPECT_EQ(host.DisplayHelp(), S_OK);
  }
  // One name per round: the missing French file is not asked for in the first, so the language is
  // settled before the finder is called.
  EXPECT_EQ(finder.asked, (std::vector<std::u16string>{u"C:\\Program Files\\Kpl Help\\ProbeENU.chm",
                                                       u"C:\\Program Files\\Kpl Help\\ProbeFRA.chm"}));
  // The finder is a local object, so its registration has to end before the test does.
  kpl::test::unregisterTestClass(CLSID_ModuleSpecificFileFind);
}

// Makes the page fail in Init, where it asks the session for its module.
TEST_F(PanelHostTest, AFailingOpenReleasesThePage) {
  CPropertiesSession* session = Session();
  Runtime().faults.Add(Fault("IPVParent", "GetIModule", E_FAIL));
  CPanelHost host(session);
  // Open returns what Init answered: the page reports E_UNEXPECTED, not the E_FAIL it received
  // from the session.
  EXPECT_EQ(host.Open(panelprobe::kPageClass, u""), E_UNEXPECTED);
  EXPECT_FALSE(host.IsOpen());
  // Close released the only reference, so the page object is gone while the host still exists.
  EXPECT_EQ(livePages_(), 0);
  EXPECT_EQ(kpl::test::dumpWindow(hostWindow_), u"STATIC \"Host\" style=0x90000000 (0,0 640x480)\n");
  // An unknown class.
  const CLSID unknown = kpl::com::GuidLiteral("{7A3C5E10-2B4D-4F6A-8C9E-0D1F2A3B4C5E}");
  // The same host can be tried again, since the failed Open left it closed. Here creation itself
  // fails, and its code is passed through unchanged.
  EXPECT_EQ(host.Open(unknown, u""), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(host.IsOpen());
}

// Checks that the page enum holds no state of its own for these values but fetches them from the
// session.
TEST_F(PanelHostTest, TheHostsPageEnumRelaysTheControllerStateAndTheParent) {
  CPropertiesSession* session = Session();
  session->SetTessarMode(3);
  session->SetRedundancyState(1);
  session->SetCapability(12, true);
  CHostPropPageEnum* pageEnum = CHostPropPageEnum::Create(session);
  LONG mode = 0, redundancy = 0, window = 0;
  VARIANT_BOOL capable = VARIANT_FALSE;
  EXPECT_EQ(pageEnum->GetTessarMode(&mode), S_OK);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(pageEnum->GetRedundancyState(&redundancy), S_OK);
  EXPECT_EQ(redundancy, 1);
  EXPECT_EQ(pageEnum->QueryCapability(&capable, 12), S_OK);
  // The session answers with a BOOL, where TRUE is 1; the page enum converts it to VARIANT_TRUE,
  // which is -1.
  EXPECT_EQ(capable, VARIANT_TRUE);
  EXPECT_EQ(pageEnum->GetHostWindow(&window), S_OK);
  EXPECT_EQ(host::panels::WindowFromLong(window), hostWindow_);
  CWnd* wnd = nullptr;
  EXPECT_EQ(pageEnum->GetPropPageEnumCWnd(&wnd), S_OK);
  ASSERT_NE(wnd, nullptr);
  // The CWnd wraps the session's host window, the same one GetHostWindow returns as a LONG.
  EXPECT_EQ(wnd->m_hWnd, hostWindow_);
  EXPECT_EQ(pageEnum->CtrlModified(1, 2, VARIANT_TRUE), S_OK);
  EXPECT_FALSE(session->IsProfileDirty());  // only pages of the session mark it dirty
  pageEnum->Release();
}

TEST_F(PanelHostTest, TheDialogManagerCountsModalDialogsAndKeepsRegisteredWindows) {
  CPropertiesSession* session = Session();
  IPVModDefParent* parent = nullptr;
  // Takes the route a page would take, through the interface, and then compares the result with
  // the session's own manager.
  ASSERT_EQ(session->QueryInterface(IID_IPVModDefParent, reinterpret_cast<void**>(&parent)), S_OK);
  IPVDlgManager* manager = nullptr;
  ASSERT_EQ(parent->GetDialogManager(&manager), S_OK);
  ASSERT_EQ(manager, session->DialogManager());
  const LONG handle = host::panels::LongFromWindow(hostWindow_);
  EXPECT_EQ(manager->RegisterDialog(handle), S_OK);
  // Registering the same window again succeeds but adds no second entry, as the next line shows.
  EXPECT_EQ(manager->RegisterDialog(handle), S_OK);
  EXPECT_EQ(session->DialogManager()->RegisteredDialogs(), std::vector<LONG>{handle});
  // The handle is not that of a window, so it is refused.
  EXPECT_EQ(manager->RegisterDialog(0x7FFFFFF0), E_INVALIDARG);
  EXPECT_EQ(manager->UnregisterDialog(handle), S_OK);
  // S_FALSE tells that there was nothing left to remove.
  EXPECT_EQ(manager->UnregisterDialog(handle), S_FALSE);
  // An end without a start is refused and not counted. Otherwise the start that follows would
  // bring the count to 0 instead of 1.
  EXPECT_EQ(manager->ModalDialogEnded(), E_UNEXPECTED);
  EXPECT_EQ(manager->ModalDialogStarted(), S_OK);
  EXPECT_EQ(session->DialogManager()->ModalCount(), 1);
  EXPECT_EQ(manager->ModalDialogEnded(), S_OK);
  // GetDialogManager and QueryInterface each handed out a reference.
  manager->Release();
  parent->Release();
}

TEST_F(PanelHostTest, TheSessionLendsItsModuleAndAnswersTheDefinitionState) {
  CPropertiesSession* session = Session();
  // Taken as a baseline, because the session already holds the module at this point.
  const LONG held = module_object_.references;
  IUnknown* module = nullptr;
  EXPECT_EQ(session->GetIModule(&module), S_OK);
  EXPECT_EQ(module, &module_object_);
  EXPECT_EQ(module_object_.references, held);  // lent, not referenced
  session->SetDirtyHint(3);
  session->SetDefinitionLockState(-1, 2);
  LONG a = 0, b = 0;
  EXPECT_EQ(session->GetDefinitionLockState(&a, &b), S_OK);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, 2);
  // The variables are reused: a now receives the dirty flag and b the hint. The hint of 3 is
  // reported even though the profile is not dirty.
  EXPECT_EQ(session->GetProfileDirtyState(&a, &b), S_OK);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 3);
  // A host message box goes through the UI driver.
  kpl::test::driver().expect([](const kpl::test::ModalInfo& info) { return info.kind == kpl::test::ModalKind::MessageBox; },
                             [](kpl::test::Session& s) {
                               // Runs while the box is up; the answer given here becomes the
                               // button that MessageBox returns.
                               EXPECT_EQ(s.info().text, u"Replace the definition?");
                               s.answer(IDYES);
                             });
  // The expectation above has to be in place before the call, which returns only once the box is
  // answered.
  BSTR text = SysAllocString(u"Replace the definition?");
  LONG button = 0;
  EXPECT_EQ(session->MessageBox(host::panels::LongFromWindow(hostWindow_), text, MB_YESNO, 0, nullptr, &button), S_OK);
  SysFreeString(text);
  EXPECT_EQ(button, IDYES);
  // Holds only if the box was really shown.
  EXPECT_TRUE(kpl::test::driver().allExpectationsMet());
  kpl::test::driver().clear();
  // Interfaces the host refuses.
  Runtime().faults.Refuse("session Drive1", IID_IPVTessarProperties);
  IPVTessarProperties* properties = nullptr;
  // The session does implement this interface, and the refusal comes from the fault table, which
  // is matched by the object's name.
  EXPECT_EQ(session->QueryInterface(IID_IPVTessarProperties, reinterpret_cast<void**>(&properties)), E_NOINTERFACE);
  EXPECT_EQ(properties, nullptr);
}

// Calls the session from a second thread, although SetUp named the test's own thread as the one
// the host serves.
TEST_F(PanelHostTest, HostObjectsAnswerOnlyTheirOwnThread) {
  CPropertiesSession* session = Session();
  session->SetTessarMode(2);
  // Both start as S_OK, so a worker that did nothing would fail the checks.
  HRESULT fromWorker = S_OK, queryFromWorker = S_OK;
  std::thread worker([&] {
    LONG mode = 0;
    fromWorker = session->GetTessarMode(&mode);
    IPVParent* parent = nullptr;
    queryFromWorker = session->QueryInterface(IID_IPVParent, reinterpret_cast<void**>(&parent));
  });
  // The results are read only after the worker has finished, so they need no lock.
  worker.join();
  EXPECT_EQ(fromWorker, RPC_E_WRONG_THREAD);
  EXPECT_EQ(queryFromWorker, RPC_E_WRONG_THREAD);
  // Refused calls are logged too. Find returns the first match, which is the worker's, since the
  // test's own thread asks later.
  const CallRecord* refused = Runtime().log.Find("IPVTessarProperties.GetTessarMode");
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->out, "wrong thread");
  LONG mode = 0;
  EXPECT_EQ(session->GetTessarMode(&mode), S_OK);
  EXPECT_EQ(mode, 2);
}

// An answer supplies both the HRESULT and the out values of a method, and the session's own state
// is neither read nor changed.
TEST_F(PanelHostTest, ScriptedAnswersReachTheSessionsMethodsWithoutRunningThem) {
  CPropertiesSession* session = Session();
  session->SetTessarMode(2);
  // A scripted "No" (button 7): no message box is shown, the answer is logged as the box's.
  Runtime().faults.SetAnswer("IPVModDefParent", "MessageBox", "session Drive1", S_OK, {"7"});
  BSTR text = SysAllocString(u"Replace the definition?");
  LONG button = 0;
  EXPECT_EQ(session->MessageBox(host::panels::LongFromWindow(hostWindow_), text, MB_YESNO | MB_ICONQUESTION, 104, nullptr,
                                &button),
            S_OK);
  SysFreeString(text);
  // The scripted text "7" was converted and written through the out pointer; IDNO is 7.
  EXPECT_EQ(button, IDNO);
  EXPECT_TRUE(kpl::test::driver().allExpectationsMet());
  const CallRecord* box = Runtime().log.Find("IPVModDefParent.MessageBox");
  ASSERT_NE(box, nullptr);
  // The style is logged as a number: MB_YESNO is 4 and MB_ICONQUESTION is 32, which gives 36. The
  // last value is the help id.
  EXPECT_EQ(box->args, "\"Replace the definition?\", 36, 104");
  EXPECT_EQ(box->out, "7");
  EXPECT_TRUE(box->injected);

  // The other out values the session gives, each scripted, also through the host's page enum.
  Runtime().faults.SetAnswer("IPVTessarProperties", "GetTessarMode", "session Drive1", S_OK, {"8"});
  // The texts fill the out parameters in the order in which the method declares them.
  Runtime().faults.SetAnswer("IPVModDefParent", "GetDefinitionLockState", "session Drive1", S_OK, {"-1", "2"});
  // The result code is scripted separately from the value, so S_FALSE can come with TRUE.
  // Capability 12 is not set in this test, so TRUE can only come from the script.
  Runtime().faults.SetAnswer("IPVParent", "QueryCapability", "session Drive1", S_FALSE, {"TRUE"});
  LONG mode = 0, a = 0, b = 0;
  EXPECT_EQ(session->GetTessarMode(&mode), S_OK);
  // The session itself was set to 2.
  EXPECT_EQ(mode, 8);
  CHostPropPageEnum* pageEnum = CHostPropPageEnum::Create(session);
  // Reset, so that the 8 below must have been written by the second call.
  mode = 0;
  EXPECT_EQ(pageEnum->GetTessarMode(&mode), S_OK);
  // The answer is still in force at the second call. It stays until the table is cleared, unlike a
  // fault rule, which is used up by one call.
  EXPECT_EQ(mode, 8);
  // The page enum obtained the mode by calling the session's interface, which is why an answer
  // scripted for the session reaches it.
  EXPECT_EQ(NamesInside("IPVPropPageEnum.GetTessarMode"), std::vector<std::string>{"IPVTessarProperties.GetTessarMode"});
  EXPECT_EQ(session->GetDefinitionLockState(&a, &b), S_OK);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, 2);
  VARIANT_BOOL capable = VARIANT_FALSE;
  EXPECT_EQ(pageEnum->QueryCapability(&capable, 12), S_FALSE);
  EXPECT_EQ(capable, VARIANT_TRUE);
  pageEnum->Release();
  // Without the answers the session's own state comes back.
  Runtime().faults.Clear();
  EXPECT_EQ(session->GetTessarMode(&mode), S_OK);
  EXPECT_EQ(mode, 2);
}

// Runs the COM error protocol against the session, the dialog manager and the page enum: the call
// fails, the object confirms that it supports error info for the interface, and the description is
// then fetched from the thread.
TEST_F(PanelHostTest, AnInjectedFailureWithADescriptionIsReadThroughTheErrorInfo) {
  CPropertiesSession* session = Session();
  CHostPropPageEnum* pageEnum = CHostPropPageEnum::Create(session);
  // The first three fields select the call to fail, target is asked for ISupportErrorInfo about
  // iid, and call makes the actual call.
  struct Case {
    const char* iface;
    const char* method;
    const char* object;
    IUnknown* target;
    const IID* iid;
    std::function<HRESULT()> call;
  };
  // Only a place for the out values, shared by all cases; the test does not read it.
  LONG value = 0;
  const Case cases[] = {
      {"IPVParent", "GetHostWindow", "session Drive1", static_cast<IPVParent*>(session), &IID_IPVParent,
       [&] { return session->GetHostWindow(&value); }},
      {"IPVModDefParent", "GetProfileDirtyState", "session Drive1", static_cast<IPVParent*>(session),
       &IID_IPVModDefParent, [&] { return session->GetProfileDirtyState(&value, &value); }},
      {"IPVDlgManager", "RegisterDialog", "dialog manager", static_cast<IPVDlgManager*>(session->DialogManager()), &IID_IPVDlgManager,
       [&] { return session->DialogManager()->RegisterDialog(host::panels::LongFromWindow(hostWindow_)); }},
      {"IPVPropPageEnum", "GetTessarMode", "page enum of session Drive1", static_cast<IPVPropPageEnum*>(pageEnum), &IID_IPVPropPageEnum,
       [&] { return pageEnum->GetTessarMode(&value); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.iface) + "." + c.method);
    FaultRule rule = Fault(c.iface, c.method, E_ACCESSDENIED, u"The drive is locked");
    // Replaces the session's name that Fault fills in, since two of the cases concern other
    // objects.
    rule.object = c.object;
    Runtime().faults.Add(rule);
    // The first call consumes the rule and leaves the description in the thread's error object.
    EXPECT_EQ(c.call(), E_ACCESSDENIED);
    ISupportErrorInfo* support = nullptr;
    ASSERT_EQ(c.target->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(*c.iid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IPVChild), S_FALSE) << "not an interface of the object";
    support->Release();
    IErrorInfo* info = nullptr;
    // Fetching the object also removes it from the thread, so each case has to find its own
    // description and not one left by the case before.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR description = nullptr, source = nullptr;
    info->GetDescription(&description);
    info->GetSource(&source);
    EXPECT_EQ(host::Text(description), u"The drive is locked");
    EXPECT_EQ(host::Text(source), u"Host");
    // Both strings belong to the caller once the getters have returned them.
    SysFreeString(description);
    SysFreeString(source);
    info->Release();
    // The rule was used up: the next call runs.
    EXPECT_TRUE(SUCCEEDED(c.call()));
  }
  pageEnum->Release();
}

}  // namespace
