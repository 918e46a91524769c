// Identifier and error texts, error information of objects, pointer checks, controller modes and scalings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "PVComponents/ErrorTexts.h"
#include "kpl/kpltest.h"

namespace {

// Written in lower case, while GuidToString is expected to give upper case, so the comparison
// below also shows that formatting settles the case of the digits.
constexpr GUID kSample = kpl::com::GuidLiteral("{60ba0a52-b8af-11d3-9495-0060b0f8e92e}");

TEST(ErrorTextsTest, GuidsAsTextAndBack) {
  EXPECT_EQ(GuidToString(GUID_NULL), u"{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(GuidToString(kSample), u"{60BA0A52-B8AF-11D3-9495-0060B0F8E92E}");

  // The ProgID case needs this key: the default value of the CLSID subkey maps the name to
  // kSample. It has to be in place before the cases run.
  kpl::test::useInMemoryRegistry();
  ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, u"Olbrecht.DriveModuleMdlExt\\CLSID", REG_SZ,
                         u"{60BA0A52-B8AF-11D3-9495-0060B0F8E92E}", 0),
            ERROR_SUCCESS);
  // A value that is neither null nor kSample, so a failing call that cleared or half filled its
  // output would be noticed.
  const GUID unchanged = kpl::com::GuidLiteral("{11111111-2222-3333-4444-555555555555}");
  struct Case {
    std::u16string text;
    HRESULT hr;
    GUID result;
  };
  // "Kpl." gives 4 characters and the run of x gives 59. One more x makes 64, where the answer
  // changes from CO_E_CLASSSTRING to E_INVALIDARG. The last case has 38 + 30 = 68 characters, so
  // its length decides although it begins with a well-formed GUID.
  const std::u16string longest = u"Kpl." + std::u16string(59, u'x');  // 63 characters
  const Case cases[] = {
      {u"{60ba0a52-b8af-11d3-9495-0060b0f8e92e}", S_OK, kSample},
      {u"Olbrecht.DriveModuleMdlExt", S_OK, kSample},  // a ProgID
      {u"Unknown.ProgID", CO_E_CLASSSTRING, unchanged},
      {u"{60BA0A52-B8AF-11D3-9495-0060B0F8E92}", CO_E_CLASSSTRING, unchanged},
      {longest, CO_E_CLASSSTRING, unchanged},                   // at the bound: converted (and not found)
      {longest + u"x", E_INVALIDARG, unchanged},                // beyond it: refused
      {u"{60BA0A52-B8AF-11D3-9495-0060B0F8E92E}" + std::u16string(30, u' '), E_INVALIDARG, unchanged},
  };
  for (const Case& c : cases) {
    GUID guid = unchanged;
    EXPECT_EQ(StringToGuid(c.text.c_str(), guid), c.hr) << kpl::Utf8FromUtf16(c.text);
    EXPECT_EQ(guid, c.result) << kpl::Utf8FromUtf16(c.text);
  }
  GUID guid = unchanged;
  EXPECT_EQ(StringToGuid(nullptr, guid), E_INVALIDARG);
  EXPECT_EQ(guid, unchanged);
  kpl::test::useInMemoryRegistry();
}

// An object that reports error information for one interface.
class Reporter final : public ISupportErrorInfo {
 public:
  // Hands out the pointer without counting a reference. That works here because the object is a
  // local of the test and AddRef and Release return constants, so no count controls its lifetime.
  STDMETHODIMP QueryInterface(REFIID iid, void** result) override {
    if (result == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || (iid == IID_ISupportErrorInfo && supports)) {
      *result = static_cast<ISupportErrorInfo*>(this);
      return S_OK;
    }
    *result = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Error information is vouched for on IID_IDispatch alone; another interface gets S_FALSE, which
  // is a success code and must not be read as yes.
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override { return iid == IID_IDispatch ? S_OK : S_FALSE; }

  // When false, QueryInterface refuses ISupportErrorInfo, which stands for an object that offers
  // no error information at all.
  bool supports = true;
};

// Leaves an error object on the calling thread. The creation interface fills in the text, and the
// same object is then queried for IErrorInfo. SetErrorInfo keeps its own reference, so both local
// ones are released here.
void SetThreadError(const char16_t* description) {
  ICreateErrorInfo* create = nullptr;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(description));
  IErrorInfo* info = nullptr;
  ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
  SetErrorInfo(0, info);
  info->Release();
  create->Release();
}

TEST(ErrorTextsTest, InterfaceErrorInformation) {
  Reporter object;
  IErrorInfo* info = nullptr;
  EXPECT_EQ(GetInterfaceErrorInfo(&object, IID_IDispatch, &info), E_FAIL);  // none set
  SetThreadError(u"it failed");
  // The refusal must leave the thread's error object where it is, since the next call still has to
  // find it.
  EXPECT_EQ(GetInterfaceErrorInfo(&object, IID_IClassFactory, &info), E_NOINTERFACE);
  ASSERT_EQ(GetInterfaceErrorInfo(&object, IID_IDispatch, &info), S_OK);
  ASSERT_NE(info, nullptr);
  BSTR description = nullptr;
  info->GetDescription(&description);
  EXPECT_EQ(kpl::com::BstrView(description), u"it failed");
  // GetDescription hands over a string that the caller owns, separate from the reference on info
  // released next.
  SysFreeString(description);
  info->Release();
  EXPECT_EQ(GetInterfaceErrorInfo(&object, IID_IDispatch, &info), E_FAIL);  // taken from the thread

  object.supports = false;
  EXPECT_EQ(GetInterfaceErrorInfo(&object, IID_IDispatch, &info), E_NOINTERFACE);
  // info held the pointer released above, so null here shows that failing calls clear the output
  // instead of leaving a stale pointer.
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(GetInterfaceErrorInfo(nullptr, IID_IDispatch, &info), E_POINTER);
  EXPECT_EQ(GetInterfaceErrorInfo(&object, IID_IDispatch, nullptr), E_POINTER);
}

TEST(ErrorTextsTest, ErrorCodesAsText) {
  EXPECT_EQ(HResultToText(E_FAIL), u"0x80004005");
  // No padding with zeros: 1 gives "0x1", unlike the unknown error text below, which has a fixed
  // eight digits.
  EXPECT_EQ(HResultToText(1), u"0x1");
  EXPECT_EQ(HResultToText(KPL_HR(0x8004022B)), u"0x8004022B");
  EXPECT_TRUE(IsSucceeded(S_FALSE));
  EXPECT_FALSE(IsSucceeded(E_FAIL));

  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetLastErrorText(), u"The system cannot find the file specified.");  // without its line break
  // Fetching the text must not disturb the code it describes, so a caller can still read the error
  // afterwards.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A code without a system message, which leads to the fallback text: 0x7FFF is written as
  // 0x00007FFF.
  SetLastError(0x7FFF);
  EXPECT_EQ(GetLastErrorText(), u"Unknown error 0x00007FFF");
}

TEST(ErrorTextsTest, NullInterfacePointersAreLogged) {
  // Old entries would spoil the count of exactly one checked below.
  kpl::test::clearKplLog();
  Reporter object;
  EXPECT_TRUE(InterfaceIsValid(&object));
  EXPECT_TRUE(kpl::test::kplLogEntries().empty());
  EXPECT_FALSE(InterfaceIsValid(nullptr));
  const auto entries = kpl::test::kplLogEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, 0);
  EXPECT_EQ(entries[0].message, u"Error: Interface pointer check failed!");
  EXPECT_EQ(entries[0].sourceFile, u"PVComponentsGlobals");
  EXPECT_EQ(entries[0].function, u"InterfaceIsValid");
  // Only the sign is checked, because the number itself moves with edits to the source.
  EXPECT_GT(entries[0].line, 0);
}

TEST(ErrorTextsTest, ModesScalingsAndUnsetWords) {
  // The samples sit at both bounds: 1 and 6 are online, 0 and 7 are not.
  for (int mode : {0, 7, -1}) EXPECT_FALSE(IsControllerModeOnline(mode)) << mode;
  for (int mode : {1, 3, 6}) EXPECT_TRUE(IsControllerModeOnline(mode)) << mode;

  // Fractions are cut towards zero: 1234.5 becomes 1234 and -1.9 becomes -1.
  EXPECT_EQ(ScaleToThousandths(1.2345f), 1234);
  EXPECT_EQ(ScaleToThousandths(-0.0019f), -1);
  // 2.3f is slightly below 2.3, so cutting the exact product would give 2299. A float product
  // rounds to 2300 first.
  EXPECT_EQ(ScaleToThousandths(2.3f), 2300);
  // 3e12 does not fit an int, and converting such a float directly is undefined in C++, so the
  // result has to be clamped to the limits, and NaN has to become 0.
  EXPECT_EQ(ScaleToThousandths(3e9f), std::numeric_limits<int>::max());
  EXPECT_EQ(ScaleToThousandths(-3e9f), std::numeric_limits<int>::min());
  EXPECT_EQ(ScaleToThousandths(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(ScaleFromThousandths(1500), 1.5f);
  EXPECT_EQ(ScaleFromThousandths(-1), -0.001f);

  // Only the low 16 bits count: 0x1FFFF and -1 both end in 0xFFFF, while 0xFFFE differs in one bit
  // and is a set word.
  EXPECT_TRUE(IsWordUnset(0x1FFFF));
  EXPECT_TRUE(IsWordUnset(-1));
  EXPECT_TRUE(IsWordUnset(0xFFFF));
  EXPECT_FALSE(IsWordUnset(0x7FFF));
  EXPECT_FALSE(IsWordUnset(0xFFFE));
}

}  // namespace
