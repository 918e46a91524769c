// A page deliverable (PropPageProbe.dll, two classes on its registration list) installed under the file root,
// registered through its DllRegisterServer and created by class id through the COM runtime.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kpl/com.h"
#include "kpl/kpltest.h"
#include "prop_page_probe.h"

namespace prop_page_server_tests {
namespace {

using namespace probe;

// Loads the built library from a scoped file root and drives it both through its exports and
// through the COM runtime, then compares registry dumps, object counts and whether the library is
// still loaded. The registration list and its state live inside the library, so each test needs a
// fresh load and TearDown checks that nothing keeps it in memory. The bound export pointers are
// valid only while the library stays loaded. Tests that create objects by class id have to
// register the classes first.
constexpr char16_t kProbePath[] = u"C:\\Program Files\\Kpl Tests\\PropPageProbe.dll";
constexpr CLSID kUnlistedClass = kpl::com::GuidLiteral("{6F0D2B4A-1C3E-4A5B-8D7F-9E0A1B2C3D50}");

using ExportFn = HRESULT (*)();
using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
using CountFn = LONG (*)();

// The class keys of both classes as DllRegisterServer writes them, with the key names spelt as registered.
const std::string kRegisteredKeys = R"(HKEY_CLASSES_ROOT\CLSID
HKEY_CLASSES_ROOT\CLSID\{6f0d2b4a-1c3e-4a5b-8d7f-9e0a1b2c3d4e}
  @ = REG_SZ "Probe Panel"
HKEY_CLASSES_ROOT\CLSID\{6f0d2b4a-1c3e-4a5b-8d7f-9e0a1b2c3d4e}\InProcServer32
  @ = REG_SZ "C:\\Program Files\\Kpl Tests\\PropPageProbe.dll"
HKEY_CLASSES_ROOT\CLSID\{6F0D2B4A-1C3E-4A5B-8D7F-9E0A1B2C3D4F}
  @ = REG_SZ "Probe Dual Panel"
HKEY_CLASSES_ROOT\CLSID\{6F0D2B4A-1C3E-4A5B-8D7F-9E0A1B2C3D4F}\InProcServer32
  @ = REG_SZ "C:\\Program Files\\Kpl Tests\\PropPageProbe.dll"
)";

class PropPageServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    kpl::test::useInMemoryRegistry();
    kpl::test::faults().clear();
    // The folder C below the root stands for drive C:, so this is the place that kProbePath names.
    const std::filesystem::path folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "Kpl Tests";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(KPL_BIN_DIR) + "/PropPageProbe.dll", folder / "PropPageProbe.dll");
    HKEY classes = nullptr;  // present on every system
    ASSERT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, u"CLSID", &classes), ERROR_SUCCESS);
    RegCloseKey(classes);
    // A fresh load: the list and its flags start anew.
    ASSERT_EQ(GetModuleHandleW(kProbePath), nullptr);
    // Loading runs the library's static constructors, which fill the registration list before an
    // export is called.
    module_ = LoadLibraryW(kProbePath);
    ASSERT_NE(module_, nullptr);
    getClassObject_ = Bind<GetClassObjectFn>("DllGetClassObject");
    canUnloadNow_ = Bind<ExportFn>("DllCanUnloadNow");
    registerServer_ = Bind<ExportFn>("DllRegisterServer");
    unregisterServer_ = Bind<ExportFn>("DllUnregisterServer");
    liveObjects_ = Bind<CountFn>("ProbeLiveObjects");
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    // Comes first, so that a fault a test left pending cannot strike the cleanup calls.
    kpl::test::faults().clear();
    // After LeaveToCom the library may already be unloaded, and calling liveObjects_ would then
    // jump into freed memory.
    if (module_ != nullptr) {
      EXPECT_EQ(liveObjects_(), 0);
      FreeLibrary(module_);
    }
    CoUninitialize();  // the last apartment frees the libraries loaded for COM
    // A library still loaded here would carry its list state into the next test.
    EXPECT_EQ(GetModuleHandleW(kProbePath), nullptr);
    kpl::test::useInMemoryRegistry();
  }

  template <class Fn>
  Fn Bind(const char* name) {
    auto* entry = reinterpret_cast<Fn>(GetProcAddress(module_, name));
    // An ASSERT would not compile here, because it returns without a value. A missing export is
    // reported, and SetUp goes on with a null pointer.
    EXPECT_NE(entry, nullptr) << name;
    return entry;
  }
  // Drops the test's own reference, leaving the library to the COM runtime.
  void LeaveToCom() {
    FreeLibrary(module_);
    // Null tells TearDown that the reference is already given back, so it is not freed twice.
    module_ = nullptr;
  }
  static std::string ClassKeys() { return kpl::test::dumpRegistry(HKEY_CLASSES_ROOT, u"CLSID"); }
  static void CreateKey(const std::u16string& path, const char16_t* defaultValue = nullptr) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, path.c_str(), &key), ERROR_SUCCESS);
    if (defaultValue != nullptr) {
      EXPECT_EQ(RegSetValueW(key, nullptr, REG_SZ, defaultValue, 0), ERROR_SUCCESS);
    }
    RegCloseKey(key);
  }

  kpl::test::ScopedFileRoot root_;
  HMODULE module_ = nullptr;
  GetClassObjectFn getClassObject_ = nullptr;
  ExportFn canUnloadNow_ = nullptr, registerServer_ = nullptr, unregisterServer_ = nullptr;
  CountFn liveObjects_ = nullptr;
};

TEST_F(PropPageServerTest, RegisteringWritesExactlyTheClassKeys) {
  ASSERT_EQ(registerServer_(), S_OK);
  EXPECT_EQ(ClassKeys(), kRegisteredKeys);
  ASSERT_EQ(registerServer_(), S_OK);  // again: the same keys
  EXPECT_EQ(ClassKeys(), kRegisteredKeys);
}

TEST_F(PropPageServerTest, RegisteredClassesAreCreatedByClassIdInEitherLetterCase) {
  ASSERT_EQ(registerServer_(), S_OK);
  CComPtr<IProbePanel> panel, dual;
  ASSERT_EQ(panel.CoCreateInstance(kPanelClass), S_OK);  // registered in lower case
  ASSERT_EQ(dual.CoCreateInstance(kDualPanelClass), S_OK);  // registered in upper case
  LONG kind = 0, twice = 0;
  ASSERT_EQ(panel->GetKind(&kind), S_OK);
  EXPECT_EQ(kind, kPanelKind);
  ASSERT_EQ(dual->GetKind(&kind), S_OK);
  EXPECT_EQ(kind, kDualPanelKind);
  CComPtr<IProbeExtra> extra;
  ASSERT_EQ(dual.QueryInterface(&extra), S_OK);
  ASSERT_EQ(extra->Twice(21, &twice), S_OK);
  EXPECT_EQ(twice, 42);
  // Two objects, not three: extra is a further interface of the dual panel.
  EXPECT_EQ(liveObjects_(), 2);
}

TEST_F(PropPageServerTest, UnlistedClassesAreNotAvailable) {
  ASSERT_EQ(registerServer_(), S_OK);
  // Registered to the deliverable, but no record of its list accepts it.
  CreateKey(u"CLSID\\{6F0D2B4A-1C3E-4A5B-8D7F-9E0A1B2C3D50}\\InProcServer32", kProbePath);
  IUnknown* object = nullptr;
  // The runtime finds the key, loads the library and passes on its answer. The error therefore
  // comes from the list, unlike REGDB_E_CLASSNOTREG, which the runtime gives when the key itself
  // is missing.
  EXPECT_EQ(CoCreateInstance(kUnlistedClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&object)),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(getClassObject_(kUnlistedClass, IID_IClassFactory, reinterpret_cast<void**>(&object)),
            CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(PropPageServerTest, TheClassObjectAnswersOnlyTheFactoryInterfaces) {
  CComPtr<IUnknown> unknown;
  // Nothing was registered in this test: the export looks at the list, not at the registry.
  ASSERT_EQ(getClassObject_(kPanelClass, IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(unknown.QueryInterface(&factory), S_OK);
  CComPtr<IProbePanel> panel;
  ASSERT_EQ(factory->CreateInstance(nullptr, KPL_UUIDOF(IProbePanel), reinterpret_cast<void**>(&panel)), S_OK);
  // All three references go before the refused request below, so that a lock found after it can
  // only come from that request.
  panel.Release();
  factory.Release();
  unknown.Release();

  void* object = &module_;
  // IProbePanel belongs to the objects a factory makes, not to the factory itself.
  EXPECT_EQ(getClassObject_(kPanelClass, KPL_UUIDOF(IProbePanel), &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(canUnloadNow_(), S_OK) << "the factory that could not be handed out holds a lock";
}

TEST_F(PropPageServerTest, RefusedCreationsLeaveNothingAlive) {
  ASSERT_EQ(registerServer_(), S_OK);
  CComPtr<IUnknown> outer;
  ASSERT_EQ(outer.CoCreateInstance(kDualPanelClass), S_OK);
  void* object = &module_;
  EXPECT_EQ(CoCreateInstance(kPanelClass, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  // Aggregation was refused without leaving a second object behind.
  EXPECT_EQ(liveObjects_(), 1);  // the outer one only
  outer.Release();
  // The single panel does not answer IProbeExtra, so an object made for this request has to be
  // ended again.
  EXPECT_EQ(CoCreateInstance(kPanelClass, nullptr, CLSCTX_INPROC_SERVER, KPL_UUIDOF(IProbeExtra), &object),
            E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(liveObjects_(), 0);
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_F(PropPageServerTest, FactoriesObjectsAndServerLocksEachKeepTheDeliverable) {
  ASSERT_EQ(registerServer_(), S_OK);
  EXPECT_EQ(canUnloadNow_(), S_OK);
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(kPanelClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  CComPtr<IProbePanel> panel;
  ASSERT_EQ(factory->CreateInstance(nullptr, KPL_UUIDOF(IProbePanel), reinterpret_cast<void**>(&panel)), S_OK);
  factory.Release();
  EXPECT_EQ(canUnloadNow_(), S_FALSE);  // the panel and the server lock

  // From here on only the COM runtime holds the library: it frees it once the deliverable allows.
  CComPtr<IClassFactory> unlocker;
  // The factory that will take back the server lock is fetched while the test still holds the
  // library. It is a lock holder itself until it is released.
  ASSERT_EQ(getClassObject_(kPanelClass, IID_IClassFactory, reinterpret_cast<void**>(&unlocker)), S_OK);
  LeaveToCom();
  // The runtime asks DllCanUnloadNow before it frees a library. The panel, the server lock and the
  // unlocker all stand against it here.
  CoFreeUnusedLibraries();
  EXPECT_NE(GetModuleHandleW(kProbePath), nullptr);
  ASSERT_EQ(unlocker->LockServer(FALSE), S_OK);
  unlocker.Release();
  CoFreeUnusedLibraries();
  EXPECT_NE(GetModuleHandleW(kProbePath), nullptr) << "freed while a panel lives";
  panel.Release();
  // With the last holder gone the library is really unloaded, so the bound export pointers must
  // not be called from here on.
  CoFreeUnusedLibraries();
  EXPECT_EQ(GetModuleHandleW(kProbePath), nullptr);
}

TEST_F(PropPageServerTest, UnregisteringRemovesExactlyTheClassKeys) {
  CreateKey(u"CLSID\\{11111111-2222-3333-4444-555555555555}\\InProcServer32", u"C:\\Other.dll");
  // Taken with a foreign class present, so the comparison shows both that the own keys go and that
  // the other class is left alone.
  const std::string before = ClassKeys();
  ASSERT_EQ(registerServer_(), S_OK);
  // Whatever else was put below a class key goes with it.
  CreateKey(u"CLSID\\{6F0D2B4A-1C3E-4A5B-8D7F-9E0A1B2C3D4E}\\Implemented Categories\\{0}", u"x");
  ASSERT_EQ(unregisterServer_(), S_OK);
  EXPECT_EQ(ClassKeys(), before);
  EXPECT_EQ(unregisterServer_(), S_OK);  // nothing left to remove
  EXPECT_EQ(ClassKeys(), before);
  // Unregistered, the classes can no longer be created by class id.
  IUnknown* object = nullptr;
  EXPECT_EQ(CoCreateInstance(kPanelClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&object)),
            REGDB_E_CLASSNOTREG);
}

TEST_F(PropPageServerTest, AClassKeyThatCannotBeEmptiedFailsTheUnregistration) {
  ASSERT_EQ(registerServer_(), S_OK);
  // The deletion reads subkey names into a buffer that holds 127 characters and the terminator, so
  // 130 do not fit.
  const std::u16string longName(130, u'L');
  CreateKey(u"CLSID\\{6F0D2B4A-1C3E-4A5B-8D7F-9E0A1B2C3D4E}\\" + longName);
  EXPECT_EQ(unregisterServer_(), E_FAIL);
  const std::string classKey = "HKEY_CLASSES_ROOT\\CLSID\\{6f0d2b4a-1c3e-4a5b-8d7f-9e0a1b2c3d4e}";
  // InProcServer32 has been deleted, but the class key keeps its text because the long subkey is
  // still below it. The dump shows the spelling used at registration, not the one asked for.
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CLASSES_ROOT, u"CLSID\\{6F0D2B4A-1C3E-4A5B-8D7F-9E0A1B2C3D4E}"),
            classKey + "\n  @ = REG_SZ \"Probe Panel\"\n" + classKey + "\\" + std::string(130, 'L') + "\n");
}

TEST_F(PropPageServerTest, AFailedRegistrationKeepsWhatItWroteAndWritesNoMore) {
  // The list runs from the class registered last: the dual panel's key is created, its value fails.
  kpl::test::faults().failNext("RegSetValueExW", 1, E_FAIL, ERROR_ACCESS_DENIED);
  EXPECT_EQ(registerServer_(), E_FAIL);
  // The dual panel's key stands without a value or an InProcServer32 key, and the panel's key was
  // never begun.
  EXPECT_EQ(ClassKeys(),
            "HKEY_CLASSES_ROOT\\CLSID\nHKEY_CLASSES_ROOT\\CLSID\\{6F0D2B4A-1C3E-4A5B-8D7F-9E0A1B2C3D4F}\n");
}

// A registry call that fails ends the walk with E_FAIL and leaves the list unable to register or unregister
// until the deliverable is loaded again; its classes can still be created.
struct RegistryFailure {
  const char* api;
  // True puts the fault into DllRegisterServer, false into DllUnregisterServer after a
  // registration that worked.
  bool duringRegistration;
};

class PropPageRegistryFailureTest : public PropPageServerTest,
                                    public ::testing::WithParamInterface<RegistryFailure> {};

TEST_P(PropPageRegistryFailureTest, InvalidatesTheList) {
  const RegistryFailure failure = GetParam();
  if (!failure.duringRegistration) {
    // Has to succeed before the fault is set, or the fault would strike the registration instead.
    ASSERT_EQ(registerServer_(), S_OK);
  }
  kpl::test::faults().failNext(failure.api, 1, E_FAIL, ERROR_ACCESS_DENIED);
  EXPECT_EQ(failure.duringRegistration ? registerServer_() : unregisterServer_(), E_FAIL);
  // Shows that the walk really reached the failing call, so the E_FAIL above has the intended
  // cause.
  EXPECT_EQ(kpl::test::faults().pending(failure.api), 0);
  const std::string after = ClassKeys();
  // No fault is pending any more, so these failures come from the state the list has kept.
  EXPECT_EQ(registerServer_(), E_FAIL);
  EXPECT_EQ(unregisterServer_(), E_FAIL);
  EXPECT_EQ(ClassKeys(), after) << "an invalid list changed the registry";
  CComPtr<IClassFactory> factory;
  // Looking up a class does not depend on that state, so a factory is still handed out.
  EXPECT_EQ(getClassObject_(kDualPanelClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Calls, PropPageRegistryFailureTest,
                         ::testing::Values(RegistryFailure{"RegCreateKeyExW", true},
                                           RegistryFailure{"RegSetValueExW", true},
                                           RegistryFailure{"RegCloseKey", true},
                                           RegistryFailure{"RegOpenKeyExW", false},
                                           RegistryFailure{"RegCloseKey", false}),
                         [](const ::testing::TestParamInfo<RegistryFailure>& info) {
                           // RegCloseKey is listed for both directions, so the suffix is needed to
                           // keep the test names unique, as in RegCloseKey_Registering and
                           // RegCloseKey_Unregistering.
                           return std::string(info.param.api) +
                                  (info.param.duringRegistration ? "_Registering" : "_Unregistering");
                         });

}  // namespace
}  // namespace prop_page_server_tests
