// Edition detection and selection: the installation probes (registry keys, an injected process list, the
// system folder), the maintenance overrides, selecting with fallback, automatic selection and the library's
// version texts.
#include <cstring>
#include <fstream>

#include "DtlBindingFixture.h"
#include "kpl/fs/files.h"
#include "kpl/reg/registry.h"
#include "kpl/test/clock.h"
#include "kpl/test/faults.h"
#include "kpl/test/process.h"
#include "directcomm/SplicePaths.h"
#include "messaging/SplicePaths.h"
#include "messaging/LayerStart.h"
#include "messaging/ResultCodes.h"
#include "transport/DtlLibraryVersion.h"
#include "transport/EditionDetection.h"
#include "transport/EditionFile.h"
#include "transport/EditionManager.h"
#include "transport/EditionSelection.h"
#include "transport/ProcessList.h"

namespace dtl_binding_test {
namespace {

// Checks detection and selection against a small machine that a test builds from registry keys,
// library files under a temporary file root and an injected process list. DetectEdition probes
// that machine and stores its answer, a selection call then binds a library, and the report texts
// tell which edition was loaded and on whose say. The overrides, process list, clock, armed faults
// and bound library are shared by the whole process, so the fixture resets the first three around
// a test. The table tests also unbind and release the library at the end of a row, before the next
// machine is built.
class EditionTest : public DtlBindingTest {
 protected:
  void SetUp() override {
    DtlBindingTest::SetUp();
    // Overrides read once with the test mode on are kept for the process, so values from an
    // earlier test would answer in place of this test's probes.
    ForgetMaintenanceOverrides();
    // An empty list means no server counts as running until a test says so; processes of the host
    // can't sway a result.
    kpl::test::setProcessList({});
  }
  // Undoes this class's own hooks first and the base fixture last, the reverse of SetUp.
  void TearDown() override {
    kpl::test::Clock::useReal();  // a test may have set the test clock
    kpl::test::useRealProcessList();
    ForgetMaintenanceOverrides();
    DtlBindingTest::TearDown();
  }
  // The key outlives its handle, so closing it here still leaves it for the probes to find. A
  // failed ASSERT_EQ returns from this helper only; the calling test runs on, marked as failed.
  static void CreateKey(HKEY root, const char16_t* path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, reinterpret_cast<LPCWSTR>(path), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // Writes one DWORD under the current user's Maintenance key. A second call with the same name
  // replaces the value, which is how a test turns the test mode on and later off again.
  static void SetMaintenanceValue(const char16_t* name, DWORD value) {
    HKEY key = nullptr;
    // RegCreateKeyExW opens the key when it already exists, so values set by earlier calls stay
    // beside the new one.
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

// One machine and the answer expected for it. Enterprise needs its key, and also its library if
// there is a System32 folder to look in; with no such folder the key alone is enough.
struct DetectionCase {
  const char* name;
  bool classic;           // installed (key and library)
  bool enterpriseKey;
  bool enterpriseLibrary; // ostrande.dll in the system folder
  bool classicRunning;
  bool systemFolder;      // a System32 folder exists at all
  DWORD detected;
  bool processesWalked;   // only a running Classic server decides between two usable editions
};

// Runs three checks on a row: the edition returned, the same edition stored for the two getters,
// and whether the process list was walked. In "both, Enterprise without its library" the missing
// ostrande.dll rules Enterprise out, so Classic wins with no need to ask what is running.
TEST_F(EditionTest, DetectionTable) {
  const DetectionCase cases[] = {
      {"both, a Classic process running", true, true, true, true, true, kEditionClassic, true},
      {"both, no Classic process", true, true, true, false, true, kEditionEnterprise, true},
      {"Classic only", true, false, false, false, true, kEditionClassic, false},
      {"Enterprise only", false, true, true, false, true, kEditionEnterprise, false},
      {"Enterprise without its library in System32", false, true, false, false, true, kEditionNone, false},
      {"both, Enterprise without its library", true, true, false, false, true, kEditionClassic, false},
      {"Enterprise key, no system folder at all", false, true, false, false, false, kEditionEnterprise, false},
      {"neither", false, false, false, false, true, kEditionNone, false},
  };
  for (const DetectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A row needs a machine of its own: "neither" comes after rows with both editions installed,
    // and a leftover key or library would be detected there.
    kpl::test::ScopedFileRoot machine;
    kpl::test::useInMemoryRegistry();
    // CreateDirectoryW makes only the last folder of a path, so the parent has to come first.
    if (c.systemFolder) CreateDirectoryW(reinterpret_cast<LPCWSTR>(u"C:\\Windows"), nullptr);
    if (c.systemFolder) CreateDirectoryW(reinterpret_cast<LPCWSTR>(u"C:\\Windows\\System32"), nullptr);
    if (c.classic) Install(commserver::Edition::Classic, kClassicBuild);
    if (c.enterpriseLibrary) Install(commserver::Edition::Enterprise, kEnterpriseBuild);
    // Made apart from the library, so that a row can have the Enterprise key while ostrande.dll is
    // missing.
    if (c.enterpriseKey) CreateKey(HKEY_LOCAL_MACHINE, u"Software\\Corvane Software\\NetwickNG");
    // The Classic server is listed in capitals to show that case doesn't matter. The other list
    // holds NetwickNG.exe, whose name begins with the same letters but must not count as a running
    // Classic server.
    kpl::test::setProcessList(c.classicRunning
                                  ? std::vector<kpl::test::ProcessListEntry>{{4711, u"NETWICK.EXE"}, {12, u"init"}}
                                  : std::vector<kpl::test::ProcessListEntry>{{12, u"NetwickNG.exe"}});
    // This call must come before the two getters below, which are expected to repeat the answer it
    // stored.
    EXPECT_EQ(DetectEdition(), c.detected);
    EXPECT_EQ(DetectedEdition(), c.detected);
    EXPECT_EQ(CurrentEdition(), c.detected);
    // Walking the system's processes is the costly part: a detection takes a snapshot only where it decides.
    kpl::test::faults().failNext("CreateToolhelp32Snapshot", 1, E_FAIL, ERROR_NOT_ENOUGH_MEMORY);
    // Run only for its effect on the armed failure, so the result is dropped. If a snapshot is
    // attempted the failure is used up and 0 stay pending; if not, the 1 is still there.
    DetectEdition();
    EXPECT_EQ(kpl::test::faults().pending("CreateToolhelp32Snapshot"), c.processesWalked ? 0 : 1);
    // A row that takes no snapshot leaves its failure armed, and the next row's first detection
    // would run into it.
    kpl::test::faults().clear();
  }
}

// The return value counts all matches, while the capacity limits only the ids stored. With two
// matches and room for one, the answer is 2, ids[0] is 1 and ids[1] keeps its initial 0.
TEST_F(EditionTest, ProcessesFoundByNameInAnyCase) {
  kpl::test::setProcessList({{1, u"netwick.exe"}, {2, u"Other.exe"}, {3, u"Netwick.EXE"}});
  DWORD ids[4] = {};
  EXPECT_EQ(FindProcessesByName(u"Netwick.exe", ids, 1), 2u);
  EXPECT_EQ(ids[0], 1u);
  EXPECT_EQ(ids[1], 0u) << "no more ids than asked for";
  EXPECT_EQ(FindProcessesByName(u"NetwickNG.exe"), 0u);
  // The length is passed because the name holds a terminator in its middle: 11 characters, the
  // terminator and 6 more make 18. Built from the literal alone, the string would end at the
  // terminator and the case would test nothing.
  kpl::test::setProcessList({{7, std::u16string(u"Netwick.exe\0hidden", 18)}});
  EXPECT_EQ(FindProcessesByName(u"Netwick.exe"), 1u) << "the name ends at its terminator";
}

// Uses a single armed snapshot failure as a detector: whichever call takes the first snapshot
// meets it. Both servers are listed, so a false running flag can only mean that no list was read.
TEST_F(EditionTest, OneSnapshotServesBothRunningFlagsAndTheInstalledQueryTakesNone) {
  kpl::test::setProcessList({{1, u"NetwickNG.exe"}, {2, u"netwick.exe"}});
  kpl::test::faults().failNext("CreateToolhelp32Snapshot", 1, E_FAIL, ERROR_NOT_ENOUGH_MEMORY);
  bool usableEnterprise = true;
  GetInstalledEditions(&usableEnterprise);
  // netwick.exe is in the list, yet the flag is false, because this probe leaves the running state
  // unasked.
  EXPECT_FALSE(MakeEditionDetection(EditionProbe::InstalledOnly).classicRunning);
  // The failure armed above is still waiting: neither call took a snapshot. The next detection meets it.
  const EditionDetection failed = MakeEditionDetection();
  // A failed snapshot reads as "not running" for both servers; the detection still returns a
  // result.
  EXPECT_FALSE(failed.classicRunning);
  EXPECT_FALSE(failed.enterpriseRunning);
  // The failure was armed for one call and is now spent, so this detection reads the list and
  // fills both flags from it.
  const EditionDetection detection = MakeEditionDetection();
  EXPECT_TRUE(detection.classicRunning);
  EXPECT_TRUE(detection.enterpriseRunning);
  kpl::test::faults().clear();
}

// Follows the overrides through their states: ignored while the test mode is off, used in place of
// the probes once it is on, and then kept until ForgetMaintenanceOverrides. The registry may
// change in between without effect.
TEST_F(EditionTest, OverrideTestModeDoesNoProbingAndStaysForTheProcess) {
  Install(commserver::Edition::Classic, kClassicBuild);
  SetMaintenanceValue(u"NetwickEnterpriseInstalled", 1);
  SetMaintenanceValue(u"NetwickEnterpriseDTLSupported", 1);
  EXPECT_EQ(DetectEdition(), kEditionClassic) << "overrides without the test mode change nothing";
  SetMaintenanceValue(u"NetwickClassicEnterprise_TestMode", 1);
  EXPECT_EQ(DetectEdition(), kEditionEnterprise) << "the installed Classic edition is not probed";
  const EditionDetection detection = MakeEditionDetection();
  // No override was written for Classic, and a missing one counts as not installed even though the
  // library and key are there.
  EXPECT_FALSE(detection.classicInstalled);
  EXPECT_TRUE(detection.enterpriseInstalled);
  EXPECT_TRUE(detection.enterpriseSupported);
  SetMaintenanceValue(u"NetwickClassicEnterprise_TestMode", 0);
  EXPECT_EQ(DetectEdition(), kEditionEnterprise) << "read once the test mode was on";
  // Drops the kept values, so the next detection reads the registry again, finds the test mode at
  // 0 and goes back to probing.
  ForgetMaintenanceOverrides();
  EXPECT_EQ(DetectEdition(), kEditionClassic);
}

// Asking for an edition that isn't installed is no error when the other one is: the call returns 0
// and the other library is bound. DetectEdition has to run first so that the selection knows what
// is there.
TEST_F(EditionTest, SelectingClassicWithOnlyEnterpriseLoadsEnterprise) {
  Install(commserver::Edition::Enterprise, kEnterpriseBuild);
  DetectEdition();
  EXPECT_EQ(SelectEdition(kEditionClassic, true), 0u);
  EXPECT_TRUE(IsEnterpriseEdition());
  EXPECT_EQ(BoundModulePath(), u"C:\\Windows\\System32\\ostrande.dll");
  // Although the request was explicit, the report credits the runtime configuration and the option
  // text stays empty, since the option did not decide the edition.
  EXPECT_EQ(GetWrapperManagerText(), "Loaded Netwick Enterprise Wrapper Manager from Runtime Configuration\n");
  EXPECT_EQ(GetEditionOptionText(), "");
}

// The mirror case: falling back from Enterprise to Classic works in the same way and is also
// credited to the runtime configuration.
TEST_F(EditionTest, SelectingEnterpriseWithOnlyClassicLoadsClassic) {
  Install(commserver::Edition::Classic, kClassicBuild);
  DetectEdition();
  EXPECT_EQ(SelectEdition(kEditionEnterprise, true), 0u);
  EXPECT_TRUE(IsClassicEdition());
  EXPECT_TRUE(IsEditionFromRuntimeConfiguration());
}

// With both editions installed the request is met, so the option text names it. The second
// argument picks the wording: true gives "Explicit Init Option", false gives "TzOnline Init Info
// Option".
TEST_F(EditionTest, ExplicitSelectionNamesItsOption) {
  Install(commserver::Edition::Classic, kClassicBuild);
  Install(commserver::Edition::Enterprise, kEnterpriseBuild);
  DetectEdition();
  EXPECT_EQ(SelectEdition(kEditionClassic, true), 0u);
  EXPECT_EQ(GetEditionOptionText(), "- Classic/Enterprise Configuration - Explicit Init Option: Classic");
  EXPECT_EQ(GetEditionConfigurationText(), GetEditionOptionText());
  // Selecting again without a shutdown in between replaces the earlier choice and its option text.
  EXPECT_EQ(SelectEdition(kEditionEnterprise, false), 0u);
  // Not explicit: the selection came from the initialisation record.
  EXPECT_EQ(GetEditionOptionText(), "- Classic/Enterprise Configuration - TzOnline Init Info Option: Enterprise");
}

// One machine with the return code, the chosen edition and the report expected. A null report
// means that no library may be loaded.
struct AutomaticCase {
  const char* name;
  bool classic;
  bool enterprise;
  DWORD chosen;
  DWORD answer;
  const char* report;
  const char* editionFile = nullptr;  // written before the selection
};

// With one edition installed it is taken without asking the file; with both, the edition file
// decides. A file naming neither makes the selection fail, not fall back to a default.
TEST_F(EditionTest, AutomaticSelection) {
  const AutomaticCase cases[] = {
      {"Classic only", true, false, kEditionClassic, 0,
       "Loaded Netwick Classic Wrapper Manager from Runtime Configuration\n"},
      {"Enterprise only", false, true, kEditionEnterprise, 0,
       "Loaded Netwick Enterprise Wrapper Manager from Runtime Configuration\n"},
      {"neither", false, false, 0, kNoEditionSelectable, nullptr},
      // Both: the user's edition file decides, written with "Classic" when there is none.
      {"both, no edition file", true, true, kEditionClassic, 0,
       "Loaded Netwick Classic Wrapper Manager from TzOnline Init Info\n", nullptr},
      {"both, the file names Enterprise", true, true, kEditionEnterprise, 0,
       "Loaded Netwick Enterprise Wrapper Manager from TzOnline Init Info\n", "Enterprise"},
      {"both, the file names neither", true, true, 5, kNoEditionSelectable, nullptr, "Neither"},
  };
  for (const AutomaticCase& c : cases) {
    SCOPED_TRACE(c.name);
    kpl::test::ScopedFileRoot machine;
    kpl::test::useInMemoryRegistry();
    if (c.classic) Install(commserver::Edition::Classic, kClassicBuild);
    if (c.enterprise) Install(commserver::Edition::Enterprise, kEnterpriseBuild);
    CreateDirectoryW(u"C:\\ProgramData", nullptr);
    if (c.editionFile != nullptr) { ASSERT_EQ(WriteEditionFile(c.editionFile), 0u); }
    DetectEdition();
    // No row expects 99, so the "neither" row's 0 proves that the call writes its output even when
    // it fails.
    DWORD chosen = 99;
    EXPECT_EQ(SelectEditionAutomatically(&chosen), c.answer);
    EXPECT_EQ(chosen, c.chosen);
    // With both editions installed the file must exist afterwards, also in the row that wrote
    // none, because the selection creates it.
    if (c.classic && c.enterprise)
      EXPECT_TRUE(std::filesystem::exists(kpl::fs::MapPath(edition::EditionFilePath()).posix)) << "the user's edition file";
    if (c.report != nullptr) {
      EXPECT_EQ(GetWrapperManagerText(), c.report);
    } else {
      // The wrapper manager pointer is read under the binding lock. The lock ends with this block,
      // before the shutdown below.
      std::shared_lock<std::shared_mutex> shared(DtlBindingLock());
      EXPECT_EQ(ExistingDtlWrapperManager(), nullptr) << "nothing loaded";
    }
    // Unbinds first and releases the libraries after that. Without both, the next row would start
    // with this row's library still bound.
    ShutdownWrapperManager();
    ReleaseDtlLibrariesAtLayerUnload();
  }
}

// Like the automatic cases, but the answer is the code from SelectEditionFromXml, and the report's
// ending tells whether the file or the runtime configuration decided.
struct XmlSelectionCase {
  const char* name;
  bool classic;
  bool enterprise;
  const char* editionFile;  // written before the selection; null: none
  DWORD answer;
  const char* report;       // null: nothing loaded
};

// The file counts only when there is a choice: in "Enterprise only" it says "Classic" and
// Enterprise is loaded all the same.
TEST_F(EditionTest, SelectionFromTheEditionManager) {
  const XmlSelectionCase cases[] = {
      {"nothing installed", false, false, nullptr, 3, nullptr},
      {"Classic only", true, false, nullptr, 0, "Loaded Netwick Classic Wrapper Manager from Runtime Configuration\n"},
      {"Enterprise only", false, true, "Classic", 0,
       "Loaded Netwick Enterprise Wrapper Manager from Runtime Configuration\n"},
      {"both, the file names Enterprise", true, true, "Enterprise", 0,
       "Loaded Netwick Enterprise Wrapper Manager from Edition Xml\n"},
      {"both, no file yet", true, true, nullptr, 0, "Loaded Netwick Classic Wrapper Manager from Edition Xml\n"},
      // The map is configured with the current edition (Enterprise: no Classic process runs) until the file
      // names one.
      {"both, the file names neither", true, true, "Neither", 0,
       "Loaded Netwick Enterprise Wrapper Manager from Runtime Configuration\n"},
  };
  for (const XmlSelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    kpl::test::ScopedFileRoot machine;
    kpl::test::useInMemoryRegistry();
    CreateDirectoryW(u"C:\\ProgramData", nullptr);
    if (c.classic) Install(commserver::Edition::Classic, kClassicBuild);
    if (c.enterprise) Install(commserver::Edition::Enterprise, kEnterpriseBuild);
    // Starts with the edition just detected, before any edition file is written, so that a file's
    // later effect can be told apart from this starting value.
    StartWith(DetectEdition());
    if (c.editionFile != nullptr) {
      const std::string content = edition::EditionFileContent(c.editionFile);
      const kpl::fs::MappedPath mapped = kpl::fs::MapPath(edition::EditionFilePath());
      ASSERT_TRUE(mapped);
      // The stream is a temporary, closed at the end of this statement, so the content is on disk
      // before the selection reads it. Binary mode keeps its line ends unchanged.
      std::ofstream(mapped.posix, std::ios::binary) << content;
    }
    EXPECT_EQ(SelectEditionFromXml("TessarDesigner", false), c.answer);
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

// Two selections take two references to the manager; the shutdown must give both back. The dump is
// read before and after, to show that the text outlives the manager and gains its detach time.
TEST_F(EditionTest, ShutdownReleasesEveryManagerReferenceAndKeepsItsDump) {
  // The dump shows a time whose milliseconds are 0 as "n/a": the clock stands at a time with milliseconds, so
  // that the detach time the release records shows (on the real clock one run in a thousand detached at .000).
  kpl::test::Clock::useAuto(1'765'000'000'250);
  CreateDirectoryW(u"C:\\ProgramData", nullptr);
  Install(commserver::Edition::Classic, kClassicBuild);
  StartWith(DetectEdition());
  ASSERT_EQ(SelectEditionFromXml("TessarDesigner", false), 0u);
  ASSERT_EQ(SelectEditionFromXml("TessarDesigner", false), 0u);
  const std::string live = GetEditionManagerText();
  // rfind with position 0 can match only at the start, so this checks a prefix.
  EXPECT_EQ(live.rfind("- Classic/Enterprise Configuration -\n", 0), 0u) << live;
  EXPECT_NE(live.find("(Client) Created Application: TessarDesigner"), std::string::npos) << live;
  EXPECT_NE(live.find("Configured Type: Classic"), std::string::npos) << live;
  EXPECT_NE(live.find("Created Detached Time: n/a"), std::string::npos) << live;
  ShutdownWrapperManager();
  EXPECT_EQ(ReleaseEditionManager(), 0) << "both references were given back";
  const std::string saved = GetEditionManagerText();
  EXPECT_NE(saved.find("(Client) Created Application: TessarDesigner"), std::string::npos) << saved;
  const size_t detached = saved.find("Created Detached Time: ");
  ASSERT_NE(detached, std::string::npos) << saved;
  // Cuts out the one line, so that a ".250 " in some other time of the dump can't satisfy the
  // check below.
  const std::string detachedTime = saved.substr(detached, saved.find('\n', detached) - detached);
  EXPECT_NE(detachedTime.find(".250 "), std::string::npos) << "the release recorded the detach: " << saved;
  EXPECT_EQ(GetEditionConfigurationText(), saved) << "no option text: the manager's text stands in";
}

// Installs nothing: the overrides alone claim both editions. One call to SplicePathsToBuffer must
// then start the layer, create the edition file, build its result and stop the layer again,
// leaving the start count at 0.
TEST_F(EditionTest, SplicePathsCreatesTheUsersEditionFileWhenBothEditionsAreInstalled) {
  CreateDirectoryW(u"C:\\ProgramData", nullptr);
  SetMaintenanceValue(u"NetwickClassicEnterprise_TestMode", 1);
  SetMaintenanceValue(u"NetwickClassicInstalled", 1);
  SetMaintenanceValue(u"NetwickEnterpriseInstalled", 1);
  SetMaintenanceValue(u"NetwickEnterpriseDTLSupported", 1);
  const std::string path = kpl::fs::MapPath(edition::EditionFilePath()).posix;
  // Proves that the file seen later was written by the call under test.
  ASSERT_FALSE(std::filesystem::exists(path));
  char result[SPLICEPATHS_RESULT_CAPACITY];
  EXPECT_EQ(SplicePathsToBuffer("Net!TCP-1!!01", "01 05", result, sizeof result), TRUE);
  EXPECT_STREQ(result, "!!!CIPPATH!!!TCP-1!01 05");
  EXPECT_EQ(GetTzOnlineStartCount(), 0);
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << "the layer's start wrote the user's edition file";
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, edition::EditionFileContent("Classic"));
  std::shared_lock<std::shared_mutex> shared(DtlBindingLock());
  EXPECT_EQ(ExistingDtlWrapperManager(), nullptr) << "the layer's stop unbound the library";
}

struct VersionCase {
  const char* text;
  DWORD numbers[4];
};

// Text before the first digit is skipped, and up to four numbers are read. "7 8.9" gives 7, 8, 9,
// 0: a space parts numbers as a dot does, and missing ones become 0.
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
    // Filled with 9s so that an element left unwritten shows up where a 0 is expected.
    DWORD numbers[4] = {9, 9, 9, 9};
    ReadVersionNumbers(c.text, numbers);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(numbers[i], c.numbers[i]) << i;
  }
}

// Null outputs are refused even though the layer isn't started, so the arguments are checked
// before the state.
TEST_F(EditionTest, VersionTextsNeedTheLayerStarted) {
  std::string text;
  DWORD numbers[4];
  EXPECT_EQ(GetDtlLibraryVersion(nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(GetStaticDtlLibraryVersion(nullptr, nullptr), E_INVALIDARG);
  ASSERT_EQ(GetTzOnlineStartCount(), 0);
  EXPECT_EQ(GetDtlLibraryVersion(&text, numbers), TzE_NOTINITIALIZED);
  EXPECT_EQ(GetStaticDtlLibraryVersion(&text, numbers), TzE_NOTINITIALIZED);
}

// Reads both texts while a library is bound, then takes the library away to see the failure texts.
TEST_F(EditionTest, VersionTextsOfTheBoundLibrary) {
  Install(commserver::Edition::Classic, kClassicBuild);
  DetectEdition();  // as the layer's load does, before any start
  InitializeTzOnline("DrivesKPL", nullptr, nullptr);
  ASSERT_EQ(SelectClassicLibrary(false, false), 0u);
  std::string text;
  DWORD numbers[4] = {};
  EXPECT_EQ(GetDtlLibraryVersion(&text, numbers), S_OK);
  EXPECT_EQ(text, "2.57.00.14 Classic simulated server simulated network");
  EXPECT_EQ(std::vector<DWORD>(numbers, numbers + 4), (std::vector<DWORD>{2, 57, 0, 14}));
  EXPECT_EQ(GetStaticDtlLibraryVersion(&text, numbers), S_OK);
  EXPECT_EQ(text, "ostrandCE.VC140.lib : 1.10.2016.159");
  // These are the numbers after the colon; reading from the text's first digit would begin with
  // the 140 in the library's name.
  EXPECT_EQ(std::vector<DWORD>(numbers, numbers + 4), (std::vector<DWORD>{1, 10, 2016, 159}));
  ShutdownWrapperManager();
  ReleaseDtlLibrariesAtLayerUnload();
  // Removed only after the library was unbound and released, so that the next query finds neither
  // a bound library nor a file.
  std::filesystem::remove(kpl::fs::MapPath(u"C:\\Windows\\System32\\ostrand32.dll").posix);
  SetCurrentEdition(kEditionClassic);
  EXPECT_EQ(GetDtlLibraryVersion(&text, numbers), E_FAIL) << "no library file any more";
  // The failing calls still fill the text, so a caller has something to show.
  EXPECT_EQ(text, "Netwick Unknown");
  EXPECT_EQ(GetStaticDtlLibraryVersion(&text, numbers), E_FAIL);
  EXPECT_EQ(text, "Static Library Not Used");
  // Balances InitializeTzOnline; other tests here rely on a start count of 0.
  UninitializeTzOnline();
}

}  // namespace
}  // namespace dtl_binding_test
