#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "kpl/res/bundle.h"
#include "MappedExtent.h"
#include "module_fixture.h"
#include "sys/modules.h"

extern "C" int LinkedInitCount();
extern "C" HINSTANCE LinkedInstance();
extern "C" const WCHAR* LinkedAppName();

namespace {

using AppFn = CWinApp* (*)();
using NameFn = const WCHAR* (*)();
using HandleFn = HINSTANCE (*)();
using VoidFn = void (*)();
using HresultFn = HRESULT (*)();
using IntFn = int (*)();
using NestFn = void (*)(HINSTANCE, HINSTANCE (*)(), HINSTANCE*, HINSTANCE*);
using CreateFn = CObject* (*)(const char*);
using ClassFn = CRuntimeClass* (*)();
using StateFn = AFX_MODULE_STATE* (*)();
using StartThreadFn = DWORD (*)(AFX_THREADPROC, LPVOID);

TEST_F(ModuleTest, TwoDeliverablesKeepTheirOwnApplicationObjectsAndLockCounts) {
  HMODULE a = LoadLibraryW(Install("ModProbeA.dll").c_str());
  HMODULE b = LoadLibraryW(Install("ModProbeB.dll").c_str());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(a, b);

  CWinApp* appA = Bind<AppFn>(a, "ProbeApp")();
  CWinApp* appB = Bind<AppFn>(b, "ProbeApp")();
  ASSERT_NE(appA, nullptr);
  ASSERT_NE(appB, nullptr);
  EXPECT_NE(appA, appB);
  // Constructed without a name: each is named by its own file title, and knows its own instance.
  EXPECT_EQ(std::u16string(Bind<NameFn>(a, "ProbeAppName")()), u"ModProbeA");
  EXPECT_EQ(std::u16string(Bind<NameFn>(b, "ProbeAppName")()), u"ModProbeB");
  EXPECT_EQ(appA->m_hInstance, a);
  EXPECT_EQ(Bind<HandleFn>(a, "ProbeInstance")(), a);
  EXPECT_EQ(Bind<HandleFn>(b, "ProbeInstance")(), b);
  EXPECT_EQ(AfxGetApp(), nullptr);  // the host has none

  Bind<VoidFn>(a, "ProbeLock")();
  Bind<VoidFn>(a, "ProbeLock")();
  Bind<VoidFn>(a, "ProbeUnlock")();
  EXPECT_EQ(Bind<HresultFn>(a, "ProbeCanUnloadNow")(), S_FALSE);
  EXPECT_EQ(Bind<HresultFn>(b, "ProbeCanUnloadNow")(), S_OK);
  Bind<VoidFn>(a, "ProbeUnlock")();
  EXPECT_EQ(Bind<HresultFn>(a, "ProbeCanUnloadNow")(), S_OK);

  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_EQ(AppEvents(), (std::vector<std::string>{"InitInstance ModProbeA", "InitInstance ModProbeB",
                                                   "ExitInstance ModProbeA", "ExitInstance ModProbeB"}));
}

TEST_F(ModuleTest, OneRecordPerFileWhateverTheSpellingAndWindowsFormNames) {
  Install("ModProbeA.dll");
  HMODULE module = LoadLibraryW(u"C:\\Program Files\\Kpl Tests\\ModProbeA.dll");
  ASSERT_NE(module, nullptr);
  for (const char16_t* name : {u"c:\\PROGRAM FILES\\kpl tests\\modprobea.dll", u"C:/Program Files/Kpl Tests/MODPROBEA",
                               u"C:\\Program Files\\Kpl Tests\\..\\Kpl Tests\\ModProbeA.DLL"}) {
    EXPECT_EQ(LoadLibraryW(name), module) << kpl::Utf8FromUtf16(name);
    EXPECT_EQ(GetModuleHandleW(name), module) << kpl::Utf8FromUtf16(name);
  }
  EXPECT_EQ(GetModuleHandleW(u"MODPROBEA.DLL"), module);

  // The path as the file system spells it, whatever the spelling of the load.
  EXPECT_EQ(FileNameOf(module), u"C:\\Program Files\\Kpl Tests\\ModProbeA.dll");
  WCHAR small[8];
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameW(module, small, 8), 8u);
  EXPECT_EQ(std::u16string(small), u"C:\\Prog");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  // Four references: the module stays until the fourth FreeLibrary, and only then runs ExitInstance.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(AppEvents(), std::vector<std::string>{"InitInstance ModProbeA"});
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(AppEvents(), (std::vector<std::string>{"InitInstance ModProbeA", "ExitInstance ModProbeA"}));
  EXPECT_EQ(GetModuleHandleW(u"ModProbeA.dll"), nullptr);
  EXPECT_EQ(GetModuleFileNameW(module, small, 8), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_FALSE(FreeLibrary(module));
}

TEST_F(ModuleTest, TheExecutableAnswersForModuleNull) {
  EXPECT_EQ(FileNameOf(nullptr), u"C:\\Program Files\\Host\\Host.exe");
  kpl::dl::SetHostExecutable(u"C:\\Tools\\Designer.exe");
  EXPECT_EQ(FileNameOf(nullptr), u"C:\\Tools\\Designer.exe");
  HMODULE host = GetModuleHandleW(nullptr);
  EXPECT_EQ(GetModuleHandleW(u"designer.exe"), host);
  EXPECT_EQ(FileNameOf(host), u"C:\\Tools\\Designer.exe");
  EXPECT_EQ(GetProcAddress(nullptr, "main"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(host));  // never unloaded
  EXPECT_EQ(GetModuleHandleW(nullptr), host);
}

TEST_F(ModuleTest, BareNamesFollowTheSearchOrder) {
  struct Case {
    const char* folder;
    bool setInstallFolder;
    bool loadNeighbourFirst;  // ModProbeB, loaded from the folder, makes the folder searched
    const char* why;
  } cases[] = {
      {"C/Deliverables", true, false, "the install folder"},
      {"C/Program Files/Host", false, false, "the host executable's folder"},
      {"C/Elsewhere", false, true, "the folder of a loaded library"},
      {"C/Windows/System32", false, false, "the system folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::u16string path = Install("ModProbeA.dll", c.folder);
    std::u16string folder = path.substr(0, path.rfind(u'\\'));
    HMODULE neighbour = nullptr;
    if (c.loadNeighbourFirst) neighbour = LoadLibraryW(Install("ModProbeB.dll", c.folder).c_str());
    if (c.setInstallFolder) kpl::dl::SetInstallFolder(folder);
    HMODULE module = LoadLibraryW(u"modprobea");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(FileNameOf(module), path);
    EXPECT_TRUE(FreeLibrary(module));
    if (neighbour != nullptr) FreeLibrary(neighbour);
    kpl::dl::SetInstallFolder(u"");
    std::filesystem::remove(root_.path() + "/" + c.folder + "/ModProbeA.dll");
  }
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"ModProbeA.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  // A name already loaded is that module, wherever it came from.
  HMODULE loaded = LoadLibraryW(Install("ModProbeA.dll", "C/Elsewhere").c_str());
  EXPECT_EQ(LoadLibraryW(u"MODPROBEA.dll"), loaded);
  FreeLibrary(loaded);
  FreeLibrary(loaded);
}

TEST_F(ModuleTest, FilesThatAreNoModulesAndPathsOutsideTheRootAreRefused) {
  std::filesystem::create_directories(root_.path() + "/C/Bad");
  std::ofstream(root_.path() + "/C/Bad/Text.dll") << "just text";
  std::ofstream(root_.path() + "/C/Bad/Broken.dll") << "\x7f" "ELF and nothing a loader can use";
  std::ofstream(root_.path() + "/C/Bad/BadBundle.dll") << "KPLBNDL\x1a" "and a header that does not hold";
  std::filesystem::create_directories(root_.path() + "/C/Bad/Folder.dll");
  struct Case {
    const char16_t* name;
    DWORD error;
  } cases[] = {
      {u"C:\\Bad\\Text.dll", ERROR_BAD_EXE_FORMAT},
      {u"C:\\Bad\\Broken.dll", ERROR_BAD_EXE_FORMAT},
      {u"C:\\Bad\\BadBundle.dll", ERROR_BAD_EXE_FORMAT},
      {u"C:\\Bad\\Folder.dll", ERROR_MOD_NOT_FOUND},
      {u"C:\\Bad\\Missing.dll", ERROR_MOD_NOT_FOUND},
      {u"C:\\Bad\\..\\..\\..\\etc\\passwd.", ERROR_ACCESS_DENIED},
      {u"C:\\Bad\\Te<t.dll", ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(c.name), nullptr) << kpl::Utf8FromUtf16(c.name);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error)) << kpl::Utf8FromUtf16(c.name);
  }
}

TEST_F(ModuleTest, InitInstanceFalseFailsTheLoadWith1114AndTheLibraryIsClosed) {
  CWinApp settings(u"ModProbeA");
  settings.SetRegistryKey(u"Kpl Tests");
  ASSERT_TRUE(settings.WriteProfileInt(u"Settings", u"RefuseInit", 1));
  std::u16string path = Install("ModProbeA.dll");
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(path.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  // The refusal is answered with the detach call, as Windows does, so the application can clean up.
  EXPECT_EQ(AppEvents(), (std::vector<std::string>{"InitInstance ModProbeA", "ExitInstance ModProbeA"}));
  EXPECT_EQ(GetModuleHandleW(u"ModProbeA.dll"), nullptr);

  ASSERT_TRUE(settings.WriteProfileInt(u"Settings", u"RefuseInit", 0));
  HMODULE module = LoadLibraryW(path.c_str());
  ASSERT_NE(module, nullptr);
  // A fresh copy: its application object starts anew.
  EXPECT_EQ(Bind<IntFn>(module, "ProbeLevel")(), 1);
  FreeLibrary(module);
}

// Waits (real time, bounded) until the module state's running threads are exactly `ids`.
bool RunningThreadsBecome(const AFX_MODULE_STATE* state, const std::vector<DWORD>& ids) {
  for (int i = 0; i < 5000; ++i) {
    if (kpl::ui::RunningThreadsOf(state) == ids) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST_F(ModuleTest, AThreadOfTheModuleStillRunningWhenItUnloadsIsJournaledAsAnError) {
  HMODULE module = LoadLibraryW(Install("ModProbeA.dll").c_str());
  ASSERT_NE(module, nullptr);
  const AFX_MODULE_STATE* state = Bind<StateFn>(module, "ProbeModuleState")();
  auto start = Bind<StartThreadFn>(module, "ProbeStartThread");
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const AFX_THREADPROC waits = [](LPVOID event) -> UINT { return WaitForSingleObject(event, INFINITE); };
  const AFX_THREADPROC ends = [](LPVOID) -> UINT { return 0; };

  const DWORD ended = start(ends, nullptr);
  const DWORD running = start(waits, release);
  ASSERT_NE(ended, 0u);
  ASSERT_NE(running, 0u);
  ASSERT_TRUE(RunningThreadsBecome(state, {running}));  // a thread that ended is no longer counted
  EXPECT_TRUE(FreeLibrary(module));
  std::vector<std::string> errors;
  for (const kpl::test::JournalEntry& e : kpl::test::journal())
    if (e.category == "error") errors.push_back(e.api + ": " + kpl::Utf8FromUtf16(e.text));
  EXPECT_EQ(errors, (std::vector<std::string>{"DllMain: CWinThread of thread " + std::to_string(running) +
                                              " still runs while its module unloads"}));
  SetEvent(release);
  EXPECT_TRUE(RunningThreadsBecome(state, {}));
  CloseHandle(release);
}

TEST_F(ModuleTest, ProfileValuesAreCreatedWrittenBackAndSurviveARestart) {
  const std::string registry = root_.path() + "/registry";
  std::u16string path = Install("ModProbeA.dll");
  HMODULE module = LoadLibraryW(path.c_str());
  ASSERT_NE(module, nullptr);
  FreeLibrary(module);
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CURRENT_USER, u"Software\\Kpl Tests"),
            "HKEY_CURRENT_USER\\Software\\Kpl Tests\n"
            "HKEY_CURRENT_USER\\Software\\Kpl Tests\\ModProbeA\n"
            "HKEY_CURRENT_USER\\Software\\Kpl Tests\\ModProbeA\\Settings\n"
            "  \"Level\" = REG_DWORD 0x00000001\n"
            "  \"Label\" = REG_SZ \"plain\"\n");

  CWinApp user(u"ModProbeA");
  user.SetRegistryKey(u"Kpl Tests");
  ASSERT_TRUE(user.WriteProfileInt(u"Settings", u"Level", 3));

  kpl::test::useRegistryDir(registry);  // a restart: the registry is read from its file again
  module = LoadLibraryW(path.c_str());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(Bind<IntFn>(module, "ProbeLevel")(), 3);
  FreeLibrary(module);
  kpl::test::useRegistryDir(registry);
  EXPECT_EQ(user.GetProfileInt(u"Settings", u"Level", 0), 3u);
  EXPECT_EQ(user.GetProfileString(u"Settings", u"Label"), CString(u"plain"));
}

TEST_F(ModuleTest, ManageStateNestsAcrossDeliverablesAndRestoresTheCallersResourceHandle) {
  HMODULE a = LoadLibraryW(Install("ModProbeA.dll").c_str());
  HMODULE b = LoadLibraryW(Install("ModProbeB.dll").c_str());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const HINSTANCE hostResources = AfxGetResourceHandle();
  EXPECT_EQ(hostResources, GetModuleHandleW(nullptr));

  // A makes a bundle current and calls into B, which sees its own resources; back in A, A's bundle.
  const HINSTANCE bundle = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x7770));
  HINSTANCE inside = nullptr, after = nullptr;
  Bind<NestFn>(a, "ProbeNest")(bundle, Bind<HandleFn>(b, "ProbeResourceHandle"), &inside, &after);
  EXPECT_EQ(inside, b);
  EXPECT_EQ(after, bundle);
  EXPECT_EQ(AfxGetResourceHandle(), hostResources);

  // The current state belongs to the thread: another thread, meanwhile, is in the host's.
  static HINSTANCE seenByOtherThread;
  HandleFn fromOtherThread = [] {
    std::thread([] { seenByOtherThread = AfxGetResourceHandle(); }).join();
    return AfxGetResourceHandle();
  };
  Bind<NestFn>(a, "ProbeNest")(bundle, fromOtherThread, &inside, &after);
  EXPECT_EQ(inside, bundle);
  EXPECT_EQ(seenByOtherThread, hostResources);
  FreeLibrary(a);
  FreeLibrary(b);
}

TEST_F(ModuleTest, RunTimeClassesAreFoundByNameInTheCurrentModule) {
  HMODULE a = LoadLibraryW(Install("ModProbeA.dll").c_str());
  HMODULE b = LoadLibraryW(Install("ModProbeB.dll").c_str());
  CObject* thing = Bind<CreateFn>(a, "ProbeCreateByName")("CProbeThing");
  ASSERT_NE(thing, nullptr);
  EXPECT_EQ(thing->GetRuntimeClass(), Bind<ClassFn>(a, "ProbeThingClass")());
  EXPECT_TRUE(thing->IsKindOf(RUNTIME_CLASS(CObject)));
  // The same class name in another deliverable is another class.
  EXPECT_FALSE(thing->IsKindOf(Bind<ClassFn>(b, "ProbeThingClass")()));
  delete thing;
  // The platform's classes are known everywhere; a deliverable's only under its own state.
  CObject* app = Bind<CreateFn>(a, "ProbeCreateByName")("CWinApp");
  EXPECT_EQ(app, nullptr);  // known, but not creatable by class
  EXPECT_EQ(CRuntimeClass::FromName("CWinApp"), RUNTIME_CLASS(CWinApp));
  EXPECT_EQ(CRuntimeClass::FromName("CProbeThing"), nullptr);
  EXPECT_EQ(Bind<CreateFn>(a, "ProbeCreateByName")("CNoSuchThing"), nullptr);
  FreeLibrary(a);
  FreeLibrary(b);
}

TEST_F(ModuleTest, ALibraryLinkedAtBuildTimeIsAttachedAtItsFirstManageState) {
  EXPECT_EQ(GetModuleHandleW(u"ModLinked.dll"), nullptr);  // nobody has entered it yet
  EXPECT_EQ(LinkedInitCount(), 1);
  EXPECT_EQ(LinkedInitCount(), 1);
  HMODULE linked = GetModuleHandleW(u"ModLinked.dll");
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(LinkedInstance(), linked);
  EXPECT_EQ(std::u16string(LinkedAppName()), u"ModLinked");
  // It lives in the build folder, outside the root: it answers a name beside the host executable.
  EXPECT_EQ(FileNameOf(linked), u"C:\\Program Files\\Host\\ModLinked.dll");
  // Loading it by name finds it; freeing never unloads what the link holds.
  EXPECT_EQ(LoadLibraryW(u"modlinked.dll"), linked);
  EXPECT_TRUE(FreeLibrary(linked));
  EXPECT_TRUE(FreeLibrary(linked));
  EXPECT_EQ(GetModuleHandleW(u"ModLinked.dll"), linked);
  EXPECT_EQ(LinkedInitCount(), 1);
}

TEST_F(ModuleTest, TheExecutablesOwnStateIsTheHostModule) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  EXPECT_EQ(AfxGetModuleState(), AfxGetStaticModuleState());
  EXPECT_EQ(AfxGetInstanceHandle(), GetModuleHandleW(nullptr));
}

// From start-up the loader reads bundles with the resource module's readers: a compiled language bundle
// loads as a data module, and a library's embedded resources come with it.
TEST_F(ModuleTest, CompiledBundlesAndEmbeddedResourcesComeWithTheirModules) {
  HMODULE a = LoadLibraryW(Install("ModProbeA.dll").c_str());
  HMODULE b = LoadLibraryW(Install("ModProbeB.dll").c_str());
  ASSERT_NE(a, nullptr);
  std::shared_ptr<kpl::res::Bundle> own = kpl::dl::ModuleResources(a);
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(own->HasType(kpl::res::ResName(6)));  // its string table
  EXPECT_EQ(kpl::dl::ModuleResources(b), nullptr);   // it carries none

  std::u16string french = Install("ModProbeAFRA.dll");
  for (DWORD flags : {0u, static_cast<DWORD>(LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)}) {
    HMODULE bundle = LoadLibraryExW(french.c_str(), nullptr, flags);
    ASSERT_NE(bundle, nullptr);
    std::shared_ptr<kpl::res::Bundle> resources = kpl::dl::ModuleResources(bundle);
    ASSERT_NE(resources, nullptr);
    std::vector<const kpl::res::ResourceEntry*> block = resources->Languages(kpl::res::ResName(6), kpl::res::ResName(1));
    ASSERT_EQ(block.size(), 1u);
    EXPECT_EQ(block[0]->language, 0x040C);
    EXPECT_EQ(GetProcAddress(bundle, "DllMain"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(bundle));
  }
  FreeLibrary(a);
  FreeLibrary(b);
}

// A stand-in for a bundle: the hooks below answer it for files that start with "KPLFAKE".
struct FakeBundle {
  std::string bytes;
};

class DataModuleTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    previous_ = kpl::dl::SetBundleHooks(
        [this](const std::string& posixPath) -> std::shared_ptr<kpl::res::Bundle> {
          std::ifstream in(posixPath, std::ios::binary);
          std::string bytes((std::istreambuf_iterator<char>(in)), {});
          if (bytes.rfind("KPLFAKE", 0) != 0) return nullptr;
          return Wrap(std::make_shared<FakeBundle>(FakeBundle{bytes}));
        },
        [this](const void* data, size_t size) {
          return Wrap(std::make_shared<FakeBundle>(FakeBundle{std::string(static_cast<const char*>(data), size)}));
        });
  }
  void TearDown() override {
    kpl::dl::SetBundleHooks(previous_.first, previous_.second);
    ModuleTest::TearDown();
  }

  // The bundle type belongs to the resource module; the loader only keeps the pointer.
  std::shared_ptr<kpl::res::Bundle> Wrap(std::shared_ptr<FakeBundle> fake) {
    last_ = fake;
    return std::shared_ptr<kpl::res::Bundle>(fake, reinterpret_cast<kpl::res::Bundle*>(fake.get()));
  }
  static const FakeBundle* Unwrap(const std::shared_ptr<kpl::res::Bundle>& bundle) {
    return reinterpret_cast<const FakeBundle*>(bundle.get());
  }

  std::weak_ptr<FakeBundle> last_;
  std::pair<kpl::dl::OpenBundleFile, kpl::dl::OpenBundleMemory> previous_;
};

TEST_F(DataModuleTest, ABundleLoadsAsADataModuleWithResourcesAndNoCode) {
  std::filesystem::create_directories(root_.path() + "/C/Res");
  std::ofstream(root_.path() + "/C/Res/ProbeFRA.dll") << "KPLFAKE french";
  for (DWORD flags : {0u, static_cast<DWORD>(LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)}) {
    HMODULE module = LoadLibraryExW(u"C:\\res\\probefra.dll", nullptr, flags);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Unwrap(kpl::dl::ModuleResources(module))->bytes, "KPLFAKE french");
    EXPECT_EQ(FileNameOf(module), u"C:\\Res\\ProbeFRA.dll");
    EXPECT_EQ(GetModuleHandleW(u"ProbeFRA.dll"), module);
    EXPECT_EQ(GetProcAddress(module, "DllMain"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_TRUE(last_.expired());  // the record dropped its bundle
    EXPECT_EQ(kpl::dl::ModuleResources(module), nullptr);
  }
}

TEST_F(DataModuleTest, ALibraryOpenedForItsResourcesStartsAtItsFirstFullLoad) {
  std::u16string path = Install("ModProbeA.dll");
  const DWORD dataOnly = LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;
  HMODULE data = LoadLibraryExW(path.c_str(), nullptr, dataOnly);
  ASSERT_NE(data, nullptr);
  EXPECT_NE(kpl::dl::ModuleResources(data), nullptr);
  EXPECT_TRUE(AppEvents().empty());
  HMODULE full = LoadLibraryW(path.c_str());
  EXPECT_EQ(full, data);
  EXPECT_EQ(AppEvents(), std::vector<std::string>{"InitInstance ModProbeA"});
  FreeLibrary(data);
  EXPECT_EQ(AppEvents().size(), 1u);
  FreeLibrary(full);
  EXPECT_EQ(AppEvents(), (std::vector<std::string>{"InitInstance ModProbeA", "ExitInstance ModProbeA"}));
}

// A load for resources only reads the library's embedded resources from its file: the library is not mapped,
// so none of its code runs and nothing of it can be called until a full load.
TEST_F(ModuleTest, ALibraryLoadedForItsResourcesIsNeitherMappedNorStarted) {
  const std::u16string path = Install("ModProbeA.dll");
  const std::string posix = root_.path() + "/" + kTestFolder + "/ModProbeA.dll";
  HMODULE data = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(dlopen(posix.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  std::shared_ptr<kpl::res::Bundle> resources = kpl::dl::ModuleResources(data);
  ASSERT_NE(resources, nullptr);
  EXPECT_TRUE(resources->HasType(kpl::res::ResName(6)));  // its string table, as a full load has it
  EXPECT_EQ(GetProcAddress(data, "ProbeApp"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetModuleHandleW(path.c_str()), data);
  EXPECT_TRUE(AppEvents().empty());
  EXPECT_TRUE(FreeLibrary(data));
  EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);
  EXPECT_TRUE(AppEvents().empty());
}

// Damaged library files loaded for their resources fail cleanly (or load without resources); none is
// followed outside the file.
TEST_F(ModuleTest, DamagedLibraryFilesLoadedForResourcesFailCleanly) {
  Install("ModProbeA.dll");
  const std::string folder = root_.path() + "/" + kTestFolder;
  std::ifstream in(folder + "/ModProbeA.dll", std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(whole.size(), 4096u);
  struct Damage {
    const char* what;
    size_t at;  // where the bytes are overwritten with 0xFF, or the length the file is cut to
    bool cut;
  };
  const Damage damages[] = {
      {"only the magic", 4, true},        {"half a header", 32, true},
      {"no section headers", whole.size() / 2, true}, {"the last byte gone", whole.size() - 1, true},
      {"section header offset", 0x28, false},         {"section count", 0x3C, false},
      {"string table index", 0x3E, false},            {"section headers", whole.size() - 40, false},
  };
  for (const Damage& damage : damages) {
    std::string bytes = damage.cut ? whole.substr(0, damage.at) : whole;
    if (!damage.cut)
      for (size_t i = damage.at; i < damage.at + 4 && i < bytes.size(); ++i) bytes[i] = '\xFF';
    std::ofstream(folder + "/Damaged.dll", std::ios::binary | std::ios::trunc) << bytes;
    SetLastError(0);
    HMODULE module = LoadLibraryExW(u"C:\\Program Files\\Kpl Tests\\Damaged.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT)) << damage.what;
    } else {
      EXPECT_EQ(GetProcAddress(module, "ProbeApp"), nullptr) << damage.what;
      EXPECT_TRUE(FreeLibrary(module)) << damage.what;
    }
    EXPECT_TRUE(AppEvents().empty()) << damage.what;
  }
}

}  // namespace

namespace {

// A full load reads the library's program headers before the loader maps it: a file cut short inside what would
// be mapped (which killed the process at the first touch of the missing pages) is refused with the size it
// needs, and a named pipe in a library's place is refused without waiting for a writer. The libraries a
// library needs are read from its file without loading it.
TEST_F(ModuleTest, ALibraryCutShortOrAPipeInItsPlaceIsRefusedBeforeItIsMapped) {
  const std::u16string intact = Install("ModProbeA.dll");
  std::vector<std::u16string> needed;
  ASSERT_TRUE(kpl::dl::NeededLibraries(intact, needed));
  EXPECT_NE(std::find(needed.begin(), needed.end(), u"libkpl_platform.so"), needed.end());
  const std::string folder = root_.path() + "/" + kTestFolder;
  std::ifstream in(folder + "/ModProbeA.dll", std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string damaged = folder + "/Damaged.dll";
  const std::u16string damagedName = u"C:\\Program Files\\Kpl Tests\\Damaged.dll";
  for (const bool pipe : {false, true}) {
    const char* what = pipe ? "a named pipe" : "cut short";
    std::filesystem::remove(damaged);
    if (pipe) ASSERT_EQ(mkfifo(damaged.c_str(), 0600), 0);
    else {
      const size_t mapped = kpl::test::MappedExtent(whole);
      ASSERT_GT(mapped, 0u);
      std::ofstream(damaged, std::ios::binary | std::ios::trunc) << whole.substr(0, mapped - 1);
    }
    kpl::test::clearJournal();
    for (const DWORD flags : {0u, static_cast<DWORD>(LOAD_LIBRARY_AS_DATAFILE)}) {
      SetLastError(0);
      EXPECT_EQ(LoadLibraryExW(damagedName.c_str(), nullptr, flags), nullptr) << what << " " << flags;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT)) << what << " " << flags;
    }
    std::string journalled;
    for (const kpl::test::JournalEntry& entry : kpl::test::journal())
      if (entry.category == "module") journalled += kpl::Utf8FromUtf16(entry.text) + "\n";
    EXPECT_NE(journalled.find(pipe ? "no regular file (a named pipe)" : "the file is cut short"), std::string::npos)
        << what << "\n" << journalled;
    EXPECT_FALSE(kpl::dl::NeededLibraries(damagedName, needed)) << what;
    EXPECT_TRUE(AppEvents().empty()) << what;
  }
}

// What a process read of a library before it loads it (what it needs, whether the loader could map it whole)
// holds only while the file stays as it was: one cut short in place afterwards, the same file still, is refused
// at its load as one cut short from the start is.
TEST_F(ModuleTest, ALibraryCutShortInPlaceAfterItWasReadIsRefusedAtItsLoad) {
  const std::u16string checked = Install("ModProbeA.dll", kTestFolder, "Checked.dll");
  std::vector<std::u16string> needed;
  ASSERT_TRUE(kpl::dl::NeededLibraries(checked, needed));
  const std::string file = root_.path() + "/" + kTestFolder + "/Checked.dll";
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  // Its headers stay; what the loader maps of it does not.
  std::filesystem::resize_file(file, 8192);
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  ASSERT_EQ(after.st_ino, before.st_ino);
  kpl::test::clearJournal();
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(checked.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
  std::string journalled;
  for (const kpl::test::JournalEntry& entry : kpl::test::journal())
    if (entry.category == "module") journalled += kpl::Utf8FromUtf16(entry.text) + "\n";
  EXPECT_NE(journalled.find("the file is cut short"), std::string::npos) << journalled;
  EXPECT_FALSE(kpl::dl::NeededLibraries(checked, needed));
  EXPECT_TRUE(AppEvents().empty());
}

}  // namespace
