// Prompt records and the prompt server wrapper, against a prompt server of the test that counts what it is asked.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "PVComponents/PromptTexts.h"
#include "kpl/kpltest.h"

namespace {

// Settings and records shared by the test and the servers it causes to be created. The servers are
// made inside COM calls where the test holds no pointer to them, so both sides meet in this one
// state.
struct FakeState {
  int created = 0;
  LONG locale = 0;
  // When false, the server refuses ILocaleSettings, as a server without locale support would.
  bool localeInterface = true;
  // A failing code here is returned by GetPrompt for any id, before the prompts are looked up.
  HRESULT promptFailure = S_OK;
  std::map<LONG, CPromptInfo> prompts;
};
FakeState& Fake() {
  static FakeState state;
  return state;
}

class FakePromptServer final : public IPromptServer, public ILocaleSettings {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    // IUnknown and IDispatch are answered through IPromptServer, so that the object shows one
    // identity although its second base has an IUnknown as well.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IPromptServer)
      *result = static_cast<IPromptServer*>(this);
    else if (iid == IID_ILocaleSettings && Fake().localeInterface)
      *result = static_cast<ILocaleSettings*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is copied first, because the member no longer exists once the object has deleted
    // itself.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  // A set failure comes first, then an unknown id, and in both cases the outputs stay untouched.
  // On success both strings are newly allocated and belong to the caller.
  STDMETHODIMP GetPrompt(LONG id, BSTR* helpFile, LONG* helpContext, BSTR* text) override {
    if (FAILED(Fake().promptFailure)) return Fake().promptFailure;
    auto it = Fake().prompts.find(id);
    if (it == Fake().prompts.end()) return E_INVALIDARG;
    *helpFile = it->second.m_strHelpFile.AllocSysString();
    *helpContext = it->second.m_nHelpContext;
    *text = it->second.m_strText.AllocSysString();
    return S_OK;
  }
  STDMETHODIMP get_LocaleID(LONG* locale) override {
    *locale = Fake().locale;
    return S_OK;
  }
  STDMETHODIMP put_LocaleID(LONG locale) override {
    Fake().locale = locale;
    return S_OK;
  }

 private:
  // The new object starts with its creator's reference, which the factory gives back after asking
  // for the interface.
  ULONG references_ = 1;
};

class FakeFactory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** result) override {
    if (result == nullptr) return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) {
      *result = nullptr;
      return E_NOINTERFACE;
    }
    *result = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // lives as long as the test
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** result) override {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    ++Fake().created;
    // With the interface found, the count goes from 1 to 2 and back to 1, and the caller owns what
    // remains. If it is refused, the Release takes the count to 0 and the server deletes itself,
    // so neither path leaks it.
    auto* server = new FakePromptServer;
    const HRESULT hr = server->QueryInterface(iid, result);
    server->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

class PromptTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The state is static and outlives each test, so it is replaced as a whole before the prompts
    // are filled in.
    Fake() = FakeState();
    Fake().prompts[3] = CPromptInfo(u"%1 is not a valid value.", u"C:\\Help\\Host.chm", 1003);
    Fake().prompts[5] = CPromptInfo(u"%1 is greater than %2.", u"C:\\Help\\Host.chm", 1005);
    // The inserts stand in reverse order, which shows whether they are filled by number or by
    // position. The help fields are empty.
    Fake().prompts[7] = CPromptInfo(u"%3, %2, %1", u"", 0);
    kpl::test::useInMemoryRegistry();
    kpl::test::registerTestClass(CLSID_PromptServer, &factory_);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    // COM is closed while the factory is still registered, so the class is withdrawn after COM has
    // finished.
    CoUninitialize();
    kpl::test::unregisterTestClass(CLSID_PromptServer);
  }

  FakeFactory factory_;
};

TEST(PromptInfoTest, RecordsCopyCompareAndClear) {
  const CPromptInfo empty;
  EXPECT_TRUE(empty.m_strText.IsEmpty());
  EXPECT_TRUE(empty.m_strHelpFile.IsEmpty());
  EXPECT_EQ(empty.m_nHelpContext, 0);

  CPromptInfo prompt(u"Text", u"Help.chm", 7);
  const CPromptInfo copy(prompt);
  EXPECT_TRUE(copy == prompt);
  CPromptInfo assigned;
  assigned = prompt;
  EXPECT_FALSE(assigned != prompt);
  // Each change touches one field, so a comparison that leaves out that field would be found.
  // "text" against "Text" and "help.chm" against "Help.chm" differ in case alone, so equality must
  // be case-sensitive.
  struct Change {
    void (*apply)(CPromptInfo&);
  };
  const Change changes[] = {{[](CPromptInfo& p) { p.SetText(u"text"); }},
                            {[](CPromptInfo& p) { p.SetHelpFile(u"help.chm"); }},
                            {[](CPromptInfo& p) { p.SetHelpContext(8); }}};
  for (const Change& change : changes) {
    CPromptInfo changed(prompt);
    change.apply(changed);
    EXPECT_TRUE(changed != prompt);
  }
  prompt.Clear();
  EXPECT_TRUE(prompt == empty);
}

TEST_F(PromptTextsTest, LoadPromptInfoReadsTheHostsPromptInTheDefaultLocale) {
  CPromptInfo prompt;
  ASSERT_EQ(LoadPromptInfo(3, &prompt), S_OK);
  EXPECT_TRUE(prompt == CPromptInfo(u"%1 is not a valid value.", u"C:\\Help\\Host.chm", 1003));
  // One server is created for the load. Its locale was 0 after the reset, so the 1033 below was
  // set by the call.
  EXPECT_EQ(Fake().created, 1);
  EXPECT_EQ(Fake().locale, 1033);

  // A null record is refused before anything is created; a failing server leaves a cleared record.
  EXPECT_EQ(LoadPromptInfo(3, nullptr), E_INVALIDARG);
  EXPECT_EQ(Fake().created, 1);
  // Id 4 is not among the prompts. The record still held prompt 3 and must come back cleared, so
  // that a caller cannot show an old text.
  EXPECT_EQ(LoadPromptInfo(4, &prompt), E_INVALIDARG);
  EXPECT_TRUE(prompt == CPromptInfo());
  // Without a prompt server there is no prompt.
  kpl::test::unregisterTestClass(CLSID_PromptServer);
  // Here the server cannot even be created, and the record keeps its contents, unlike the case
  // above where the server was reached and failed.
  prompt.SetText(u"kept");
  EXPECT_EQ(LoadPromptInfo(3, &prompt), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(prompt.m_strText, u"kept");
  kpl::test::registerTestClass(CLSID_PromptServer, &factory_);
}

TEST_F(PromptTextsTest, FormattedPromptsFillTheirInserts) {
  CPromptInfo prompt;
  ASSERT_EQ(LoadFormattedPromptInfo(3, u"4-2", &prompt), S_OK);
  EXPECT_EQ(prompt.m_strText, u"4-2 is not a valid value.");
  EXPECT_EQ(prompt.m_nHelpContext, 1003);
  // Values are passed as text, so 2147483648, one more than a signed 32-bit integer holds, needs
  // no special care.
  ASSERT_EQ(LoadFormattedPromptInfo(5, u"2147483648", u"2147483647", &prompt), S_OK);
  EXPECT_EQ(prompt.m_strText, u"2147483648 is greater than 2147483647.");
  // For the pattern "%3, %2, %1" the inserts a, b and c give "c, b, a".
  ASSERT_EQ(LoadFormattedPromptInfo(7, u"a", u"b", u"c", &prompt), S_OK);
  EXPECT_EQ(prompt.m_strText, u"c, b, a");
  // Inserts the caller does not give, or gives as null, are empty; an insert is never read as a format.
  ASSERT_EQ(LoadFormattedPromptInfo(5, u"%2%1", &prompt), S_OK);
  EXPECT_EQ(prompt.m_strText, u"%2%1 is greater than .");
  ASSERT_EQ(LoadFormattedPromptInfo(7, nullptr, &prompt), S_OK);
  EXPECT_EQ(prompt.m_strText, u", , ");
  EXPECT_EQ(LoadFormattedPromptInfo(9, u"x", &prompt), E_INVALIDARG);
  EXPECT_EQ(LoadFormattedPromptInfo(3, u"x", nullptr), E_INVALIDARG);
}

TEST_F(PromptTextsTest, TheWrapperBindsTheServerWithItsLocale) {
  CPromptServerWrapper wrapper;
  // An unbound wrapper must refuse without touching this record. That differs from a bound server
  // that fails, where the record is cleared further down.
  CPromptInfo prompt(u"untouched", u"", 1);
  EXPECT_EQ(wrapper.GetPrompt(3, &prompt), E_UNEXPECTED);
  EXPECT_EQ(prompt.m_strText, u"untouched");
  // The old file name must be emptied even though nothing is bound, because GetPromptText returns
  // a string and has no error code to warn the caller.
  CString helpFile(u"old");
  int helpContext = 0;
  EXPECT_EQ(wrapper.GetPromptText(3, helpFile, helpContext), u"");
  EXPECT_TRUE(helpFile.IsEmpty());

  const LCID german = 1031;
  ASSERT_EQ(wrapper.CreateInstance(CLSID_PromptServer, &german), S_OK);
  EXPECT_EQ(Fake().locale, 1031);
  EXPECT_EQ(wrapper.GetPrompt(3, nullptr), E_INVALIDARG);
  EXPECT_EQ(wrapper.GetPromptText(5, helpFile, helpContext), u"%1 is greater than %2.");
  EXPECT_EQ(helpFile, u"C:\\Help\\Host.chm");
  EXPECT_EQ(helpContext, 1005);

  // The server's own error code is passed through by GetPrompt, while GetPromptText turns the same
  // failure into an empty text and an empty help file.
  Fake().promptFailure = E_ACCESSDENIED;
  EXPECT_EQ(wrapper.GetPrompt(3, &prompt), E_ACCESSDENIED);
  EXPECT_TRUE(prompt == CPromptInfo());
  EXPECT_EQ(wrapper.GetPromptText(3, helpFile, helpContext), u"");
  EXPECT_TRUE(helpFile.IsEmpty());

  // A server without the locale interface is bound all the same.
  Fake().promptFailure = S_OK;
  Fake().localeInterface = false;
  // Set back to 0 so that an attempt to write a locale would be seen. The wrapper is still bound
  // from before, so this also covers binding it a second time.
  Fake().locale = 0;
  ASSERT_EQ(wrapper.CreateInstance(CLSID_PromptServer), S_OK);
  EXPECT_EQ(Fake().locale, 0);
  ASSERT_EQ(wrapper.GetPrompt(3, &prompt), S_OK);
  // A failed creation leaves the wrapper unbound.
  EXPECT_EQ(wrapper.CreateInstance(kpl::com::GuidLiteral("{00000000-1111-2222-3333-444444444444}")),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(wrapper.GetPrompt(3, &prompt), E_UNEXPECTED);
}

TEST(PromptTextsFunctions, PrefixAndHostErrorCodes) {
  CPromptInfo prompt(u"No connection", u"", 0);
  // The prefix is joined with a colon and two blanks. A null prefix leaves the text as it is, and
  // a null record is accepted; that last call has no result to check beyond returning.
  PrefixPromptText(&prompt, u"Drive");
  EXPECT_EQ(prompt.m_strText, u"Drive:  No connection");
  PrefixPromptText(&prompt, nullptr);
  EXPECT_EQ(prompt.m_strText, u"Drive:  No connection");
  PrefixPromptText(nullptr, u"Drive");

  struct Case {
    HRESULT hr;
    bool host;
  };
  // The host's codes run from 0x80040200 to 0x8004022B, both included. The table takes both ends,
  // a value between them and the nearest neighbours outside, 0x800401FF and 0x8004022C.
  const Case cases[] = {{KPL_HR(0x80040200), true}, {KPL_HR(0x8004022B), true}, {KPL_HR(0x80040215), true},
                        {KPL_HR(0x8004022C), false}, {KPL_HR(0x800401FF), false}, {S_OK, false}, {E_FAIL, false}};
  for (const Case& c : cases) EXPECT_EQ(IsHostErrorCode(c.hr), c.host) << std::hex << c.hr;
}

}  // namespace
