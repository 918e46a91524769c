// The services plug-in as a COM server: what its registration writes and removes, its version, the profile its
// application object creates at the first load, and the lifetime rules of its exports.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drivedb/DriveDb.h"
#include "drivedb/DriveDbTesting.h"
#include "services/IDriveModule.h"
#include "olbrecht_install.h"

namespace {

using olbrecht_test::CallExport;
using olbrecht_test::InstalledPlugin;
using olbrecht_test::kPluginPath;
using olbrecht_test::RegisteredPlugin;

// The tests work on the plug-in from outside: they load its file, call its exports or create its
// class through COM, then judge it by return codes, registry dumps and the trace file it left.
// Tests on RegisteredPlugin find the class already in the registry, while those on InstalledPlugin
// start from the installed file and load it themselves. Whatever the load is meant to react to,
// such as a profile switch or a stray value, therefore has to be in place before LoadLibraryW.
constexpr char16_t kClassKey[] = u"CLSID\\{60BA0A52-B8AF-11D3-9495-0060B0F8E92E}";

// Renders a key under HKEY_CLASSES_ROOT with its values and subkeys as text. Comparing the whole
// text also catches an entry too many, and a key that does not exist gives an empty string, which
// the removal tests rely on.
std::string Dump(std::u16string_view path) { return kpl::test::dumpRegistry(HKEY_CLASSES_ROOT, path); }

TEST_F(RegisteredPlugin, RegistrationWritesTheClassItsProgIdsAndTheTypeLibrary) {
  // Value data is escaped in the dump and again in the C++ literal, so four backslashes here stand
  // for one in the registry, while key paths are escaped only in the literal. Programmable has no
  // values, so only its heading line appears.
  EXPECT_EQ(Dump(kClassKey),
            "HKEY_CLASSES_ROOT\\CLSID\\{60BA0A52-B8AF-11D3-9495-0060B0F8E92E}\n"
            "  @ = REG_SZ \"DriveModuleMdlExt Class\"\n"
            "HKEY_CLASSES_ROOT\\CLSID\\{60BA0A52-B8AF-11D3-9495-0060B0F8E92E}\\InprocServer32\n"
            "  @ = REG_SZ \"C:\\\\Program Files\\\\Drives\\\\Olbrecht.dll\"\n"
            "  \"ThreadingModel\" = REG_SZ \"Apartment\"\n"
            "HKEY_CLASSES_ROOT\\CLSID\\{60BA0A52-B8AF-11D3-9495-0060B0F8E92E}\\ProgID\n"
            "  @ = REG_SZ \"Olbrecht.DriveModuleMdlExt.1\"\n"
            "HKEY_CLASSES_ROOT\\CLSID\\{60BA0A52-B8AF-11D3-9495-0060B0F8E92E}\\Programmable\n"
            "HKEY_CLASSES_ROOT\\CLSID\\{60BA0A52-B8AF-11D3-9495-0060B0F8E92E}\\TypeLib\n"
            "  @ = REG_SZ \"{60BA0A50-B8AF-11D3-9495-0060B0F8E92E}\"\n"
            "HKEY_CLASSES_ROOT\\CLSID\\{60BA0A52-B8AF-11D3-9495-0060B0F8E92E}\\VersionIndependentProgID\n"
            "  @ = REG_SZ \"Olbrecht.DriveModuleMdlExt\"\n");
  EXPECT_EQ(Dump(u"Olbrecht.DriveModuleMdlExt.1"),
            "HKEY_CLASSES_ROOT\\Olbrecht.DriveModuleMdlExt.1\n"
            "  @ = REG_SZ \"DriveModuleMdlExt Class\"\n"
            "HKEY_CLASSES_ROOT\\Olbrecht.DriveModuleMdlExt.1\\CLSID\n"
            "  @ = REG_SZ \"{60BA0A52-B8AF-11D3-9495-0060B0F8E92E}\"\n");
  EXPECT_EQ(Dump(u"Olbrecht.DriveModuleMdlExt"),
            "HKEY_CLASSES_ROOT\\Olbrecht.DriveModuleMdlExt\n"
            "  @ = REG_SZ \"DriveModuleMdlExt Class\"\n"
            "HKEY_CLASSES_ROOT\\Olbrecht.DriveModuleMdlExt\\CLSID\n"
            "  @ = REG_SZ \"{60BA0A52-B8AF-11D3-9495-0060B0F8E92E}\"\n"
            "HKEY_CLASSES_ROOT\\Olbrecht.DriveModuleMdlExt\\CurVer\n"
            "  @ = REG_SZ \"Olbrecht.DriveModuleMdlExt.1\"\n");
  // The type library and interface entries are checked by fragments, not as a whole, so other
  // content under these keys does not fail the test; a failure prints the full dump.
  const std::string library = Dump(u"TypeLib\\{60BA0A50-B8AF-11D3-9495-0060B0F8E92E}");
  EXPECT_NE(library.find("1.0\n  @ = REG_SZ \"Olbrecht 1.0 Type Library\""), std::string::npos) << library;
  EXPECT_NE(library.find("Olbrecht.dll"), std::string::npos) << library;
  const std::string interface = Dump(u"Interface\\{60BA0A51-B8AF-11D3-9495-0060B0F8E92E}");
  EXPECT_NE(interface.find("@ = REG_SZ \"IDriveModule\""), std::string::npos) << interface;

  CLSID fromProgId{};
  // Goes through COM's own lookup, which follows the CLSID subkey of the version-independent
  // ProgID, so the entries are shown to work and not only to read correctly.
  ASSERT_EQ(CLSIDFromProgID(u"Olbrecht.DriveModuleMdlExt", &fromProgId), S_OK);
  EXPECT_EQ(fromProgId, CLSID_DriveModuleMdlExt);
}

TEST_F(RegisteredPlugin, UnregistrationRemovesWhatRegistrationWroteAndKeepsTheClassesKey) {
  HKEY other = nullptr;  // another server's class, which must survive
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{11111111-2222-3333-4444-555555555555}", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &other, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(other);
  ASSERT_EQ(CallExport("DllUnregisterServer"), S_OK);
  // An empty dump means the key itself is gone, not just its values.
  for (const char16_t* key : {kClassKey, u"Olbrecht.DriveModuleMdlExt.1", u"Olbrecht.DriveModuleMdlExt",
                              u"TypeLib\\{60BA0A50-B8AF-11D3-9495-0060B0F8E92E}",
                              u"Interface\\{60BA0A51-B8AF-11D3-9495-0060B0F8E92E}"})
    EXPECT_EQ(Dump(key), "") << kpl::Utf8FromUtf16(key);
  // The foreign class was created without values, so its heading line is the entire expected dump.
  // Its survival also shows that the shared CLSID parent was not deleted.
  EXPECT_EQ(Dump(u"CLSID\\{11111111-2222-3333-4444-555555555555}"),
            "HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\n");
  // Lets COM drop in-process servers that have no objects left, so the creation below is not
  // helped by an idle library that COM still holds.
  CoFreeUnusedLibraries();
  CComPtr<IDriveModule> module;
  EXPECT_EQ(module.CoCreateInstance(CLSID_DriveModuleMdlExt), REGDB_E_CLASSNOTREG);
}

TEST_F(InstalledPlugin, VersionTextIsTheOneTheModelStores) {
  DWORD handle = 0;
  // The size has to be asked first, because the caller supplies the buffer for the version block.
  const DWORD size = GetFileVersionInfoSizeW(kPluginPath, &handle);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(kPluginPath, 0, size, block.data()));
  // VerQueryValueW points this into the block and allocates nothing, so the block must outlive
  // each use of the text and nothing is freed.
  WCHAR* text = nullptr;
  UINT length = 0;
  // The subkey 040904b0 is the string table for US English (0409) in Unicode (code page 1200, hex
  // 04b0).
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\FileVersion",
                             reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(std::u16string(text), u"4.11.02.0");
  // Only the presence of this string is checked, since it marks a file as self-registering
  // whatever its value. The call overwrites the text pointer, so the version has to be compared
  // before it.
  EXPECT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\OLESelfRegister",
                             reinterpret_cast<void**>(&text), &length));
}

TEST_F(InstalledPlugin, FirstLoadWritesEverySwitchOfTheProfileWithItsDefault) {
  HMODULE module = LoadLibraryW(kPluginPath);
  ASSERT_NE(module, nullptr);
  // Nothing but the load has run by now, so these values come from it. The exact comparison means
  // that a new switch, or a changed default, needs a change here too.
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CURRENT_USER,
                                    u"Software\\Corvane Software\\Brantel 5000\\Module Profiles\\QX Drives\\"
                                    u"Olbrecht\\Settings"),
            "HKEY_CURRENT_USER\\Software\\Corvane Software\\Brantel 5000\\Module Profiles\\QX Drives\\Olbrecht\\"
            "Settings\n"
            "  \"LocaleOverride\" = REG_DWORD 0x00000000\n"
            "  \"EnableDA\" = REG_DWORD 0x00000001\n"
            "  \"DumpDebugData\" = REG_DWORD 0x00000000\n"
            "  \"DebugLogLevel\" = REG_DWORD 0x00000001\n"
            "  \"LogTiming\" = REG_DWORD 0x00000000\n");
  FreeLibrary(module);
}

// The load removes the stray "LocalServer32" value that an installation of the drive database server may leave in
// that server's LocalServer32 key, keeps the key's other values, and the server, registered in process, still
// serves its class afterwards.
TEST_F(InstalledPlugin, LoadRemovesTheStrayValueOfTheDriveDatabaseServersKeyAndTheServerStillWorks) {
  // Drive C: of the test's file system is the folder C under the root, so this is the same folder
  // that the registration below reaches as C:\Program Files\DriveDB.
  const auto serverFolder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "DriveDB";
  ASSERT_TRUE(drivedb::test::InstallServer(KPL_BIN_DIR, serverFolder));
  ASSERT_EQ(kpl::test::callLibraryExport(u"C:\\Program Files\\DriveDB\\DriveDB.dll", "DllRegisterServer"), S_OK);
  constexpr char16_t kServerKey[] = u"CLSID\\{60BA09BC-B8AF-11D3-9495-0060B0F8E92E}\\LocalServer32";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, kServerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char16_t path[] = u"C:\\Program Files\\DriveDB\\server.exe";
  const char16_t stray[] = u"server.exe";
  // Registry strings are stored with their terminator and sized in bytes, which sizeof gives for a
  // char16_t array: the stray text below has 10 characters and takes 22 bytes.
  ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof(path)),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"LocalServer32", 0, REG_SZ, reinterpret_cast<const BYTE*>(stray), sizeof(stray)),
            ERROR_SUCCESS);
  // Holds the same data as the stray value, so a removal that went by data instead of by name
  // would show in the dump.
  ASSERT_EQ(RegSetValueExW(key, u"Other", 0, REG_SZ, reinterpret_cast<const BYTE*>(stray), sizeof(stray)),
            ERROR_SUCCESS);
  RegCloseKey(key);

  HMODULE module = LoadLibraryW(kPluginPath);
  ASSERT_NE(module, nullptr);
  FreeLibrary(module);

  EXPECT_EQ(Dump(kServerKey),
            "HKEY_CLASSES_ROOT\\CLSID\\{60BA09BC-B8AF-11D3-9495-0060B0F8E92E}\\LocalServer32\n"
            "  @ = REG_SZ \"C:\\\\Program Files\\\\DriveDB\\\\server.exe\"\n"
            "  \"Other\" = REG_SZ \"server.exe\"\n");
  CComPtr<IQXDriveStatusServer> server;
  EXPECT_EQ(server.CoCreateInstance(CLSID_QXDriveStatusServer), S_OK);
  // The object must be released first, since COM unloads a server only when none of its objects is
  // left.
  server.Release();
  CoFreeUnusedLibraries();
}

// Without the server's key the load creates nothing there.
TEST_F(InstalledPlugin, LoadCreatesNoKeyForTheDriveDatabaseServer) {
  HMODULE module = LoadLibraryW(kPluginPath);
  ASSERT_NE(module, nullptr);
  FreeLibrary(module);
  // The dump covers the whole class key, so an empty parent created on the way to LocalServer32
  // would fail as well.
  EXPECT_EQ(Dump(u"CLSID\\{60BA09BC-B8AF-11D3-9495-0060B0F8E92E}"), "");
}

// Reads a UTF-16LE file under the file root.
std::u16string ReadUtf16(const std::filesystem::path& file) {
  // A file that cannot be opened reads as empty text, so the searches in the result fail instead
  // of this function.
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::u16string text;
  // Joins the bytes in pairs, low byte first: 4F 00 becomes U+004F, the letter O. The unsigned
  // casts keep a byte such as E9 from being sign-extended to FFE9. An odd last byte is dropped,
  // and a byte order mark would stay in the text.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
  return text;
}

// Creates the key when it is absent. A failed ASSERT leaves only this function, which is why the
// caller wraps the call in ASSERT_NO_FATAL_FAILURE.
void SetDword(HKEY root, const char16_t* path, const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// The trace switch is read before the opening entry, so a switched-on trace records the load and its status.
TEST_F(InstalledPlugin, TraceSwitchedOnInTheProfileRecordsTheLoadInTheDumpFile) {
  constexpr char16_t kSettings[] =
      u"Software\\Corvane Software\\Brantel 5000\\Module Profiles\\QX Drives\\Olbrecht\\Settings";
  // Set before the first load, so the test also needs the load to respect a value already present
  // instead of writing its default of 0 over it.
  ASSERT_NO_FATAL_FAILURE(SetDword(HKEY_CURRENT_USER, kSettings, u"DumpDebugData", 1));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvane Zovuvorire\\Common", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char16_t folder[] = u"C:\\Trace";
  ASSERT_EQ(RegSetValueExW(key, u"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder), sizeof(folder)),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // The registry names C:\Trace, but the dump is looked for in its Components subfolder, which the
  // test creates before the load.
  const auto components = std::filesystem::path(root_.path()) / "C" / "Trace" / "Components";
  std::filesystem::create_directories(components);

  HMODULE module = LoadLibraryW(kPluginPath);
  ASSERT_NE(module, nullptr);
  // The library has to be unloaded before the file is read, because the closing entry is expected
  // as well.
  FreeLibrary(module);
  const std::u16string dump = ReadUtf16(components / "Dump_Olbrecht.txt");
  EXPECT_NE(dump.find(u"Opening Olbrecht.  Status: 1"), std::u16string::npos) << kpl::Utf8FromUtf16(dump);
  EXPECT_NE(dump.find(u"Closing Olbrecht"), std::u16string::npos) << kpl::Utf8FromUtf16(dump);
}

class PluginWithoutResources : public InstalledPlugin {
 protected:
  void SetUp() override {
    // Must be set before the base SetUp, which does the installing; set afterwards, it would come
    // too late to leave the resource library out.
    withEnglishResources_ = false;
    InstalledPlugin::SetUp();
  }
};

TEST_F(PluginWithoutResources, DoesNotLoadWithoutItsEnglishResourceLibrary) {
  EXPECT_EQ(LoadLibraryW(kPluginPath), nullptr);
}

TEST_F(RegisteredPlugin, ServesOnlyItsClassAndUnloadsOnlyWhenNoObjectIsLeft) {
  // This reference keeps the library mapped while its exports are called through raw pointers, so
  // it is given back only at the end.
  HMODULE module = LoadLibraryW(kPluginPath);
  ASSERT_NE(module, nullptr);
  auto getClassObject =
      reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, LPVOID*)>(GetProcAddress(module, "DllGetClassObject"));
  auto canUnloadNow = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllCanUnloadNow"));
  ASSERT_NE(getClassObject, nullptr);
  ASSERT_NE(canUnloadNow, nullptr);
  // Starts as a non-null value, so the null check below proves that the export cleared the pointer
  // on failure.
  void* factory = &factory;
  // An interface identifier stands in for a class the server does not have; both are plain GUIDs,
  // so the call is well formed.
  EXPECT_EQ(getClassObject(IID_IDispatch, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory, nullptr);
  {
    // The inner scope releases the object before the second question, which turns the answer from
    // S_FALSE to S_OK.
    CComPtr<IDriveModule> object;
    ASSERT_EQ(object.CoCreateInstance(CLSID_DriveModuleMdlExt), S_OK);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
  }
  EXPECT_EQ(canUnloadNow(), S_OK);
  FreeLibrary(module);
}

}  // namespace
