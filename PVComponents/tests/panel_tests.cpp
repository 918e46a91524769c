// CPVPanel: its interfaces on one count, the life cycle defaults, the window operations, the size from the
// template bytes, the extended info and the help.
#include <filesystem>
#include <fstream>

#include "host/StringServer.h"
#include "panel_support.h"

namespace paneltest {
namespace {

// The braced text of an interface id, for messages.
std::string IidText(REFIID iid) {
  // A braced GUID takes 38 characters and its terminator one more, so 40 leaves room for the whole
  // text.
  WCHAR text[40] = {};
  FormatGuidString(iid, text, 40);
  return kpl::Utf8FromUtf16(text);
}

TEST_F(PanelTest, EveryInterfaceGroupIsAnsweredByOnePointerAndHelpOnlyOnceEnabled) {
  Held<CTestPanel> panel(201);
  // Asks the panel for one interface and hands back the bare address for comparison. The output
  // starts as the non-null value 1, so a refusal passes only if QueryInterface itself wrote null.
  // The reference gained on success is given back at once, which leaves the panel's count as it
  // was.
  auto query = [&](REFIID iid) -> void* {
    void* object = reinterpret_cast<void*>(1);
    const HRESULT hr = static_cast<IPVChild*>(panel.get())->QueryInterface(iid, &object);
    if (FAILED(hr)) {
      EXPECT_EQ(hr, E_NOINTERFACE);
      EXPECT_EQ(object, nullptr);
      return nullptr;
    }
    // The cast from void* works for whichever interface came back, because COM interfaces begin
    // with the three IUnknown methods, Release among them.
    static_cast<IUnknown*>(object)->Release();
    return object;
  };
  IPVChild* child = panel.get();
  // Expected addresses are formed with static_cast because each base of the panel may lie at its
  // own offset; a plain comparison with the object's address would not do. The three panel ids
  // share one address, as do the two extended info ids. A null entry means the id must be refused.
  const struct {
    const IID* iid;
    void* expected;
  } cases[] = {{&IID_IUnknown, child},
               {&IID_IPVChild, child},
               {&IID_IPVPanel, static_cast<IPVPanel3*>(panel.get())},
               {&IID_IPVPanel2, static_cast<IPVPanel3*>(panel.get())},
               {&IID_IPVPanel3, static_cast<IPVPanel3*>(panel.get())},
               {&IID_IPVExtendedInfoXml, static_cast<IPVExtendedInfoXml2*>(panel.get())},
               {&IID_IPVExtendedInfoXml2, static_cast<IPVExtendedInfoXml2*>(panel.get())},
               {&IID_IPVProvideHelp, nullptr},
               {&IID_IPVEventHandler2, static_cast<IPVEventHandler2*>(panel.get())},
               {&IID_IPVDocumentation, static_cast<IPVDocumentation*>(panel.get())},
               {&IID_IPVWndMsg, static_cast<IPVWndMsg*>(panel.get())},
               {&IID_IPVPropPageEnum, nullptr},
               {&IID_IPVParent, nullptr}};
  for (const auto& c : cases) EXPECT_EQ(query(*c.iid), c.expected) << IidText(*c.iid);
  // The same id was refused in the table above, so the next check shows that this call alone
  // changes the answer.
  panel->EnableProvideHelp();
  EXPECT_EQ(query(IID_IPVProvideHelp), static_cast<IPVProvideHelp*>(panel.get()));
  // A living panel holds the module lock.
  EXPECT_EQ(CPVPropPageRegistration::CanUnloadNow(), S_FALSE);
}

// The panel is never created as a window here, so these answers come from its defaults. The two
// null arguments and the two calls that fail or are unexpected in this state each leave one log
// line, compared as a list at the end.
TEST_F(PanelTest, DefaultsOfTheLifeCycleAndTheEvents) {
  Held<CTestPanel> panel(201);
  EXPECT_EQ(panel->Init(nullptr), E_INVALIDARG);
  EXPECT_EQ(panel->Init(Parent()), S_OK);
  EXPECT_EQ(panel->Save(), S_OK);
  EXPECT_EQ(panel->Refresh(), S_OK);
  EXPECT_EQ(panel->ClearDirty(), S_OK);
  EXPECT_EQ(panel->HandleValidationError(1, 2, 3), E_FAIL);
  EXPECT_EQ(panel->PostModDefChange(), S_FALSE);
  EXPECT_EQ(panel->OnActivate(), S_OK);  // no default focus control
  EXPECT_EQ(panel->TessarStateChanged(3), S_OK);
  EXPECT_EQ(panel->ModuleDeleted(), S_OK);
  // Starts as VARIANT_TRUE so that the expected VARIANT_FALSE must have been written by the call.
  VARIANT_BOOL documentation = VARIANT_TRUE;
  EXPECT_EQ(panel->HasDocumentation(&documentation), S_OK);
  EXPECT_EQ(documentation, VARIANT_FALSE);
  EXPECT_EQ(panel->GetPanelDefaultExpandedState(nullptr), E_POINTER);
  // Without an application base the locale cannot be switched.
  EXPECT_EQ(panel->SetLocale(1036), E_UNEXPECTED);
  // The full list is compared in order, so an extra line logged under this name by one of the
  // other calls would fail the test as well.
  EXPECT_EQ(Logged(u"PVPanel"), (std::vector<std::string>{"CPVPanel::Init: Bad parent interface pointer.",
                          "CPVPanel::ModuleDeleted: Unexpected module deleted event received by panel.",
                          "CPVPanel::GetPanelDefaultExpandedState: pExpanded is null pointer",
                          "CPVPanel::SetLocale: Bad application pointer."}));
}

// Without a window, Destroy reports S_FALSE, having nothing to do, while showing, moving and
// reading the title are errors. The title pointer must stay null, which is also why no string is
// freed here.
TEST_F(PanelTest, WindowOperationsWithoutAWindow) {
  Held<CTestPanel> panel(201);
  const RECT rect{0, 0, 10, 10};
  BSTR title = nullptr;
  EXPECT_EQ(panel->Destroy(), S_FALSE);
  EXPECT_EQ(panel->Show(SW_SHOW), E_UNEXPECTED);
  EXPECT_EQ(panel->Move(&rect), E_UNEXPECTED);
  EXPECT_EQ(panel->GetTitle(&title), E_UNEXPECTED);
  EXPECT_EQ(panel->GetBannerTitle(&title), E_UNEXPECTED);  // no banner: the title is asked
  EXPECT_EQ(title, nullptr);
  MSG msg{};
  EXPECT_EQ(static_cast<IPVWndMsg*>(panel.get())->PreTranslateMessage(&msg), S_FALSE);
}

// The template describes a framed pop-up, which could not sit inside the host's window as it
// stands. Creation has to turn it into a child control, and the checks below look at the resulting
// styles, then at visibility, position, title and destruction, in that order on one window.
TEST_F(PanelTest, CreationMakesAChildOfTheHostWindowThatIsShownMovedAndDestroyed) {
  Held<CTestPanel> panel(204);  // a pop-up template with caption and frame
  ASSERT_EQ(panel->Create(host_), S_OK);
  EXPECT_EQ(::GetParent(panel->m_hWnd), host_);
  EXPECT_EQ(panel->preInitialActivations, 1);
  const DWORD style = panel->GetStyle();
  // Comparing the masked style with the whole mask demands both bits; a test for non-zero would
  // pass with either one.
  EXPECT_EQ(style & (WS_CHILD | DS_CONTROL), static_cast<DWORD>(WS_CHILD | DS_CONTROL));
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME), 0u);
  EXPECT_EQ(panel->GetExStyle(), static_cast<DWORD>(WS_EX_CONTROLPARENT));

  // The rows run in order on the same window and build on each other. SW_HIDE hides and disables
  // it; SW_SHOWNORMAL then makes it visible but leaves it disabled, and it takes SW_SHOW to enable
  // it again. Reordering the rows changes the expected values.
  const struct {
    int command;
    bool visible, enabled;
  } shows[] = {{SW_SHOW, true, true}, {SW_HIDE, false, false}, {SW_SHOWNORMAL, true, false}, {SW_SHOW, true, true}};
  for (const auto& c : shows) {
    EXPECT_EQ(panel->Show(c.command), S_OK);
    EXPECT_EQ(panel->IsWindowVisible() != FALSE, c.visible) << c.command;
    EXPECT_EQ(panel->IsWindowEnabled() != FALSE, c.enabled) << c.command;
  }
  const RECT rect{12, 34, 212, 134};
  EXPECT_EQ(panel->Move(&rect), S_OK);
  CRect moved;
  // GetWindowRect answers in screen coordinates while Move takes coordinates of the parent's
  // client area, so both corners are converted before comparing. The rectangle 12, 34, 212, 134 is
  // 200 wide and 100 high.
  panel->GetWindowRect(&moved);
  ::ScreenToClient(host_, reinterpret_cast<POINT*>(&moved.left));
  ::ScreenToClient(host_, reinterpret_cast<POINT*>(&moved.right));
  EXPECT_EQ(moved, CRect(12, 34, 212, 134));

  // The returned string belongs to the caller and is freed after the comparison.
  BSTR title = nullptr;
  EXPECT_EQ(panel->GetTitle(&title), S_OK);  // no title given: the window text
  EXPECT_EQ(std::u16string(title), u"Standard Popup");
  SysFreeString(title);

  // The handle is copied before Destroy so that IsWindow can be asked about the old window
  // whatever the panel's own member holds afterwards.
  const HWND window = panel->m_hWnd;
  EXPECT_EQ(panel->Destroy(), S_OK);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(panel->Destroy(), S_FALSE);
}

// The dialog creation call is made to fail once. Create must pass that failure on, leave the
// window handle null and log a single line.
TEST_F(PanelTest, AFailedCreationIsLogged) {
  Held<CTestPanel> panel(201);
  kpl::test::faults().failNext("CreateDialogIndirectParamW", 1, E_FAIL, 0);
  EXPECT_EQ(panel->Create(host_), E_FAIL);
  EXPECT_EQ(panel->m_hWnd, nullptr);
  EXPECT_EQ(Logged(u"PVPanel"), (std::vector<std::string>{"CPVPanel::Create: Failed to create panel."}));
}

// Expected sizes from the deterministic font model: "MS Shell Dlg" 8 pt is 11 pixels high and 7 wide on average
// ((alphabet width 358 + 26) / 52), "Tahoma" 10 pt 13 high and 8 wide (410), the system font 8 x 16. With the
// common controls' property sheet font ("MS Shell Dlg" 8 pt) the height is scaled by it:
// MulDiv(MulDiv(cy, 11, 8), template height, 11).
TEST_F(PanelTest, TheSizeComesFromTheTemplateBytesAndItsFont) {
  // A dialog unit is a quarter of the average character width and an eighth of the character
  // height. Template 201 gives 200 * 7 / 4 = 350 and 100 * 11 / 8 = 137.5, rounded to 138. For 202
  // with the property sheet font, 60 * 11 / 8 rounds to 83 and 83 * 16 / 11 to 121, one more than
  // the direct 120. The double rounding likewise turns 146 into 147 for 203.
  const struct {
    UINT templateId;
    bool propertySheetFont;
    LONG cx, cy;
  } cases[] = {
      {201, false, 350, 138},  // extended, MS Shell Dlg 8, 200 x 100
      {201, true, 350, 138},
      {202, false, 240, 120},  // extended, no font, 120 x 60
      {202, true, 240, 121},
      {203, false, 320, 146},  // standard, Tahoma 10, 160 x 90
      {203, true, 320, 147},
      {204, false, 200, 100},  // standard, no font, 100 x 50
      {204, true, 200, 100},
  };
  for (const auto& c : cases) {
    // The common controls are put in or taken out before the panel is made, because their presence
    // decides which of the two height calculations GetSize uses.
    if (c.propertySheetFont)
      kpl::test::installCommonControls();
    else
      kpl::test::removeCommonControls();
    Held<CTestPanel> panel(c.templateId);
    SIZE size{};
    EXPECT_EQ(panel->GetSize(&size), S_OK);
    EXPECT_EQ(size.cx, c.cx) << c.templateId << " " << c.propertySheetFont;
    EXPECT_EQ(size.cy, c.cy) << c.templateId << " " << c.propertySheetFont;
  }
}

TEST_F(PanelTest, SizeFallsBackToTheSystemUnitsAndFailsForAMissingTemplate) {
  {
    // The template's font cannot be made: the system's dialog base units (8 x 16) measure it.
    Held<CTestPanel> panel(201);
    // The fault is used up by the GetSize call in this block. With base units of 8 x 16 the 200 x
    // 100 template measures 200 * 8 / 4 = 400 by 100 * 16 / 8 = 200, instead of the 350 x 138 its
    // own font gives.
    kpl::test::faults().failNext("CreateFontIndirectW", 1, E_FAIL, 0);
    SIZE size{};
    EXPECT_EQ(panel->GetSize(&size), S_OK);
    EXPECT_EQ(size.cx, 400);
    EXPECT_EQ(size.cy, 200);
  }
  Held<CTestPanel> missing(299);
  // The values 1 and 2 are markers: they must survive the failed call, which shows that GetSize
  // writes its result on success and leaves the output alone here.
  SIZE size{1, 2};
  EXPECT_EQ(missing->GetSize(&size), E_FAIL);
  EXPECT_EQ(size.cx, 1);
  EXPECT_EQ(size.cy, 2);
  EXPECT_EQ(Logged(u"PVPanel"), (std::vector<std::string>{"CPVPanel::GetSize: Unable to find panel dialog resource."}));
}

// ---- extended info ----------------------------------------------------------------------------------------------

HRESULT Give(CPVPanel* panel, const std::u16string& body) {
  // Wraps the body in a root element that declares the pv prefix, so the tests can pass bare pv:
  // elements. The string is freed before returning, so later checks see what the panel itself has
  // kept.
  const std::u16string xml = u"<ExtendedInfo xmlns:pv=\"xsdPV\">" + body + u"</ExtendedInfo>";
  BSTR text = SysAllocString(xml.c_str());
  const HRESULT hr = static_cast<IPVExtendedInfoXml2*>(panel)->SetExtendedInfo2(text, 0);
  SysFreeString(text);
  return hr;
}

// Reads either title as a plain string and takes over the returned BSTR. A failed call or a null
// string becomes "<failed>", which cannot be confused with an empty title; SysFreeString accepts
// null, so both paths share the one release.
std::u16string Title(CPVPanel* panel, bool banner) {
  BSTR text = nullptr;
  const HRESULT hr = banner ? panel->GetBannerTitle(&text) : panel->GetTitle(&text);
  std::u16string value = SUCCEEDED(hr) && text != nullptr ? std::u16string(text) : u"<failed>";
  SysFreeString(text);
  return value;
}

// Starts from VARIANT_FALSE and compares with VARIANT_TRUE exactly, so another non-zero value
// would not count as expanded.
bool Expanded(CPVPanel* panel) {
  VARIANT_BOOL expanded = VARIANT_FALSE;
  EXPECT_EQ(panel->GetPanelDefaultExpandedState(&expanded), S_OK);
  return expanded == VARIANT_TRUE;
}

TEST_F(PanelTest, TitlesAreReadForTheLocaleAndKeptWhenItHasNone) {
  Held<CTestPanel> panel(201);
  // The window is needed because GetTitle falls back to its text as long as no title has been
  // given.
  ASSERT_EQ(panel->Create(host_), S_OK);
  EXPECT_EQ(Title(panel.get(), false), u"Extended With Font");  // never given: the window text
  // The French text stands first and the 1033 text second, so the result shows that the choice
  // goes by LCID and not by position.
  EXPECT_EQ(Give(panel.get(), u"<pv:PVPanelTitle><pv:Text LCID=\"1036\">R\u00e9glages</pv:Text>"
                              u"<pv:Text LCID=\"1033\">Settings</pv:Text></pv:PVPanelTitle>"
                              u"<pv:PVBannerTitle><pv:Text LCID=\"1033\">Drive</pv:Text></pv:PVBannerTitle>"),
            S_OK);
  EXPECT_EQ(Title(panel.get(), false), u"Settings");
  EXPECT_EQ(Title(panel.get(), true), u"Drive");
  // Texts for another locale only: the earlier ones stay.
  EXPECT_EQ(Give(panel.get(), u"<pv:PVPanelTitle><pv:Text LCID=\"1031\">Einstellungen</pv:Text></pv:PVPanelTitle>"),
            S_OK);
  EXPECT_EQ(Title(panel.get(), false), u"Settings");
  // The banner title needs no window.
  panel->Destroy();
  EXPECT_EQ(Title(panel.get(), true), u"Drive");
}

// One panel goes through the steps in order, so each result also depends on the state left by the
// step before. Both "true" and "True" expand, while "TRUE" and "1" collapse. An empty body holds
// no state element and keeps the previous value: true at first, false after the "TRUE" step.
TEST_F(PanelTest, OnlyTrueSpeltAsInTheSchemaExpandsAndAnAbsentStateKeepsThePrevious) {
  Held<CTestPanel> panel(201);
  EXPECT_TRUE(Expanded(panel.get()));
  const struct {
    const char16_t* state;  // the PVPanelState element, or none
    bool expanded;
  } steps[] = {{u"", true},
               {u"<pv:PVPanelState Expand=\"TRUE\"/>", false},
               {u"", false},
               {u"<pv:PVPanelState/>", false},
               {u"<pv:PVPanelState Expand=\"true\"/>", true},
               {u"<pv:PVPanelState Expand=\"1\"/>", false},
               {u"<pv:PVPanelState Expand=\"True\"/>", true},
               {u"<pv:PVPanelState Expand=\"False\"/>", false}};
  for (const auto& s : steps) {
    EXPECT_EQ(Give(panel.get(), s.state), S_OK);
    EXPECT_EQ(Expanded(panel.get()), s.expanded) << kpl::Utf8FromUtf16(s.state);
  }
}

TEST_F(PanelTest, ExtendedInfoThatDoesNotLoadChangesNothing) {
  Held<CTestPanel> panel(201);
  // Collapsed is chosen because a new panel is expanded. If the broken text below were partly
  // applied, its Expand="True" would show.
  ASSERT_EQ(Give(panel.get(), u"<pv:PVBannerTitle><pv:Text LCID=\"1033\">Drive</pv:Text></pv:PVBannerTitle>"
                              u"<pv:PVPanelState Expand=\"False\"/>"),
            S_OK);
  // The text is not well formed, as its root element is not closed. Loading it fails, yet
  // SetExtendedInfo answers S_OK, and the log check at the end shows that it leaves no line there
  // either.
  BSTR broken = SysAllocString(u"<ExtendedInfo><pv:PVPanelState Expand=\"True\"/>");
  EXPECT_EQ(panel->SetExtendedInfo(broken), S_OK);
  SysFreeString(broken);
  EXPECT_EQ(Title(panel.get(), true), u"Drive");
  EXPECT_FALSE(Expanded(panel.get()));
  // No XML document at all: the failure is answered.
  kpl::test::failNextCreate(CLSID_DOMDocument40, E_OUTOFMEMORY);
  EXPECT_EQ(Give(panel.get(), u""), E_OUTOFMEMORY);
  // Both lines stem from the one failed document creation, which is logged at two levels.
  EXPECT_EQ(Logged(u"PVPanel"), (std::vector<std::string>{"CPVPanel::SetExtendedInfo: Failed to create XML DOM for PV extended info xml",
                          "CPVPanel::SetExtendedInfo: Failed to create DOM"}));
}

// ---- help ---------------------------------------------------------------------------------------------------------

// The host's module file finder: it records the names asked for and resolves each to "C:\Resolved\<answer>".
class FakeFileFinder : public IModuleSpecificFileFind, public IClassFactory {
 public:
  // One object serves as class factory and as finder. IUnknown is always answered through the
  // IClassFactory base, since both bases carry an IUnknown and a COM object must show one
  // identity. No reference is taken, because the counts below are constants.
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) *object = static_cast<IClassFactory*>(this);
    if (iid == IID_IModuleSpecificFileFind) *object = static_cast<IModuleSpecificFileFind*>(this);
    return *object != nullptr ? S_OK : E_NOINTERFACE;
  }
  // The finder is a member of the test fixture and lives as long as it does, so the counts are
  // fixed and Release never deletes.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Hands out the same object instead of a new one, so the test can read from its own member what
  // the panel asked.
  STDMETHODIMP CreateInstance(IUnknown*, REFIID iid, void** object) override { return QueryInterface(iid, object); }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
  STDMETHODIMP FindFile(BSTR file, BSTR* resolved) override {
    // The name is recorded before a set failure is returned, so failed requests show up in the
    // list too.
    asked.push_back(file);
    if (FAILED(answer)) return answer;
    *resolved = SysAllocString((u"C:\\Resolved\\" + resolvedName).c_str());
    return S_OK;
  }
  std::vector<std::u16string> asked;
  std::u16string resolvedName = u"Probe.chm";
  // A failing code makes FindFile return it before a string is allocated; the output is then left
  // untouched.
  HRESULT answer = S_OK;
};

// Puts the fake finder in place of the host's class for each help test. Registration comes after
// the base set-up and is undone before the base tear-down, so the class is not left pointing at a
// member that is about to be destroyed.
class PanelHelpTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    kpl::test::registerTestClass(CLSID_ModuleSpecificFileFind, &finder_);
  }
  void TearDown() override {
    kpl::test::unregisterTestClass(CLSID_ModuleSpecificFileFind);
    PanelTest::TearDown();
  }
  // An empty file below the root, by its Windows path relative to C:\.
  void CreateFile(const std::string& relative) const {
    // Drive C: is represented by a folder named "C" below the test's root, so "Program Files/Kpl
    // Help/ProbeENU.chm" stands for the Windows path C:\Program Files\Kpl Help\ProbeENU.chm. The
    // folders must be made first, because opening an output stream does not create them.
    std::filesystem::path path = std::filesystem::path(root_.path()) / "C" / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "help";
  }

  FakeFileFinder finder_;
};

TEST_F(PanelHelpTest, TheHelpFileValueNamesAFileBelowTheProgramFilesFolder) {
  // An accepted value gets the folder in front and, for locale 1033, "ENU.chm" at its end: "Probe"
  // becomes "C:\Program Files\ProbeENU.chm". Leading backslashes, one or several, fold into one
  // separator. No file is created in this test, so the path is worked out from the text alone and
  // existence is not a condition here.
  const struct {
    const char16_t* value;
    const char16_t* path;  // empty: no help file
  } cases[] = {
      {u"\\Kpl Help\\Probe", u"C:\\Program Files\\Kpl Help\\ProbeENU.chm"},
      {u"\\\\\\Kpl Help\\Probe", u"C:\\Program Files\\Kpl Help\\ProbeENU.chm"},
      {u"Probe", u"C:\\Program Files\\ProbeENU.chm"},
      // Values that would leave the folder.
      {u"\\..\\Outside\\Probe", u""},
      {u"\\Kpl Help\\..\\..\\Probe", u""},
      {u"Kpl Help/../../Probe", u""},
      {u"\\Kpl Help\\ .. \\Probe", u""},
      {u"\\Kpl Help\\...\\Probe", u""},
      {u"C:\\Windows\\Probe", u""},
      {u"\\Kpl Help\\Probe:stream", u""},
      {u"/etc/Probe", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::u16string(PanelHelpFilePath(c.value, 1033).GetString()), c.path) << kpl::Utf8FromUtf16(c.value);
}

TEST_F(PanelHelpTest, AHelpFileIsResolvedByTheHostAndOpenedAtTheTopic) {
  // The file has to exist on disk: as the next test shows, a help element whose file is missing
  // counts as having none, and the host would not be asked.
  CreateFile("Program Files/Kpl Help/ProbeENU.chm");
  Held<CTestPanel> panel(201);
  ASSERT_EQ(panel->Create(host_), S_OK);
  ASSERT_EQ(Give(panel.get(), u"<pv:Help HelpID=\"77\" HelpFile=\"\\Kpl Help\\Probe\"/>"), S_OK);
  finder_.resolvedName = u"Old.HLP";  // a WinHelp name stands for its HTML Help file
  EXPECT_EQ(panel->DisplayHelp(), S_OK);
  EXPECT_EQ(finder_.asked, (std::vector<std::u16string>{u"C:\\Program Files\\Kpl Help\\ProbeENU.chm"}));
  // The command 0xF is HH_HELP_CONTEXT, and the data is the HelpID from the XML. The file opened
  // is the one the host resolved, with .HLP replaced by .chm, not the one named in the element.
  EXPECT_EQ(Journaled("help"), (std::vector<std::u16string>{u"C:\\Resolved\\Old.chm command=0xF data=77"}));
}

TEST_F(PanelHelpTest, WithoutAnExistingFileOrIdTheApplicationsFileAndTheTemplateIdAreUsed) {
  CreateFile("Program Files/Kpl Help/ProbeENU.chm");
  // This file really exists, so the second body below can be refused for its location and not for
  // being absent.
  CreateFile("Outside/ProbeENU.chm");
  Held<CTestPanel> panel(201);
  ASSERT_EQ(panel->Create(host_), S_OK);
  ASSERT_EQ(Give(panel.get(), u"<pv:Help HelpFile=\"\\Kpl Help\\Probe\"/>"), S_OK);
  // A later help element whose file is missing drops the earlier file; one whose file lies outside the program
  // files folder counts as missing even though the file exists.
  for (const char16_t* body : {u"<pv:Help HelpFile=\"\\Kpl Help\\Missing\"/>", u"<pv:Help HelpFile=\"\\..\\Outside\\Probe\"/>"}) {
    // A usable file is given again in each pass, so that the body that follows has something to
    // drop.
    ASSERT_EQ(Give(panel.get(), u"<pv:Help HelpFile=\"\\Kpl Help\\Probe\"/>"), S_OK);
    ASSERT_EQ(Give(panel.get(), body), S_OK);
    // Cleared so that the comparison sees the one help call of this pass. The list of asked names
    // is not cleared, so it must stay empty over both passes.
    kpl::test::clearJournal();
    EXPECT_EQ(panel->DisplayHelp(), S_OK);
    EXPECT_TRUE(finder_.asked.empty());  // no file: the host is not asked
    // No application object here: no application help file; the help id is the template id.
    EXPECT_EQ(Journaled("help"), (std::vector<std::u16string>{u" command=0xF data=201"}));
  }
}

TEST_F(PanelHelpTest, HelpFailuresAreLoggedAndTheFrameworksBoxIsShown) {
  CreateFile("Program Files/Kpl Help/ProbeENU.chm");
  Held<CTestPanel> panel(201);
  ASSERT_EQ(panel->Create(host_), S_OK);
  ASSERT_EQ(Give(panel.get(), u"<pv:Help HelpID=\"9\" HelpFile=\"\\Kpl Help\\Probe\"/>"), S_OK);

  // The three failures follow the path of one help request: creating the finder, resolving the
  // name, opening the file. The first two are returned to the caller, and the journal check after
  // them shows that no help was opened.
  kpl::test::failNextCreate(CLSID_ModuleSpecificFileFind, E_OUTOFMEMORY);
  EXPECT_EQ(panel->DisplayHelp(), E_OUTOFMEMORY);
  finder_.answer = E_FAIL;
  EXPECT_EQ(panel->DisplayHelp(), E_FAIL);
  finder_.answer = S_OK;
  EXPECT_TRUE(Journaled("help").empty());

  kpl::test::faults().failNext("HtmlHelpW", 1, E_FAIL, 0);
  // The expectation has to be in place before DisplayHelp is called, because the message box is
  // modal and the call does not return until the box has been answered.
  kpl::test::driver().expect(
      [](const kpl::test::ModalInfo& info) { return info.kind == kpl::test::ModalKind::MessageBox; },
      [](kpl::test::Session& s) {
        EXPECT_EQ(s.info().text, u"Failed to launch help.");
        s.answer(IDOK);
      },
      "the help failure box");
  // A failed launch is reported to the user by the box and to the log, while the call itself still
  // answers S_OK, unlike the two earlier failures.
  EXPECT_EQ(panel->DisplayHelp(), S_OK);
  EXPECT_TRUE(kpl::test::driver().allExpectationsMet());
  EXPECT_EQ(Logged(u"PVPanel"), (std::vector<std::string>{"CPVPanel::CustomHelp: Failed to create ModuleSpecificFileFind.",
                          "CPVPanel::CustomHelp: Failed to find resolved path.",
                          "CPVPanel::CustomHelp: Error: Failed to display help - HtmlHelp: HelpFile = "
                          "C:\\Resolved\\Probe.chm, HH_HELP_CONTEXT: = $f, HelpID: = 9."}));
}

// No extended info is given, so this differs from a help element without a usable file, which
// still opens help under the template id.
TEST_F(PanelHelpTest, WithoutHelpInfoTheWindowIsAskedForItsHelp) {
  Held<CTestPanel> panel(201);
  ASSERT_EQ(panel->Create(host_), S_OK);
  // No application object answers the framework's help command here; nothing is opened and nobody is asked.
  EXPECT_EQ(panel->DisplayHelp(), S_OK);
  EXPECT_TRUE(finder_.asked.empty());
  EXPECT_TRUE(Journaled("help").empty());
}

TEST_F(PanelTest, KeyboardMessagesArePreTranslatedThroughThePanel) {
  Held<CTestPanel> panel(201);
  ASSERT_EQ(panel->Create(host_), S_OK);
  panel->Show(SW_SHOW);
  // Tab on a control of the shown panel is dialog navigation, so the panel handles it and answers
  // S_OK. The private message after it is not a keyboard message and gets S_FALSE, which leaves it
  // to the caller. A null message is an error.
  MSG tab{::GetDlgItem(panel->m_hWnd, 2001), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_EQ(static_cast<IPVWndMsg*>(panel.get())->PreTranslateMessage(&tab), S_OK);
  MSG other{::GetDlgItem(panel->m_hWnd, 2001), WM_USER + 5, 0, 0, 0, {0, 0}};
  EXPECT_EQ(static_cast<IPVWndMsg*>(panel.get())->PreTranslateMessage(&other), S_FALSE);
  EXPECT_EQ(static_cast<IPVWndMsg*>(panel.get())->PreTranslateMessage(nullptr), E_POINTER);
}

}  // namespace
}  // namespace paneltest
