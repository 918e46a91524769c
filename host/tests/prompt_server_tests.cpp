// The host library installed under a temporary root and registered by its DllRegisterServer: its prompt server
// is created by class id, answers prompts by id in its locale, by vtable and by dispatch id, and serves the
// component library's prompt functions.
#include <gtest/gtest.h>

#include <filesystem>

#include "PVComponents/PromptTexts.h"
#include "host/PromptServer.h"
#include "kpl/atl.h"
#include "kpl/kpltest.h"

namespace {

// Installs a copy of the host library in a temporary file root and drives its prompt server
// through COM. The path here and the fixture's folder name the same place, once as the library
// sees it and once as a real directory under the root. The fixture's set-up copies the files,
// starts COM and registers the server, and the tests rely on that order. Strings the server
// returns belong to the caller and are freed by the test.
constexpr char16_t kHostPath[] = u"C:\\Program Files\\Host\\host.dll";

// Works only once the library has been copied to its path, which the fixture's set-up does before
// the first call.
HRESULT CallHostExport(const char* name) { return kpl::test::callLibraryExport(kHostPath, name); }

// Takes over the string: it is converted to UTF-8 and then freed, so a BSTR may be passed only
// once and not be read afterwards.
std::string Text(BSTR text) {
  std::string result = kpl::Utf8FromUtf16(kpl::com::BstrView(text));
  SysFreeString(text);
  return result;
}

class PromptServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    // The registry is switched before DllRegisterServer runs, so the entries are written in
    // memory. The journal is emptied so that its last entry later comes from this test.
    kpl::test::useInMemoryRegistry();
    kpl::test::clearJournal();
    folder_ = std::filesystem::path(root_.path()) / "C" / "Program Files" / "Host";
    std::filesystem::create_directories(folder_);
    // The prompt file goes beside the library; without it the server cannot be created.
    for (const char* file : {"host.dll", "HostPrompts.txt"})
      std::filesystem::copy_file(std::filesystem::path(KPL_BIN_DIR) / file, folder_ / file);
    // CoInitialize gives S_FALSE on a thread that is already initialized, so asking for S_OK also
    // shows that the call before was balanced.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CallHostExport("DllRegisterServer"), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    kpl::test::useInMemoryRegistry();
  }

  // As a member, the root outlives TearDown, so the files are still there while COM shuts down.
  kpl::test::ScopedFileRoot root_;
  std::filesystem::path folder_;
};

TEST_F(PromptServerTest, RegisteredSoThatItIsCreatedByClassId) {
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CLASSES_ROOT, u"CLSID\\{22C3FA58-D621-4879-ADE8-47C4A39524A7}"),
            "HKEY_CLASSES_ROOT\\CLSID\\{22C3FA58-D621-4879-ADE8-47C4A39524A7}\n"
            "  @ = REG_SZ \"Prompt Server\"\n"
            "HKEY_CLASSES_ROOT\\CLSID\\{22C3FA58-D621-4879-ADE8-47C4A39524A7}\\InprocServer32\n"
            "  @ = REG_SZ \"C:\\\\Program Files\\\\Host\\\\host.dll\"\n"
            "  \"ThreadingModel\" = REG_SZ \"Apartment\"\n"
            "HKEY_CLASSES_ROOT\\CLSID\\{22C3FA58-D621-4879-ADE8-47C4A39524A7}\\TypeLib\n"
            "  @ = REG_SZ \"{85EBC000-9F15-4329-963E-2AAA4FD9CC97}\"\n");
  CComPtr<IPromptServer> server;
  ASSERT_EQ(server.CoCreateInstance(CLSID_PromptServer, nullptr, CLSCTX_SERVER), S_OK);
  // The object is released before unregistering, so that no reference from this test keeps the
  // library in use when COM is asked to free it below.
  server.Release();
  ASSERT_EQ(CallHostExport("DllUnregisterServer"), S_OK);
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CLASSES_ROOT, u"CLSID\\{22C3FA58-D621-4879-ADE8-47C4A39524A7}"), "");
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CLASSES_ROOT, u"TypeLib\\{85EBC000-9F15-4329-963E-2AAA4FD9CC97}"), "");
  // Gives COM the chance to unload the library, so that the next creation depends on the registry,
  // where the class is now missing.
  CoFreeUnusedLibraries();
  EXPECT_EQ(server.CoCreateInstance(CLSID_PromptServer, nullptr, CLSCTX_SERVER), REGDB_E_CLASSNOTREG);
}

TEST_F(PromptServerTest, PromptsInTheServersLocaleWithEnglishAsFallback) {
  CComPtr<IPromptServer> server;
  ASSERT_EQ(server.CoCreateInstance(CLSID_PromptServer, nullptr, CLSCTX_SERVER), S_OK);
  BSTR helpFile = nullptr, text = nullptr;
  LONG helpContext = 0;
  ASSERT_EQ(server->GetPrompt(3, &helpFile, &helpContext, &text), S_OK);
  // GetPrompt leaves the placeholder %1 in the text; filling it in is left to the caller.
  EXPECT_EQ(Text(text), "%1 is not a valid value.");
  EXPECT_EQ(Text(helpFile), "C:\\Program Files\\Host\\HostPrompts.chm");
  EXPECT_EQ(helpContext, 1003);

  // This is a second interface of the same object, so a locale set through it changes what the
  // server pointer answers.
  CComQIPtr<ILocaleSettings> locale(server.p);
  ASSERT_NE(locale, nullptr);
  LONG current = 0;
  ASSERT_EQ(locale->get_LocaleID(&current), S_OK);
  EXPECT_EQ(current, 1033);
  ASSERT_EQ(locale->put_LocaleID(1031), S_OK);
  ASSERT_EQ(server->GetPrompt(3, &helpFile, &helpContext, &text), S_OK);
  EXPECT_EQ(Text(text), "%1 ist kein g\xC3\xBCltiger Wert.");
  // Text freed only the prompt, so the help file is freed by hand before the next call overwrites
  // the pointer.
  SysFreeString(helpFile);
  ASSERT_EQ(server->GetPrompt(5, &helpFile, &helpContext, &text), S_OK);  // no German text: English
  EXPECT_EQ(Text(text), "%1 is greater than %2.");
  SysFreeString(helpFile);
  EXPECT_EQ(locale->put_LocaleID(0), E_INVALIDARG);

  // An unknown prompt is an invalid argument, with error information; the outputs are not touched.
  text = helpFile = nullptr;
  EXPECT_EQ(server->GetPrompt(99, &helpFile, &helpContext, &text), E_INVALIDARG);
  EXPECT_EQ(text, nullptr);
  IErrorInfo* info = nullptr;
  // GetErrorInfo hands over the thread's error object and clears it; S_OK means there was one, and
  // the caller must release it.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR description = nullptr;
  info->GetDescription(&description);
  info->Release();
  EXPECT_EQ(Text(description), "The host has no prompt 99.");
  // Prompt 3 exists, so the null output pointer alone accounts for this failure.
  EXPECT_EQ(server->GetPrompt(3, nullptr, &helpContext, &text), E_POINTER);
}

TEST_F(PromptServerTest, BothInterfacesAnswerByDispatchIdAsTheirTypeLibraryDescribesThem) {
  CComPtr<IPromptServer> server;
  ASSERT_EQ(server.CoCreateInstance(CLSID_PromptServer, nullptr, CLSCTX_SERVER), S_OK);
  CComQIPtr<ILocaleSettings> locale(server.p);
  // Both interfaces derive from IDispatch separately, so the casts give the list one element type.
  for (IDispatch* dispatch : {static_cast<IDispatch*>(server.p), static_cast<IDispatch*>(locale.p)}) {
    CComPtr<ITypeInfo> info;
    ASSERT_EQ(dispatch->GetTypeInfo(0, 0, &info), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    // The GUID is copied out because ReleaseTypeAttr frees the structure it lies in.
    const GUID iid = attributes->guid;
    info->ReleaseTypeAttr(attributes);
    std::string differences;
    // The GUID from the type information picks the table to check against; differences receives
    // the text shown on failure.
    const bool same = iid == IID_IPromptServer
                          ? kpl::com::CheckDispatchTable(info, kpl::com::DispatchTableOf<IPromptServer>::Get(),
                                                         &differences)
                          : kpl::com::CheckDispatchTable(info, kpl::com::DispatchTableOf<ILocaleSettings>::Get(),
                                                         &differences);
    EXPECT_TRUE(same) << differences;
  }

  CComVariant value(LONG(1031));
  // A property put passes its new value as a named argument with the id DISPID_PROPERTYPUT.
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS put{&value, &putId, 1, 1};
  ASSERT_EQ(locale->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
  BSTR helpFile = nullptr, text = nullptr;
  LONG helpContext = 0;
  // IDispatch takes arguments last to first: args[3] is the prompt id 2 and args[0] the text. The
  // BYREF entries let the call write straight into the local variables.
  VARIANT args[4];
  for (VARIANT& v : args) VariantInit(&v);
  args[3].vt = VT_I4;
  args[3].lVal = 2;
  args[2].vt = VT_BYREF | VT_BSTR;
  args[2].pbstrVal = &helpFile;
  args[1].vt = VT_BYREF | VT_I4;
  args[1].plVal = &helpContext;
  args[0].vt = VT_BYREF | VT_BSTR;
  args[0].pbstrVal = &text;
  DISPPARAMS params{args, nullptr, 4, 0};
  ASSERT_EQ(server->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
  // The German text shows that the locale put through the other interface reached this server.
  EXPECT_EQ(Text(text), "Der Wert ist leer.");
  EXPECT_EQ(Text(helpFile), "C:\\Program Files\\Host\\HostPrompts.chm");
  EXPECT_EQ(helpContext, 1002);
}

TEST_F(PromptServerTest, WithoutItsPromptFileTheServerCannotBeCreated) {
  // The file is removed after registration, so the class is still found and the creation fails on
  // the missing file, not with REGDB_E_CLASSNOTREG.
  std::filesystem::remove(folder_ / "HostPrompts.txt");
  CComPtr<IPromptServer> server;
  EXPECT_EQ(server.CoCreateInstance(CLSID_PromptServer, nullptr, CLSCTX_SERVER),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  // This is an ASSERT because back() must not be called on an empty journal.
  ASSERT_FALSE(kpl::test::journal().empty());
  EXPECT_EQ(kpl::test::journal().back().category, "host");
}

TEST_F(PromptServerTest, TheComponentLibrarysPromptFunctionsReadTheHostsPrompts) {
  CPromptInfo prompt;
  // The two strings fill %1 and %2 in order, so "%1 is greater than %2." becomes "300 is greater
  // than 255."
  ASSERT_EQ(LoadFormattedPromptInfo(5, u"300", u"255", &prompt), S_OK);
  EXPECT_EQ(prompt.m_strText, u"300 is greater than 255.");
  EXPECT_EQ(prompt.m_strHelpFile, u"C:\\Program Files\\Host\\HostPrompts.chm");
  EXPECT_EQ(prompt.m_nHelpContext, 1005);
  PrefixPromptText(&prompt, u"Drive");
  EXPECT_EQ(prompt.m_strText, u"Drive:  300 is greater than 255.");

  CPromptServerWrapper wrapper;
  // The locale is passed by pointer at creation, and prompt 2 then comes back in German without a
  // separate call to set it.
  const LCID german = 1031;
  ASSERT_EQ(wrapper.CreateInstance(CLSID_PromptServer, &german), S_OK);
  CString helpFile;
  int helpContext = 0;
  EXPECT_EQ(wrapper.GetPromptText(2, helpFile, helpContext), u"Der Wert ist leer.");
  EXPECT_EQ(LoadPromptInfo(99, &prompt), E_INVALIDARG);
}

}  // namespace
