// Quenmoor.dll installed, loaded and registered as a COM server: its registry rows, its class factory, the lock
// count, its profile settings, its locale and what its entry answers while no family dialog is built.
#include "definition/DialogChoice.h"
#include "kpl/atl.h"
#include "moddef/QuenmoorDlg.h"
#include "panels/PropertiesSession.h"
#include "panels/testing/CountingModule.h"
#include "panels/testing/FakeModule.h"
#include "panels/testing/InstalledPlugIn.h"
#include "quenmoor_test_support.h"

namespace quenmoor_test {
namespace {

constexpr char16_t kProfileKey[] =
    u"Software\\Corvane Software\\Brantel 5000\\Module Profiles\\QX Drives\\Quenmoor\\Settings";
constexpr char16_t kClassKey[] = u"CLSID\\{60BA0A4B-B8AF-11D3-9495-0060B0F8E92E}";

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

// Reads a string value, or the key's default value when name is null. A missing key or value,
// another type, or text too long for the buffer all give nullopt, so a comparison with the
// expected text simply fails.
std::optional<std::u16string> RegistryText(HKEY root, const std::u16string& key, const char16_t* name) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return std::nullopt;
  // Registry strings may be stored without a terminator; the zeroed buffer supplies one for
  // shorter values.
  char16_t value[512] = {};
  // The size is in bytes, 1024 for the 512 characters, as the registry call expects.
  DWORD size = sizeof value, type = 0;
  const LONG result = RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(opened);
  if (result != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return std::u16string(value);
}
bool KeyExists(HKEY root, const std::u16string& key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}
// Returns nullopt rather than 0 for a setting that is absent or isn't a DWORD, because 0 is itself
// a value the tests expect to find written.
std::optional<DWORD> ProfileValue(const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kProfileKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD value = 0, size = sizeof value, type = 0;
  const LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
  return value;
}
// Creates the key when it doesn't exist yet, so a setting can be placed before the library's next
// load.
void SetProfileValue(const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, kProfileKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

// Each test gets the library installed under its own file root, with an in-memory registry and
// clean host logs and faults. Tests call Load themselves, which lets them arrange settings first.
class QuenmoorServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry is switched before anything is installed, so that no row reaches the machine's
    // own one.
    kpl::test::useInMemoryRegistry();
    host::Runtime().log.Clear();
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = GetCurrentThreadId();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_TRUE(plugIn_.Install());
  }
  void TearDown() override {
    // The library goes first, while COM is still initialised and the registry it used is still in
    // place.
    plugIn_.Unload();
    CoUninitialize();
    host::Runtime().uiThread = 0;
    kpl::test::useInMemoryRegistry();
  }
  // The caller owns the returned reference and must release it, or the library's lock count never
  // drops to zero. A failure here isn't fatal and returns null, so callers assert on the pointer
  // before using it.
  IClassFactory* Factory() {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(plugIn_.Export<GetClassObjectFn>("DllGetClassObject")(CLSID_QuenmoorDlg, IID_IClassFactory,
                                                                     reinterpret_cast<void**>(&factory)),
              S_OK);
    return factory;
  }
  kpl::test::ScopedFileRoot root_;
  // Declared after root_, so it is built once the file root exists and destroyed before the root
  // goes. The pair installs the test's German bundle under the file name that the locale test
  // looks for.
  host::panels::testing::InstalledPlugIn plugIn_{KPL_BIN_DIR, "Quenmoor", {{"QuenmoorTestDEU.dll", "QuenmoorDEU.dll"}}};
};

TEST_F(QuenmoorServerTest, RegistrationWritesItsRowsAndUnregistrationKeepsTheClassesKey) {
  ASSERT_NE(plugIn_.Load(), nullptr);
  const std::u16string classKey = kClassKey;
  struct Row {
    std::u16string key;
    const char16_t* name;
    std::u16string value;
  };
  // A null name stands for the key's default value. The versioned and the plain ProgID both lead
  // to the same class, and CurVer ties the plain one to version 1.
  const Row rows[] = {{u"Quenmoor.QuenmoorDlg.1", nullptr, u"QuenmoorDlg Class"},
                      {u"Quenmoor.QuenmoorDlg.1\\CLSID", nullptr, u"{60BA0A4B-B8AF-11D3-9495-0060B0F8E92E}"},
                      {u"Quenmoor.QuenmoorDlg", nullptr, u"QuenmoorDlg Class"},
                      {u"Quenmoor.QuenmoorDlg\\CLSID", nullptr, u"{60BA0A4B-B8AF-11D3-9495-0060B0F8E92E}"},
                      {u"Quenmoor.QuenmoorDlg\\CurVer", nullptr, u"Quenmoor.QuenmoorDlg.1"},
                      {classKey, nullptr, u"QuenmoorDlg Class"},
                      {classKey + u"\\ProgID", nullptr, u"Quenmoor.QuenmoorDlg.1"},
                      {classKey + u"\\VersionIndependentProgID", nullptr, u"Quenmoor.QuenmoorDlg"},
                      {classKey + u"\\InprocServer32", nullptr, plugIn_.Path()},
                      {classKey + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
                      {classKey + u"\\TypeLib", nullptr, u"{60BA0A4C-B8AF-11D3-9495-0060B0F8E92E}"}};
  for (const Row& row : rows)
    EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, row.key, row.name), row.value) << kpl::Utf8FromUtf16(row.key);
  // This key is a bare marker with no value to read, so only its existence is checked.
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, classKey + u"\\Programmable"));

  ASSERT_EQ(plugIn_.Export<HRESULT (*)()>("DllUnregisterServer")(), S_OK);
  // The CLSID key is shared by every registered class; removing it along with the library's own
  // entry would unregister all the others.
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID"));
  for (const std::u16string& key : {classKey, std::u16string(u"Quenmoor.QuenmoorDlg"),
                                    std::u16string(u"Quenmoor.QuenmoorDlg.1")})
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key)) << kpl::Utf8FromUtf16(key);
}

TEST_F(QuenmoorServerTest, OnlyItsClassIsServedAndLivingObjectsKeepTheLibrary) {
  ASSERT_NE(plugIn_.Load(), nullptr);
  IUnknown* other = nullptr;
  // This id differs from the served class in its first group only, ending in 52 instead of 4B.
  EXPECT_EQ(plugIn_.Export<GetClassObjectFn>("DllGetClassObject")(kpl::com::GuidLiteral("{60BA0A52-B8AF-11D3-9495-0060B0F8E92E}"), IID_IClassFactory,
                                                                   reinterpret_cast<void**>(&other)),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(other, nullptr);

  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  IQuenmoorDlg* plain = nullptr;
  // Two objects are made, one standing alone and one aggregated, so that both kinds are seen to
  // hold the library.
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IQuenmoorDlg, reinterpret_cast<void**>(&plain)), S_OK);
  host::panels::testing::CountingModule outer;
  IUnknown* inner = nullptr;
  // COM allows an aggregated object to be created only through IUnknown. The pointer returned is
  // the inner object's own, so the test releases it itself, and outer must outlive it.
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
  IDispatch* dispatch = nullptr;
  EXPECT_EQ(plain->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), E_NOINTERFACE);
  // The references are dropped one at a time, the factory first, so that each S_FALSE below is
  // owed to the remaining objects alone. After plain goes, only the aggregated object is left, and
  // S_OK may come only once it is released too.
  factory->Release();
  EXPECT_EQ(plugIn_.CanUnloadNow(), S_FALSE);
  plain->Release();
  EXPECT_EQ(plugIn_.CanUnloadNow(), S_FALSE);
  inner->Release();
  EXPECT_EQ(plugIn_.CanUnloadNow(), S_OK);
}

TEST_F(QuenmoorServerTest, TheFirstStartWritesEverySetting) {
  ASSERT_NE(plugIn_.Load(), nullptr);
  // Comparing with 0u fails on a missing value as well, so this proves the zero was written and
  // not merely assumed.
  EXPECT_EQ(ProfileValue(u"LocaleOverride"), 0u);
  EXPECT_EQ(ProfileValue(u"DumpDebugData"), 0u);
  EXPECT_EQ(ProfileValue(u"DebugLogLevel"), 1u);
  EXPECT_EQ(ProfileValue(u"LogTiming"), 0u);
}

TEST_F(QuenmoorServerTest, TheLocaleOverrideSelectsItsBundle) {
  const std::u16string german = u"C:\\Program Files\\Kpl Tests\\QuenmoorDEU.dll";
  ASSERT_NE(plugIn_.Load(), nullptr);
  // Without an override the German bundle stays unloaded, which makes its presence at the end
  // attributable to the setting.
  EXPECT_EQ(GetModuleHandleW(german.c_str()), nullptr);
  // The override takes effect at a fresh load. Loading a library that is still in memory would
  // only add a reference and not start it again.
  plugIn_.Unload();
  // 1031 is the Windows locale identifier for German (Germany).
  SetProfileValue(u"LocaleOverride", 1031);
  ASSERT_NE(plugIn_.Load(), nullptr);
  EXPECT_NE(GetModuleHandleW(german.c_str()), nullptr);
}

// Every family dialog is built: each is made and initialised on the module, which here (a fake without the host's
// definition interfaces) refuses it.
TEST_F(QuenmoorServerTest, EveryFamilyDialogIsMadeAndInitialisedOnTheModule) {
  ASSERT_NE(plugIn_.Load(), nullptr);
  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  CComPtr<IQuenmoorDlg> definition;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IQuenmoorDlg, reinterpret_cast<void**>(&definition)), S_OK);
  factory->Release();
  host::panels::CPropertiesSession* session = host::panels::CPropertiesSession::Create("Drive1", nullptr, nullptr, 1033);
  host::panels::testing::FakeModule module;
  for (LONG type : {110L, 120L, 125L, 136L, 142L, 152L}) {
    for (LONG code : {1L, 25L, 2192L, 34048L}) {
      module.SetProductType(type);
      module.SetProductCode(code);
      // Both fields start at 7, which is no VARIANT_BOOL value, so finding VARIANT_FALSE
      // afterwards shows that the call wrote them even though it failed.
      ModDefDlgResult result{7, 7};
      const DialogChoice* choice = nullptr;
      // Confirms first that a family exists for this type and code, so that the E_NOINTERFACE
      // below comes from the module's refusal and not from a missing choice. The lambda stands in
      // for reading the product code from the module.
      ASSERT_EQ(ChooseFamilyDialog(type, [code](LONG* read) { *read = code; return S_OK; }, &choice), S_OK);
      EXPECT_EQ(definition->DoModuleDefinition(1033, static_cast<IModule*>(&module), static_cast<IPVParent*>(session),
                                               nullptr, &result),
                E_NOINTERFACE)
          << type << "/" << code;
      EXPECT_EQ(result.isDirty, VARIANT_FALSE);
      EXPECT_EQ(result.moduleRedefined, VARIANT_FALSE);
    }
  }
  // None of the 24 refused dialogs may stay registered with the session, which would otherwise
  // hold on to a dialog that never opened.
  EXPECT_EQ(session->DialogManager()->RegisteredDialogs().size(), 0u);
  session->Release();
  // Released by hand because the smart pointer's destructor would run only after the unload check.
  // The call also clears the pointer, so nothing is released twice.
  definition.Release();
  EXPECT_EQ(plugIn_.CanUnloadNow(), S_OK);
}

// The product types others are told have a definition dialog are exactly those the family choice takes, with any
// product code: a message never sends a user to a dialog the type does not have.
TEST(FamilyDialogChoice, TheTypesSaidToHaveADialogAreTheTypesChosenFor) {
  // The range runs past the known types on both sides, so wrongly accepted neighbours show up as
  // well. HasModuleDefinitionDialog sees only the type, so a choice that succeeded for some codes
  // and failed for others would break the comparison.
  for (LONG type = 0; type <= 300; ++type) {
    for (LONG code : {0L, 20L, 276L, 1168L, 34048L}) {
      const DialogChoice* choice = nullptr;
      const HRESULT hr = ChooseFamilyDialog(type, [code](LONG* read) { *read = code; return S_OK; }, &choice);
      EXPECT_EQ(hr == S_OK, HasModuleDefinitionDialog(type)) << type << "/" << code;
      // Holds trivially on success; otherwise it requires E_INVALIDARG, so no other error or
      // success code can pass for an unsupported type.
      EXPECT_EQ(hr == S_OK ? S_OK : E_INVALIDARG, hr) << type << "/" << code;
    }
  }
}

}  // namespace
}  // namespace quenmoor_test
