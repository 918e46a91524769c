// The host library's string servers and file finder, registered by its DllRegisterServer and created by class
// id as the plug-ins create them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/Host.h"
#include "kpl/atl.h"
#include "kpl/kpltest.h"

namespace {

// Runs the host library's COM classes the way a plug-in meets them: registered by the library's
// own export, created by class id and called through their interfaces. The fixture builds a small
// installation under a scoped file root, whose C folder serves as drive C:, and registers into an
// in-memory registry. Files, COM and registration have to be ready in that order before a test
// creates an object. The tests then cover string lookup, the file search and the type library's
// registration.
constexpr char16_t kStringServerHostPath[] = u"C:\\Program Files\\Host\\host.dll";

HRESULT StringServerCallHostExport(const char* name) { return kpl::test::callLibraryExport(kStringServerHostPath, name); }

// Takes over the string: the text is copied and the BSTR freed, so the caller must not use it
// again.
std::u16string Take(BSTR text) {
  std::u16string value(kpl::com::BstrView(text));
  SysFreeString(text);
  return value;
}

class HostClassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the registration, so that DllRegisterServer writes its keys into the in-memory
    // registry.
    kpl::test::useInMemoryRegistry();
    folder_ = std::filesystem::path(root_.path()) / "C" / "Program Files" / "Host";
    std::filesystem::create_directories(folder_ / "Module Files" / "Drives");
    for (const char* file : {"host.dll", "HostPrompts.txt", "HostStrings.txt"})
      std::filesystem::copy_file(std::filesystem::path(KPL_BIN_DIR) / file, folder_ / file);
    std::ofstream(folder_ / "Module Files" / "Drives" / "DriveHelp.chm") << "help";
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(StringServerCallHostExport("DllRegisterServer"), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    kpl::test::useInMemoryRegistry();
  }
  kpl::test::ScopedFileRoot root_;
  std::filesystem::path folder_;
};

TEST_F(HostClassesTest, StringServersAnswerTheirTablesWithOrWithoutAccelerators) {
  struct Case {
    CLSID clsid;
    LONG id;
    const char16_t* with;
    const char16_t* without;
  };
  // Rows whose text has no ampersand expect the same string both ways, which shows that only the
  // accelerator mark is removed.
  const Case cases[] = {
      {CLSID_MessageBoxStrings, 3, u"&Yes", u"Yes"},
      {CLSID_MessageBoxStrings, 1, u"OK", u"OK"},
      {CLSID_KeyingStrings, 2, u"Compatible Module", u"Compatible Module"},
      {CLSID_ModuleDefinitionStrings, 4, u"&Revision:", u"Revision:"},
  };
  for (const Case& c : cases) {
    CComPtr<IStringServer> server;
    ASSERT_EQ(server.CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    ASSERT_EQ(OleRun(server), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(server->GetString(c.id, &text), S_OK);
    EXPECT_EQ(Take(text), c.with);
    // The server is new for each row and the first lookup shows the ampersand, so accelerators are
    // on until switched off here.
    server->put_ShowAccelerators(VARIANT_FALSE);
    ASSERT_EQ(server->GetString(c.id, &text), S_OK);
    EXPECT_EQ(Take(text), c.without);
    EXPECT_EQ(server->GetString(999, &text), E_INVALIDARG);
    CComPtr<ILocaleSettings> locale;
    ASSERT_EQ(server.QueryInterface(&locale), S_OK);
    // 1031 is German; the locale is accepted even though a lookup may have to fall back.
    EXPECT_EQ(locale->put_LocaleID(1031), S_OK);
    ASSERT_EQ(server->GetString(c.id, &text), S_OK) << "English when the locale has no text";
    SysFreeString(text);
  }
}

TEST_F(HostClassesTest, ModuleFilesAreFoundOnlyInsideTheirFolder) {
  CComPtr<IModuleSpecificFileFind> find;
  ASSERT_EQ(find.CoCreateInstance(CLSID_ModuleSpecificFileFind, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  BSTR resolved = nullptr;
  // A leading backslash is allowed and still means a path below Module Files.
  ASSERT_EQ(find->FindFile(CComBSTR(u"\\Drives\\DriveHelp.chm"), &resolved), S_OK);
  EXPECT_EQ(Take(resolved), u"C:\\Program Files\\Host\\Module Files\\Drives\\DriveHelp.chm");
  // ..\host.dll and Drives\.\DriveHelp.chm both lead to files that SetUp created, so they are
  // refused for the form of the path and not because nothing is there.
  for (const char16_t* bad : {u"..\\host.dll", u"C:\\Windows\\x.chm", u"Drives\\Missing.chm", u"", u"Drives\\.\\DriveHelp.chm"})
    EXPECT_TRUE(FAILED(find->FindFile(CComBSTR(bad), &resolved))) << kpl::Utf8FromUtf16(bad);
}

TEST_F(HostClassesTest, TheModuleServicesTypeLibraryIsRegistered) {
  CComPtr<ITypeInfo> info;
  EXPECT_EQ(kpl::com::GetRegisteredTypeInfo(LIBID_MODULESERVICESLib, 1, 0, 0x409, IID_IValidate, &info), S_OK);
  ASSERT_EQ(StringServerCallHostExport("DllUnregisterServer"), S_OK);
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CLASSES_ROOT, u"CLSID\\{EE17DC76-734A-4C9C-8B00-C5B19B641AF6}"), "");
}

}  // namespace
