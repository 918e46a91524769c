/*
 * Checks the loading of modules that are registered within the program itself rather than read
 * from disk. The fixture registers one such module, holding a single function, before each test
 * and removes it afterwards. The tests then go through the Win32 loader calls: they load by name,
 * bind the function, free the module and compare the last error after a failed call.
 */
#include "support.h"
#include "sys/modules.h"

namespace {

int Twice(int x) { return 2 * x; }

class PseudoModules : public ::testing::Test {
 protected:
  void SetUp() override {
    kpl::dl::RegisterPseudoModule(u"kpltest.dll", {{"Twice", reinterpret_cast<void*>(&Twice)}});
  }
  void TearDown() override { kpl::dl::UnregisterPseudoModule(u"kpltest.dll"); }
};

TEST_F(PseudoModules, AreFoundByFileNameInAnyCaseWithOrWithoutFolder) {
  HMODULE plain = LoadLibraryW(u"kpltest.dll");
  ASSERT_NE(plain, nullptr);
  // A folder is dropped with either kind of slash, case is ignored and a missing extension counts
  // as .dll, so d:/x/KPLTEST comes down to kpltest.dll.
  const char16_t* sameNames[] = {u"KPLTEST.DLL", u"C:\\Windows\\System32\\KplTest.dll", u"kpltest", u"d:/x/KPLTEST"};
  for (const char16_t* name : sameNames) {
    HMODULE again = LoadLibraryW(name);
    EXPECT_EQ(again, plain) << kpl::Utf8FromUtf16(name);
    FreeLibrary(again);
  }
  EXPECT_EQ(LoadLibraryA("KplTest.DLL"), plain);
  EXPECT_EQ(LoadLibraryExW(u"kpltest.dll", nullptr, 0), plain);
  EXPECT_EQ(GetModuleHandleW(u"KPLTEST.dll"), plain);
  // Three references are open here, from LoadLibraryW, LoadLibraryA and LoadLibraryExW. The loop
  // freed its own, and GetModuleHandleW adds none.
  FreeLibrary(plain);
  FreeLibrary(plain);
  FreeLibrary(plain);
}

TEST_F(PseudoModules, ExportsAreBoundByNameAndMissingOnesReport127) {
  HMODULE module = LoadLibraryW(u"kpltest.dll");
  using TwiceFn = int (*)(int);
  auto twice = reinterpret_cast<TwiceFn>(GetProcAddress(module, "Twice"));
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice(21), 42);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(module, "twice"), nullptr);  // names are case-sensitive
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(1))), nullptr);  // ordinal
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  FreeLibrary(module);
}

TEST_F(PseudoModules, AreReferenceCounted) {
  HMODULE first = LoadLibraryW(u"kpltest.dll");
  HMODULE second = LoadLibraryW(u"kpltest.dll");
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandleW(u"kpltest.dll"), first);  // one reference left
  EXPECT_TRUE(FreeLibrary(second));
  // Null here also shows that the GetModuleHandleW call above took no reference.
  EXPECT_EQ(GetModuleHandleW(u"kpltest.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetProcAddress(first, "Twice"), nullptr);  // not loaded any more
}

TEST_F(PseudoModules, UnknownAndUninstalledNamesFail) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"nosuch.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryW(u"kpltest.dll.bak"), nullptr);
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);

  HMODULE loaded = LoadLibraryW(u"kpltest.dll");
  // TearDown unregisters the same name again after this test, so a second removal has to be
  // tolerated.
  kpl::dl::UnregisterPseudoModule(u"kpltest.dll");
  EXPECT_EQ(LoadLibraryW(u"kpltest.dll"), nullptr);
  EXPECT_NE(GetProcAddress(loaded, "Twice"), nullptr);  // what is loaded stays usable until freed
  EXPECT_TRUE(FreeLibrary(loaded));
}

TEST_F(PseudoModules, InjectedLoadFailure) {
  // The failure is armed for one call: the first load fails although the module is registered, and
  // the second succeeds.
  kpl::test::faults().failNext("LoadLibraryW", 1, E_FAIL, ERROR_MOD_NOT_FOUND);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"kpltest.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  HMODULE module = LoadLibraryW(u"kpltest.dll");
  EXPECT_NE(module, nullptr);
  FreeLibrary(module);
}

}  // namespace
