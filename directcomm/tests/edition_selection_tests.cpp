// Edition detection and selection: the installation probes (registry keys, an injected process list, the
// system folder), the maintenance overrides, selecting with fallback, automatic selection and the library's
// version texts.
#include <cstring>

#include "DtlBindingFixture.h"
#include "kpl/fs/files.h"
#include "kpl/reg/registry.h"
#include "messaging/LayerStart.h"
#include "messaging/ResultCodes.h"
#include "transport/DtlLibraryVersion.h"
#include "transport/EditionDetection.h"
#include "transport/EditionFile.h"
#include "transport/EditionSelection.h"
#include "transport/ProcessList.h"

namespace dtl_binding_test {
namespace {

class EditionTest : public DtlBindingTest {
 protected:
  void SetUp() override {
    DtlBindingTest::SetUp();
    ForgetMaintenanceOverrides();
    SetProcessListForTest(std::vector<ProcessEntry>{});
  }
  void TearDown() override {
    SetProcessListForTest(std::nullopt);
    ForgetMaintenanceOverrides();
    DtlBindingTest::TearDown();
  }
  static void CreateKey(HKEY root, const char16_t* path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, reinterpret_cast<LPCWSTR>(path), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static void SetMaintenanceValue(const char16_t* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER,
                              reinterpret_cast<LPCWSTR>(u"Software\\Corvane Software\\Brantel 5000\\Maintenance"), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, reinterpret_cast<LPCWSTR>(name), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                             sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
};

struct DetectionCase {
  const char* name;
  bool classic;           // installed (key and library)
  bool enterpriseKey;
  bool enterpriseLibrary; // ostrande.dll in the system folder
  bool classicRunning;
  bool systemFolder;      // a System32 folder exists at all
  DWORD detected;
};

TEST_F(EditionTest, DetectionTable) {
  const DetectionCase cases[] = {
      {"both, a Classic process running", true, true, true, true, true, kEditionClassic},
      {"both, no Classic process", true, true, true, false, true, kEditionEnterprise},
      {"Classic only", true, false, false, false, true, kEditionClassic},
      {"Enterprise only", false, true, true, false, true, kEditionEnterprise},
      {"Enterprise without its library in System32", false, true, false, false, true, kEditionNone},
      {"both, Enterprise without its library", true, true, false, false, true, kEditionClassic},
      {"Enterprise key, no system folder at all", false, true, false, false, false, kEditionEnterprise},
      {"neither", false, false, false, false, true, kEditionNone},
  };
  for (const DetectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    kpl::test::ScopedFileRoot machine;
    kpl::test::useInMemoryRegistry();
    if (c.systemFolder) CreateDirectoryW(reinterpret_cast<LPCWSTR>(u"C:\\Windows"), nullptr);
    if (c.systemFolder) CreateDirectoryW(reinterpret_cast<LPCWSTR>(u"C:\\Windows\\System32"), nullptr);
    if (c.classic) Install(commserver::Edition::Classic, kClassicBuild);
    if (c.enterpriseLibrary) Install(commserver::Edition::Enterprise, kEnterpriseBuild);
    if (c.enterpriseKey) CreateKey(HKEY_LOCAL_MACHINE, u"Software\\Corvane Software\\NetwickNG");
    SetProcessListForTest(c.classicRunning ? std::vector<ProcessEntry>{{4711, u"NETWICK.EXE"}, {12, u"init"}}
                                           : std::vector<ProcessEntry>{{12, u"NetwickNG.exe"}});
    EXPECT_EQ(DetectEdition(), c.detected);
    EXPECT_EQ(DetectedEdition(), c.detected);
    EXPECT_EQ(CurrentEdition(), c.detected);
  }
}

TEST_F(EditionTest, ProcessesFoundByNameInAnyCase) {
  SetProcessListForTest(std::vector<ProcessEntry>{{1, u"netwick.exe"}, {2, u"Other.exe"}, {3, u"Netwick.EXE"}});
  DWORD ids[4] = {};
  EXPECT_EQ(FindProcessesByName(u"Netwick.exe", ids, 1), 2u);
  EXPECT_EQ(ids[0], 1u);
  EXPECT_EQ(ids[1], 0u) << "no more ids than asked for";
  EXPECT_EQ(FindProcessesByName(u"NetwickNG.exe"), 0u);
  SetProcessListForTest(std::nullopt);
  EXPECT_EQ(FindProcessesByName(u"Netwick.exe"), 0u) << "no process snapshot: nothing seen running";
}

TEST_F(EditionTest, OverrideTestModeDoesNoProbingAndStaysForTheProcess) {
  Install(commserver::Edition::Classic, kClassicBuild);
  SetMaintenanceValue(u"NetwickEnterpriseInstalled", 1);
  SetMaintenanceValue(u"NetwickEnterpriseDTLSupported", 1);
  EXPECT_EQ(DetectEdition(), kEditionClassic) << "overrides without the test mode change nothing";
  SetMaintenanceValue(u"NetwickClassicEnterprise_TestMode", 1);
  EXPECT_EQ(DetectEdition(), kEditionEnterprise) << "the installed Classic edition is not probed";
  const EditionDetection detection = MakeEditionDetection();
  EXPECT_FALSE(detection.classicInstalled);
  EXPECT_TRUE(detection.enterpriseInstalled);
  EXPECT_TRUE(detection.enterpriseSupported);
  SetMaintenanceValue(u"NetwickClassicEnterprise_TestMode", 0);
  EXPECT_EQ(DetectEdition(), kEditionEnterprise) << "read once the test mode was on";
  ForgetMaintenanceOverrides();
  EXPECT_EQ(DetectEdition(), kEditionClassic);
}

TEST_F(EditionTest, SelectingClassicWithOnlyEnterpriseLoadsEnterprise) {
  Install(commserver::Edition::Enterprise, kEnterpriseBuild);
  DetectEdition();
  EXPECT_EQ(SelectEdition(kEditionClassic, true), 0u);
  EXPECT_TRUE(IsEnterpriseEdition());
  EXPECT_EQ(BoundModulePath(), u"C:\\Windows\\System32\\ostrande.dll");
  EXPECT_EQ(GetWrapperManagerText(), "Loaded Netwick Enterprise Wrapper Manager from Runtime Configuration\n");
  EXPECT_EQ(GetEditionOptionText(), "");
}

TEST_F(EditionTest, SelectingEnterpriseWithOnlyClassicLoadsClassic) {
  Install(commserver::Edition::Classic, kClassicBuild);
  DetectEdition();
  EXPECT_EQ(SelectEdition(kEditionEnterprise, true), 0u);
  EXPECT_TRUE(IsClassicEdition());
  EXPECT_TRUE(IsEditionFromRuntimeConfiguration());
}

TEST_F(EditionTest, ExplicitSelectionNamesItsOption) {
  Install(commserver::Edition::Classic, kClassicBuild);
  Install(commserver::Edition::Enterprise, kEnterpriseBuild);
  DetectEdition();
  EXPECT_EQ(SelectEdition(kEditionClassic, true), 0u);
  EXPECT_EQ(GetEditionOptionText(), "- Classic/Enterprise Configuration - Explicit Init Option: Classic");
  EXPECT_EQ(GetEditionConfigurationText(), GetEditionOptionText());
  EXPECT_EQ(SelectEdition(kEditionEnterprise, false), 0u);
  // Not explicit: the selection came from the initialisation record.
  EXPECT_EQ(GetEditionOptionText(), "- Classic/Enterprise Configuration - TzOnline Init Info Option: Enterprise");
}

struct AutomaticCase {
  const char* name;
  bool classic;
  bool enterprise;
  DWORD chosen;
  DWORD answer;
  const char* report;
};

TEST_F(EditionTest, AutomaticSelection) {
  const AutomaticCase cases[] = {
      {"Classic only", true, false, kEditionClassic, 0,
       "Loaded Netwick Classic Wrapper Manager from Runtime Configuration\n"},
      {"Enterprise only", false, true, kEditionEnterprise, 0,
       "Loaded Netwick Enterprise Wrapper Manager from Runtime Configuration\n"},
      {"neither", false, false, 0, kNoEditionSelectable, nullptr},
      // The edition file cannot be read until the edition manager exists.
      {"both", true, true, 5, kNoEditionSelectable, nullptr},
  };
  for (const AutomaticCase& c : cases) {
    SCOPED_TRACE(c.name);
    kpl::test::ScopedFileRoot machine;
    kpl::test::useInMemoryRegistry();
    if (c.classic) Install(commserver::Edition::Classic, kClassicBuild);
    if (c.enterprise) Install(commserver::Edition::Enterprise, kEnterpriseBuild);
    DetectEdition();
    DWORD chosen = 99;
    EXPECT_EQ(SelectEditionAutomatically(&chosen), c.answer);
    EXPECT_EQ(chosen, c.chosen);
    if (c.report != nullptr) {
      EXPECT_EQ(GetWrapperManagerText(), c.report);
    } else {
      std::shared_lock<std::shared_mutex> shared(DtlBindingLock());
      EXPECT_EQ(ExistingDtlWrapperManager(), nullptr) << "nothing loaded";
    }
    ShutdownWrapperManager();
    ReleaseDtlLibrariesAtLayerUnload();
  }
}

TEST_F(EditionTest, SelectionFromTheEditionManagerIsNotAvailableYet) {
  EXPECT_EQ(SelectEditionFromXml("TessarDesigner", false), 3u);
  EXPECT_EQ(ReadEditionFile(), 0u);
  EXPECT_EQ(GetEditionManagerText(), "");
}

struct VersionCase {
  const char* text;
  DWORD numbers[4];
};

TEST(LibraryVersion, NumbersFromTheFirstDigit) {
  const VersionCase cases[] = {
      {"2.57.00.14 Classic simulated server", {2, 57, 0, 14}},
      {"Version 5.80.3000.20 Library", {5, 80, 3000, 20}},
      {"1.2", {1, 2, 0, 0}},
      {"7 8.9", {7, 8, 9, 0}},
      {"no digits", {0, 0, 0, 0}},
      {"", {0, 0, 0, 0}},
      {"99999999999999999999.1", {999999999, 1, 0, 0}},  // a piece too long stops growing
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.text);
    DWORD numbers[4] = {9, 9, 9, 9};
    ReadVersionNumbers(c.text, numbers);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(numbers[i], c.numbers[i]) << i;
  }
}

TEST_F(EditionTest, VersionTextsNeedTheLayerStarted) {
  std::string text;
  DWORD numbers[4];
  EXPECT_EQ(GetDtlLibraryVersion(nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(GetStaticDtlLibraryVersion(nullptr, nullptr), E_INVALIDARG);
  ASSERT_EQ(GetTzOnlineStartCount(), 0);
  EXPECT_EQ(GetDtlLibraryVersion(&text, numbers), TzE_NOTINITIALIZED);
  EXPECT_EQ(GetStaticDtlLibraryVersion(&text, numbers), TzE_NOTINITIALIZED);
}

TEST_F(EditionTest, VersionTextsOfTheBoundLibrary) {
  Install(commserver::Edition::Classic, kClassicBuild);
  InitializeTzOnline("DrivesKPL", nullptr, nullptr);
  DetectEdition();
  ASSERT_EQ(SelectClassicLibrary(false, false), 0u);
  std::string text;
  DWORD numbers[4] = {};
  EXPECT_EQ(GetDtlLibraryVersion(&text, numbers), S_OK);
  EXPECT_EQ(text, "2.57.00.14 Classic simulated server simulated network");
  EXPECT_EQ(std::vector<DWORD>(numbers, numbers + 4), (std::vector<DWORD>{2, 57, 0, 14}));
  EXPECT_EQ(GetStaticDtlLibraryVersion(&text, numbers), S_OK);
  EXPECT_EQ(text, "ostrandCE.VC140.lib : 1.10.2016.159");
  EXPECT_EQ(std::vector<DWORD>(numbers, numbers + 4), (std::vector<DWORD>{1, 10, 2016, 159}));
  ShutdownWrapperManager();
  ReleaseDtlLibrariesAtLayerUnload();
  std::filesystem::remove(kpl::fs::MapPath(u"C:\\Windows\\System32\\ostrand32.dll").posix);
  SetCurrentEdition(kEditionClassic);
  EXPECT_EQ(GetDtlLibraryVersion(&text, numbers), E_FAIL) << "no library file any more";
  EXPECT_EQ(text, "Netwick Unknown");
  EXPECT_EQ(GetStaticDtlLibraryVersion(&text, numbers), E_FAIL);
  EXPECT_EQ(text, "Static Library Not Used");
  UninitializeTzOnline();
}

}  // namespace
}  // namespace dtl_binding_test
