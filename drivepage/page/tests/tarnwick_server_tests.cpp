// Tarnwick.dll as an in-process server: what its loading writes to its profile, how the host finds and creates
// the drive page by class id, and when the library may be unloaded.
#include "tarnwick_fixture.h"

namespace tarnwick_test {
namespace {

using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);

TEST_F(TarnwickTest, LoadingWritesTheFourSettingsBackAndTracesNothingWhenSwitchedOff) {
  // With tracing off, the check at the end covers loading, an open page and unloading.
  TraceTo(0);
  // A level of 3 differs from the 0 expected of the other settings, so the 3 read back below shows
  // that loading keeps a stored value rather than resetting it.
  SetProfileValue(u"Settings", u"DebugLogLevel", 3);
  ASSERT_NE(plugIn_.Load(), nullptr);
  EXPECT_EQ(ProfileValue(u"Settings", u"LocaleOverride"), 0u);
  EXPECT_EQ(ProfileValue(u"Settings", u"DumpDebugData"), 0u);
  EXPECT_EQ(ProfileValue(u"Settings", u"DebugLogLevel"), 3u);
  EXPECT_EQ(ProfileValue(u"Settings", u"LogTiming"), 0u);
  {
    // The inner scope destroys the page and then its window before the library that implements the
    // page is unloaded.
    HostWindow window;
    OpenedPage page(window);
    ASSERT_EQ(page.OpenActive(), S_OK);
  }
  plugIn_.Unload();
  EXPECT_FALSE(DumpFileExists());
}

TEST_F(TarnwickTest, TracingOnWritesTheOpeningAndClosing) {
  TraceTo(1);
  ASSERT_NE(plugIn_.Load(), nullptr);
  // The closing line is written during unloading, so the trace is read only afterwards.
  plugIn_.Unload();
  const std::string trace = TraceText();
  EXPECT_NE(trace.find("Opening Tarnwick"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Closing Tarnwick"), std::string::npos) << trace;
}

TEST_F(TarnwickTest, ThePageIsFoundByItsClassIdInAnyLetterCase) {
  ASSERT_NE(plugIn_.Load(), nullptr);
  const auto getClassObject = plugIn_.Export<GetClassObject>("DllGetClassObject");
  ASSERT_NE(getClassObject, nullptr);
  // Both spellings parse to the same binary CLSID, and the lookup works on that value rather than
  // on the text.
  for (const char16_t* text : {u"{60ba0a4a-b8af-11d3-9495-0060b0f8e92e}", u"{60BA0A4A-B8AF-11D3-9495-0060B0F8E92E}"}) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromString(text, &clsid), S_OK);
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    CComPtr<IPVChild> page;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPVChild, reinterpret_cast<void**>(&page)), S_OK);
    // The page answers the host's eight panel interfaces.
    for (REFIID iid : {IID_IPVPanel3, IID_IPVProvideHelp, IID_IPVEventHandler2, IID_IPVDocumentation,
                       IID_IPVExtendedInfoXml2, IID_IPVWndMsg, IID_IPVPropPageEnum}) {
      // Declared inside the loop, the pointer releases each answer before the next query, so no
      // reference outlives the page.
      CComPtr<IUnknown> answer;
      EXPECT_EQ(page->QueryInterface(iid, reinterpret_cast<void**>(&answer)), S_OK);
    }
  }
  // Only the first group differs from the page's id, 60ba0a58 against 60ba0a4a, so a near match
  // must still be refused.
  CLSID other{};
  ASSERT_EQ(CLSIDFromString(u"{60ba0a58-b8af-11d3-9495-0060b0f8e92e}", &other), S_OK);
  CComPtr<IClassFactory> none;
  EXPECT_EQ(getClassObject(other, IID_IClassFactory, reinterpret_cast<void**>(&none)), CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(TarnwickTest, TheLibraryMayBeUnloadedOnlyWithoutPages) {
  ASSERT_NE(plugIn_.Load(), nullptr);
  EXPECT_EQ(plugIn_.CanUnloadNow(), S_OK);
  {
    HostWindow window;
    OpenedPage page(window);
    ASSERT_EQ(page.OpenActive(), S_OK);
    // The open page alone turns the answer to S_FALSE; leaving the scope destroys it and brings
    // S_OK back.
    EXPECT_EQ(plugIn_.CanUnloadNow(), S_FALSE);
  }
  EXPECT_EQ(plugIn_.CanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace tarnwick_test
