#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "PVComponents/FilePath.h"
#include "PVComponents/KplWinApp.h"
#include "kpl/kpltest.h"

namespace {

using KplAppFn = CKplWinApp* (*)();
using LocaleFn = BOOL (*)(LCID);
using GetLocaleFn = LCID (*)();
using BoolFn = BOOL (*)();
using HandleFn = HINSTANCE (*)();
using NameFn = void (*)(LCID, BOOL, WCHAR*, int);
using TextFn = const WCHAR* (*)();
using SetTextFn = BOOL (*)(const WCHAR*);
using IntFn = int (*)();

// The same folder in two spellings, one relative to the file root and one as Windows code sees it.
// They have to be changed together.
constexpr const char* kFolder = "C/Program Files/X";
constexpr const char16_t* kFolderWindows = u"C:\\Program Files\\X";

// One stand-in plug-in loaded from "C:\Program Files\X", with its exports bound.
struct Probe {
  // The only member with an initial value. After a failed load the function pointers are
  // indeterminate, so a test has to check module before it calls one.
  HMODULE module = nullptr;
  KplAppFn kplApp;
  LocaleFn setLocale, isLocaleAvailable;
  GetLocaleFn getLocale;
  BoolFn areLocalesInSync, freeResourceDll, isHelpFileLoaded;
  HandleFn resourceHandle;
  NameFn localeFileName;
  TextFn helpFilePath;
  SetTextFn setAppHelpFilePath;
  IntFn dumpSwitch;

  // The size passed counts the terminator, and the buffer starts zeroed, so a call that writes
  // nothing gives an empty string.
  std::u16string FileName(LCID locale, bool help) const {
    WCHAR name[MAX_PATH + 1] = {};
    localeFileName(locale, help, name, MAX_PATH + 1);
    return name;
  }
};

class KplWinAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty root, Posix() would name a folder at the top of the real file system, and the
    // tests would write there.
    ASSERT_FALSE(root_.path().empty());
    kpl::test::useInMemoryRegistry();
    kpl::test::clearJournal();
    // Creates the whole chain of folders, since neither copy_file nor an output stream makes a
    // missing one.
    std::filesystem::create_directories(Posix(""));
  }
  void TearDown() override { kpl::test::useInMemoryRegistry(); }

  std::string Posix(const std::string& name) const { return root_.path() + "/" + kFolder + "/" + name; }
  static std::u16string Windows(const std::string& name) {
    return std::u16string(kFolderWindows) + u"\\" + kpl::Utf16FromUtf8(name);
  }
  // Copies a built library beside the plug-ins under `as`.
  void Install(const std::string& file, const std::string& as) const {
    std::filesystem::copy_file(std::string(KPL_BIN_DIR) + "/" + file, Posix(as),
                               std::filesystem::copy_options::overwrite_existing);
  }
  // A locale resource bundle beside a plug-in ("AppProbeA", "FRA"), compiled with the plug-ins.
  void Library(const std::string& title, const std::string& abbreviation) const {
    // The bundles of AppProbeA serve each title: Library("AppProbeB", "FRA") copies
    // AppProbeAFRA.dll to AppProbeBFRA.dll.
    Install("AppProbeA" + abbreviation + ".dll", title + abbreviation + ".dll");
  }
  void HelpFile(const std::string& title, const std::string& abbreviation) const {
    std::ofstream(Posix(title + abbreviation + ".chm")) << "help";
  }
  // Writes the value through a CWinApp with the plug-in's name and the registry key "Kpl Tests",
  // so that it lands in the profile the plug-in reads. Call it before Load, because settings such
  // as UseHelpFiles already decide whether loading succeeds.
  void Setting(const char16_t* app, const char16_t* entry, int value) {
    CWinApp settings(app);
    settings.SetRegistryKey(u"Kpl Tests");
    ASSERT_TRUE(settings.WriteProfileInt(u"Settings", entry, value));
  }

  // Installs and loads a plug-in under `as` (its own file name by default).
  Probe Load(const std::string& file, std::string as = "") {
    if (as.empty()) as = file;
    Install(file, as);
    Probe p;
    p.module = LoadLibraryW(Windows(as).c_str());
    // Returns at once, so that the last error of LoadLibraryW is still there for the tests that
    // read it.
    if (p.module == nullptr) return p;
    // A missing export is reported by name and bound as null. EXPECT is used because ASSERT cannot
    // return from a function that yields a value.
    auto bind = [&p](const char* name) {
      FARPROC address = GetProcAddress(p.module, name);
      EXPECT_NE(address, nullptr) << name;
      return address;
    };
    p.kplApp = reinterpret_cast<KplAppFn>(bind("ProbeKplApp"));
    p.setLocale = reinterpret_cast<LocaleFn>(bind("ProbeSetLocale"));
    p.isLocaleAvailable = reinterpret_cast<LocaleFn>(bind("ProbeIsLocaleAvailable"));
    p.getLocale = reinterpret_cast<GetLocaleFn>(bind("ProbeGetLocale"));
    p.areLocalesInSync = reinterpret_cast<BoolFn>(bind("ProbeAreLocalesInSync"));
    p.freeResourceDll = reinterpret_cast<BoolFn>(bind("ProbeFreeResourceDll"));
    p.isHelpFileLoaded = reinterpret_cast<BoolFn>(bind("ProbeIsHelpFileLoaded"));
    p.resourceHandle = reinterpret_cast<HandleFn>(bind("ProbeResourceHandle"));
    p.localeFileName = reinterpret_cast<NameFn>(bind("ProbeLocaleFileName"));
    p.helpFilePath = reinterpret_cast<TextFn>(bind("ProbeHelpFilePath"));
    p.setAppHelpFilePath = reinterpret_cast<SetTextFn>(bind("ProbeSetAppHelpFilePath"));
    p.dumpSwitch = reinterpret_cast<IntFn>(bind("ProbeDumpSwitch"));
    return p;
  }

  // GetModuleHandleW adds no reference, so asking whether a library is loaded does not keep it
  // loaded.
  static HMODULE Loaded(const std::string& name) { return GetModuleHandleW(Windows(name).c_str()); }

  kpl::test::ScopedFileRoot root_;
};

TEST_F(KplWinAppTest, LoadStartsOnTheEnglishLibraryBesideThePlugIn) {
  Library("AppProbeA", "ENU");
  Probe a = Load("AppProbeA.dll");
  ASSERT_NE(a.module, nullptr);
  EXPECT_EQ(a.getLocale(), 1033u);
  EXPECT_NE(Loaded("AppProbeAENU.dll"), nullptr);
  EXPECT_EQ(a.resourceHandle(), Loaded("AppProbeAENU.dll"));
  // No French or German file was installed, so the name is built from the locale without a look at
  // the disk.
  EXPECT_EQ(a.FileName(1036, false), Windows("AppProbeAFRA.dll"));
  EXPECT_EQ(a.FileName(1031, true), Windows("AppProbeADEU.chm"));
  EXPECT_TRUE(a.areLocalesInSync());  // no help files in use
  FreeLibrary(a.module);
}

TEST_F(KplWinAppTest, WithoutTheEnglishLibraryThePlugInDoesNotLoad) {
  // Only French is present: the start requires the English library and must not settle for another
  // one.
  Library("AppProbeA", "FRA");
  // Clears an older error, so that the code checked below comes from this load.
  SetLastError(0);
  EXPECT_EQ(Load("AppProbeA.dll").module, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  EXPECT_EQ(Loaded("AppProbeAFRA.dll"), nullptr);
}

TEST_F(KplWinAppTest, SwitchingPicksTheLibraryOfThatLocaleWhenPresentAndKeepsTheOldOneWhenMissing) {
  Library("AppProbeA", "ENU");
  Library("AppProbeA", "FRA");
  Probe a = Load("AppProbeA.dll");
  ASSERT_NE(a.module, nullptr);
  EXPECT_TRUE(a.isLocaleAvailable(1036));
  EXPECT_FALSE(a.isLocaleAvailable(1031));

  // Reads string 1 through the handle, which proves that the selected library really supplies the
  // text and not merely a different handle.
  auto text = [](HMODULE library) {
    WCHAR buffer[32] = {};
    return LoadStringW(library, 1, buffer, 32) > 0 ? std::u16string(buffer) : std::u16string(u"(none)");
  };
  EXPECT_EQ(text(a.resourceHandle()), u"English");

  EXPECT_TRUE(a.setLocale(1036));
  EXPECT_EQ(a.getLocale(), 1036u);
  EXPECT_EQ(a.resourceHandle(), Loaded("AppProbeAFRA.dll"));
  EXPECT_EQ(text(a.resourceHandle()), u"Fran\u00e7ais");  // the texts now come from the French library
  EXPECT_EQ(Loaded("AppProbeAENU.dll"), nullptr);  // the English library was freed

  // There is no German library, so the request fails, and locale and handle must both stay French.
  EXPECT_FALSE(a.setLocale(1031));
  EXPECT_EQ(a.getLocale(), 1036u);
  EXPECT_EQ(a.resourceHandle(), Loaded("AppProbeAFRA.dll"));

  // The locale already selected answers at once, even when its file has gone meanwhile.
  std::filesystem::remove(Posix("AppProbeAFRA.dll"));
  EXPECT_TRUE(a.setLocale(1036));
  EXPECT_FALSE(a.isLocaleAvailable(1036));

  // Unloading gives the plug-in's own resources back and frees the library.
  FreeLibrary(a.module);
  EXPECT_EQ(Loaded("AppProbeAFRA.dll"), nullptr);
  // The lookup by bare name would also find a copy loaded from another folder, which the full path
  // above would miss.
  EXPECT_EQ(GetModuleHandleW(u"AppProbeAFRA.dll"), nullptr);
}

TEST_F(KplWinAppTest, ALocaleWithoutAbbreviationSelectsThePlugInItself) {
  Library("AppProbeA", "ENU");
  Probe a = Load("AppProbeA.dll");
  ASSERT_NE(a.module, nullptr);
  EXPECT_EQ(a.FileName(1043, false), Windows("AppProbeA.dll"));  // no abbreviation for that locale
  EXPECT_EQ(a.FileName(1043, true), Windows("AppProbeA.chm"));
  EXPECT_TRUE(a.setLocale(1043));
  EXPECT_EQ(a.resourceHandle(), a.module);
  // The selected resource module is the plug-in, so there is no separate library to free and the
  // call reports FALSE.
  EXPECT_FALSE(a.freeResourceDll());  // the plug-in itself is never freed
  EXPECT_EQ(a.resourceHandle(), a.module);
  // Selecting itself took no lasting reference: the host's FreeLibrary unloads it.
  FreeLibrary(a.module);
  // A reference left over from setLocale(1043) would keep the module loaded after the host's
  // single FreeLibrary.
  EXPECT_EQ(Loaded("AppProbeA.dll"), nullptr);
}

TEST_F(KplWinAppTest, ATitleEndingInAnAbbreviationStillGetsOneAppended) {
  // Installs TitleENUENU.dll. The plug-in is AppProbeA copied to TitleENU.dll, so its title has to
  // come from the file name it was loaded under, and the ending ENU must not pass for a suffix
  // already present.
  Library("TitleENU", "ENU");
  Probe p = Load("AppProbeA.dll", "TitleENU.dll");
  ASSERT_NE(p.module, nullptr);
  EXPECT_EQ(p.FileName(1033, false), Windows("TitleENUENU.dll"));
  EXPECT_EQ(p.resourceHandle(), Loaded("TitleENUENU.dll"));
  FreeLibrary(p.module);
}

TEST_F(KplWinAppTest, HelpFilesFollowTheLocaleWithTheLibrary) {
  // Set before Load, because the help file is chosen during the start of the plug-in.
  Setting(u"AppProbeA", u"UseHelpFiles", 1);
  Library("AppProbeA", "ENU");
  Library("AppProbeA", "FRA");
  HelpFile("AppProbeA", "ENU");
  Probe a = Load("AppProbeA.dll");
  ASSERT_NE(a.module, nullptr);
  EXPECT_EQ(std::u16string(a.helpFilePath()), Windows("AppProbeAENU.chm"));
  EXPECT_TRUE(a.isHelpFileLoaded());
  EXPECT_TRUE(a.areLocalesInSync());

  // A library without its help file: not available; the switch takes the library and reports FALSE.
  EXPECT_FALSE(a.isLocaleAvailable(1036));
  EXPECT_FALSE(a.setLocale(1036));
  EXPECT_EQ(a.getLocale(), 1036u);
  EXPECT_EQ(a.resourceHandle(), Loaded("AppProbeAFRA.dll"));
  EXPECT_EQ(std::u16string(a.helpFilePath()), Windows("AppProbeAENU.chm"));
  // The library is French while the help path still names the English file; this split state is
  // what the check reports.
  EXPECT_FALSE(a.areLocalesInSync());

  HelpFile("AppProbeA", "FRA");
  EXPECT_TRUE(a.isLocaleAvailable(1036));
  // The locale is 1036 already, yet the call has to pick up the help file that has since appeared.
  // The quick answer for a selected locale must therefore not skip a help file that lags behind.
  EXPECT_TRUE(a.setLocale(1036));
  EXPECT_EQ(std::u16string(a.helpFilePath()), Windows("AppProbeAFRA.chm"));
  EXPECT_TRUE(a.areLocalesInSync());

  // The help file counts as loaded only when the application's path is that file, ignoring case.
  std::u16string upper = Windows("APPPROBEAFRA.CHM");
  EXPECT_TRUE(a.setAppHelpFilePath(upper.c_str()));
  EXPECT_TRUE(a.isHelpFileLoaded());
  EXPECT_TRUE(a.setAppHelpFilePath(Windows("AppProbeAENU.chm").c_str()));
  EXPECT_FALSE(a.isHelpFileLoaded());  // an existing file, but not the locale's
  FreeLibrary(a.module);
}

TEST_F(KplWinAppTest, HelpFilesAskedForButMissingFailTheLoad) {
  Setting(u"AppProbeA", u"UseHelpFiles", 1);
  Library("AppProbeA", "ENU");
  EXPECT_EQ(Load("AppProbeA.dll").module, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  // The English library was found and selected before the missing help file stopped the start, so
  // the failed load has to release it again.
  EXPECT_EQ(Loaded("AppProbeAENU.dll"), nullptr);  // the unload freed the library it had selected
}

TEST_F(KplWinAppTest, TwoPlugInsKeepTheirOwnApplicationsTraceSwitchesAndLocales) {
  Setting(u"AppProbeA", u"DumpDebugData", 1);
  // Each title gets its own copies, so the two plug-ins hold different modules and a mix-up would
  // show in the handles.
  for (const char* title : {"AppProbeA", "AppProbeB"}) {
    Library(title, "ENU");
    Library(title, "FRA");
  }
  Probe a = Load("AppProbeA.dll");
  Probe b = Load("AppProbeB.dll");
  ASSERT_NE(a.module, nullptr);
  ASSERT_NE(b.module, nullptr);
  ASSERT_NE(a.kplApp(), nullptr);
  EXPECT_NE(a.kplApp(), b.kplApp());
  EXPECT_EQ(a.dumpSwitch(), 1);
  // No value was stored for AppProbeB; a 1 here would mean that it shares the switch of AppProbeA.
  EXPECT_EQ(b.dumpSwitch(), 0);
  EXPECT_TRUE(a.setLocale(1036));
  EXPECT_EQ(a.resourceHandle(), Loaded("AppProbeAFRA.dll"));
  EXPECT_EQ(b.resourceHandle(), Loaded("AppProbeBENU.dll"));
  EXPECT_EQ(b.getLocale(), 1033u);
  // Each wrote back its own profile value.
  CWinApp settingsB(u"AppProbeB");
  settingsB.SetRegistryKey(u"Kpl Tests");
  // The default of 7 tells a missing value from a stored one: reading 0 proves that the plug-in
  // wrote it.
  EXPECT_EQ(settingsB.GetProfileInt(u"Settings", u"DumpDebugData", 7), 0u);
  FreeLibrary(a.module);
  FreeLibrary(b.module);
}

TEST_F(KplWinAppTest, GetKplAppIsNullForAnotherApplicationClass) {
  // Makes the static module state current until the test ends, so the application objects built
  // below and GetKplApp work on the same state.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  {
    // The inner block destroys this application before the CKplWinApp is built, so the two do not
    // exist together.
    CWinApp plain(u"Plain");
    EXPECT_EQ(GetKplApp(), nullptr);
  }
  CKplWinApp kpl;
  EXPECT_EQ(GetKplApp(), &kpl);
  EXPECT_EQ(kpl.m_eHelpType, afxHTMLHelp);
  EXPECT_FALSE(kpl.m_bUseHelpFile);
}

TEST_F(KplWinAppTest, AFilePathOfAModuleIsItsLongFullName) {
  Library("AppProbeA", "ENU");
  Probe a = Load("AppProbeA.dll");
  ASSERT_NE(a.module, nullptr);
  CFilePath path(a.module);
  EXPECT_EQ(std::u16string(path.GetPath()), Windows("AppProbeA.dll"));
  EXPECT_TRUE(path.IsKindOf(RUNTIME_CLASS(CFilePath)));
  FreeLibrary(a.module);
  // A module that is gone, and one whose file is not under the root, give an empty path.
  EXPECT_TRUE(CFilePath(a.module).GetPath().IsEmpty());
  // For GetModuleFileName a null module means the running program, whose file lies outside the
  // scoped root.
  EXPECT_TRUE(CFilePath(static_cast<HMODULE>(nullptr)).GetPath().IsEmpty());
}

}  // namespace
