/*
 * Drives COM activation through its public calls and watches the HRESULT, whether the server
 * library is loaded, and the counts the server keeps. Tests on the fixture start inside an
 * apartment, so one that leaves it has to enter again before it ends. The apartment test has no
 * fixture and balances its own entries. Libraries that a test installs itself are unregistered at
 * its end, after COM has let go of them.
 */
#include <cstring>
#include <thread>

#include "com/classes.h"
#include "comtest.h"

namespace activation_tests {
namespace {

using namespace comtest;

class Activation : public ComTest {};

// Follows one library through load, reuse, refusal to unload, unload and reload.
TEST_F(Activation, ServerIsLoadedOnceAndFreedWhenItSaysItCanUnload) {
  ICounter* first = nullptr;
  ASSERT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_INPROC_SERVER, KPL_UUIDOF(ICounter),
                             reinterpret_cast<void**>(&first)),
            S_OK);
  // A second creation does not load the library again: a load would fail now.
  kpl::test::faults().failNext("LoadLibraryW", 1, E_FAIL, ERROR_ACCESS_DENIED);
  ICounter* second = nullptr;
  ASSERT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&second)), S_OK);
  // The fault is still waiting, so LoadLibraryW was not called for the second object.
  EXPECT_EQ(kpl::test::faults().pending("LoadLibraryW"), 1);
  // The unused fault has to go, or the reload at the end of this test would take it.
  kpl::test::faults().clear();
  EXPECT_NE(first, second);
  // Both creations reached the server, although only the first one loaded it.
  EXPECT_EQ(server().objects, 2);
  EXPECT_EQ(server().factoryCalls, 2);
  EXPECT_TRUE(IsLoaded(kServerName));

  CoFreeUnusedLibraries();  // objects alive: the server says S_FALSE
  EXPECT_TRUE(IsLoaded(kServerName));
  LONG total = 0;
  EXPECT_EQ(second->Add(5, &total), S_OK);
  EXPECT_EQ(total, 5);
  // Both objects must be gone before the server agrees to unload.
  first->Release();
  second->Release();

  // One CoFreeUnusedLibraries frees the module completely: COM held a single reference for both creations.
  CoFreeUnusedLibraries();
  EXPECT_FALSE(IsLoaded(kServerName));

  // The next creation loads it again.
  IUnknown* again = nullptr;
  ASSERT_EQ(CreateUnknown(kCounterClass, &again, CLSCTX_SERVER), S_OK);
  EXPECT_TRUE(IsLoaded(kServerName));
  again->Release();
}

// Entries are counted: the fixture's is the first and CoInitialize here makes two. The first
// CoUninitialize leaves one and the library stays; the second reaches zero and frees it, with no
// CoFreeUnusedLibraries call.
TEST_F(Activation, LastApartmentEndFreesLibrariesEvenWithoutAsking) {
  IUnknown* object = nullptr;
  ASSERT_EQ(CreateUnknown(kCounterClass, &object, CLSCTX_INPROC_SERVER), S_OK);
  object->Release();
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);  // a second entry of the same thread
  CoUninitialize();
  EXPECT_TRUE(IsLoaded(kServerName)) << "the thread is still inside its first entry";
  CoUninitialize();
  EXPECT_FALSE(IsLoaded(kServerName));
  EXPECT_EQ(CoInitialize(nullptr), S_OK);  // for TearDown
}

TEST_F(Activation, FailuresGiveTheWindowsAnswers) {
  const CLSID unknownClass = kpl::com::GuidLiteral("{00000000-1111-2222-3333-444444444444}");
  const CLSID noExportClass = kpl::com::GuidLiteral("{A0000000-1111-2222-3333-444444444444}");
  const CLSID missingLibraryClass = kpl::com::GuidLiteral("{B0000000-1111-2222-3333-444444444444}");
  // This library is installed without the export. Absent.dll is registered below but never
  // installed, so loading it fails.
  InstallServer(u"NoFactory.dll", false);
  RegisterServerClass(u"{A0000000-1111-2222-3333-444444444444}", u"C:\\Kpl\\NoFactory.dll");
  RegisterServerClass(u"{B0000000-1111-2222-3333-444444444444}", u"C:\\Kpl\\Absent.dll");
  struct Case {
    const char* what;
    CLSID clsid;
    DWORD context;
    HRESULT expected;
  } cases[] = {
      {"unregistered class", unknownClass, CLSCTX_ALL, REGDB_E_CLASSNOTREG},
      {"library without DllGetClassObject", noExportClass, CLSCTX_ALL, CO_E_ERRORINDLL},
      {"library that cannot be loaded", missingLibraryClass, CLSCTX_ALL, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {"out-of-process context only", kCounterClass, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    // A non-null start value, never dereferenced, shows that a failed creation sets the result to
    // null.
    IUnknown* object = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(CreateUnknown(c.clsid, &object, c.context), c.expected) << c.what;
    EXPECT_EQ(object, nullptr) << c.what;
  }
  EXPECT_EQ(CO_E_ERRORINDLL, KPL_HR(0x800401F9));
  EXPECT_FALSE(IsLoaded(u"NoFactory.dll")) << "a library without the export is not kept";
  // The class factory's own answers come through.
  IUnknown* aggregated = nullptr;
  // The fixture's address serves merely as a non-null outer object. It is no IUnknown, so this
  // relies on the factory refusing before it calls anything on it.
  EXPECT_EQ(CoCreateInstance(kCounterClass, reinterpret_cast<IUnknown*>(this), CLSCTX_ALL, IID_IUnknown,
                             reinterpret_cast<void**>(&aggregated)),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&aggregated)),
            E_NOINTERFACE);
  // The request for an interface the counter lacks must not leave a half-created object behind.
  EXPECT_EQ(server().objects, 0);
  EXPECT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_INVALIDARG);
  kpl::dl::UnregisterPseudoModule(u"NoFactory.dll");
}

// Apartments belong to threads: the fixture's entry on the main thread does not help the worker,
// and an entry the worker has already left does not count either.
TEST_F(Activation, ThreadWithoutApartmentIsRefused) {
  // The start values are successes, so a call that was never made fails the checks below. That
  // covers the worker failing to enter its apartment.
  HRESULT created = S_OK, classObject = S_OK, afterLeaving = S_OK;
  std::thread worker([&] {
    IUnknown* object = nullptr;
    created = CreateUnknown(kCounterClass, &object);
    classObject =
        CoGetClassObject(kCounterClass, CLSCTX_ALL, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&object));
    if (CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) == S_OK) {
      CoUninitialize();
      afterLeaving = CreateUnknown(kCounterClass, &object);
    }
  });
  worker.join();
  EXPECT_EQ(created, CO_E_NOTINITIALIZED);
  EXPECT_EQ(classObject, CO_E_NOTINITIALIZED);
  EXPECT_EQ(afterLeaving, CO_E_NOTINITIALIZED);
  EXPECT_TRUE(IsLoaded(kServerName) == false) << "nothing was loaded for the refused calls";
}

// The count on this thread goes to 1 with CoInitializeEx and 2 with OleInitialize. The two refused
// calls add nothing, so OleUninitialize and one CoUninitialize bring it back to 0.
TEST(Apartments, EntriesAreCountedPerThreadAndKeepTheirModel) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  EXPECT_EQ(CoInitializeEx(reinterpret_cast<void*>(1), COINIT_APARTMENTTHREADED), E_INVALIDARG);
  HRESULT other = S_FALSE;
  std::thread([&] {
    other = CoInitialize(nullptr);  // another thread has its own apartment
    CoUninitialize();
  }).join();
  EXPECT_EQ(other, S_OK);
  OleUninitialize();
  CoUninitialize();
  CoUninitialize();  // one too many: nothing happens
  // S_OK proves that the count is back at zero: with an entry left over, the other model would be
  // refused with RPC_E_CHANGED_MODE as above.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
}

TEST_F(Activation, ClassObjectComesFromTheServerAndKeepsItLoaded) {
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(kCounterClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  // No counter has been created yet, so the lock is what makes the server refuse to unload.
  CoFreeUnusedLibraries();
  EXPECT_TRUE(IsLoaded(kServerName)) << "a locked server stays";
  CComPtr<ICounter> counter;
  EXPECT_EQ(counter.CoCreateInstance(kCounterClass), S_OK);
  counter.Release();
  factory->LockServer(FALSE);
  CoFreeUnusedLibraries();
  EXPECT_FALSE(IsLoaded(kServerName));
}

// The general fault is taken before the one armed for a class. The four creations give the general
// failure, the normal answer for the other class, the class failure, and then success.
TEST_F(Activation, InjectedFailuresComeFirstAndAreJournaled) {
  const CLSID otherClass = kpl::com::GuidLiteral("{00000000-1111-2222-3333-444444444444}");
  kpl::test::faults().failNext("CoCreateInstance", 1, E_OUTOFMEMORY);
  kpl::test::failNextCreate(kCounterClass, E_ACCESSDENIED);
  IUnknown* object = nullptr;
  EXPECT_EQ(CreateUnknown(kCounterClass, &object), E_OUTOFMEMORY);
  // The per-class failure waits for its class.
  EXPECT_EQ(CreateUnknown(otherClass, &object), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CreateUnknown(kCounterClass, &object), E_ACCESSDENIED);
  EXPECT_EQ(object, nullptr);
  ASSERT_EQ(CreateUnknown(kCounterClass, &object), S_OK);
  object->Release();
  int faults = 0;
  for (const auto& entry : kpl::test::journal())
    if (entry.category == "fault" && entry.api.starts_with("CoCreateInstance")) ++faults;
  EXPECT_EQ(faults, 2);
}

TEST_F(Activation, RegistryNamesAreCaseInsensitiveAndBuiltInClassesNeedNoEntry) {
  const CLSID lowerClass = kpl::com::GuidLiteral("{c0000000-aaaa-bbbb-cccc-dddddddddddd}");
  InstallServer(u"Lower.dll");
  // The key names and the class id are written in unusual case on purpose; the lookup has to find
  // them all the same.
  WriteClassesRoot(u"clsid\\{c0000000-aaaa-bbbb-cccc-dddddddddddd}\\InProcServer32", u"Lower.dll");
  IUnknown* object = nullptr;
  // The server refuses the class id (it serves only the counter), so reaching it proves the lookup worked.
  EXPECT_EQ(CreateUnknown(lowerClass, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_TRUE(IsLoaded(u"Lower.dll"));

  const CLSID builtIn = kpl::com::GuidLiteral("{D0000000-AAAA-BBBB-CCCC-DDDDDDDDDDDD}");
  // No registry entry is written for this class, so the registration here is the only way to its
  // library.
  kpl::com::RegisterBuiltInClass(builtIn, u"BuiltIn.dll");
  InstallServer(u"BuiltIn.dll");
  EXPECT_EQ(CreateUnknown(builtIn, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_TRUE(IsLoaded(u"BuiltIn.dll"));
  kpl::com::UnregisterBuiltInClass(builtIn);
  // The library is still loaded at this point: what counts is the registration of the class, not
  // the presence of its module.
  EXPECT_EQ(CreateUnknown(builtIn, &object), REGDB_E_CLASSNOTREG);
  CoUninitialize();  // frees both while the pseudo-modules still exist
  EXPECT_FALSE(IsLoaded(u"Lower.dll"));
  kpl::dl::UnregisterPseudoModule(u"Lower.dll");
  kpl::dl::UnregisterPseudoModule(u"BuiltIn.dll");
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
}

// Strings returned by ProgIDFromCLSID and StringFromCLSID belong to the caller, who frees them
// with CoTaskMemFree.
TEST_F(Activation, ProgIdsRoundTrip) {
  CLSID found = GUID_NULL;
  ASSERT_EQ(CLSIDFromProgID(u"Kpl.Counter.1", &found), S_OK);
  EXPECT_TRUE(found == kCounterClass);
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(found, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"Kpl.Counter.1");
  CoTaskMemFree(progId);

  // CLSIDFromString takes the braced form or a ProgID; failures leave the result alone.
  found = GUID_NULL;
  // The upper-case spelling must find the same ProgID.
  EXPECT_EQ(CLSIDFromString(u"KPL.COUNTER.1", &found), S_OK);
  EXPECT_TRUE(found == kCounterClass);
  // An unknown name, a name that would reach into a subkey if used as a registry path, an empty
  // text, and a braced id cut short.
  const char16_t* refused[] = {u"Kpl.Unknown", u"Kpl.Counter.1\\CLSID", u"", u"{5A1B2C3D-4E5F}"};
  for (const char16_t* text : refused) {
    CLSID untouched = GUID_NULL;
    EXPECT_EQ(CLSIDFromString(text, &untouched), CO_E_CLASSSTRING) << kpl::Utf8FromUtf16(text);
    EXPECT_TRUE(untouched == GUID_NULL);
  }
  EXPECT_EQ(CLSIDFromProgID(u"Kpl.Unknown", &found), CO_E_CLASSSTRING);
  EXPECT_EQ(ProgIDFromCLSID(GUID_NULL, &progId), REGDB_E_CLASSNOTREG);
  // The variable still held the address freed above, so null shows that the failed call cleared
  // it.
  EXPECT_EQ(progId, nullptr);

  LPOLESTR text = nullptr;
  ASSERT_EQ(StringFromCLSID(kCounterClass, &text), S_OK);
  EXPECT_EQ(std::u16string(text), kCounterClassText);
  CoTaskMemFree(text);

  // Created by ProgID through the smart pointers.
  CComPtr<ICounter> counter;
  EXPECT_EQ(counter.CoCreateInstance(u"Kpl.Counter.1"), S_OK);
  EXPECT_NE(counter.p, nullptr);
}

TEST(TaskMemory, ReallocGrowsKeepsAndZeroFrees) {
  auto* block = static_cast<char*>(CoTaskMemAlloc(4));
  ASSERT_NE(block, nullptr);
  // Four bytes take the terminator along, so the string comparison after the growth stays inside
  // the copied part.
  std::memcpy(block, "abc", 4);
  block = static_cast<char*>(CoTaskMemRealloc(block, 4096));
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "abc");
  // A size of zero frees the block and returns null, so it must not be freed again afterwards.
  EXPECT_EQ(CoTaskMemRealloc(block, 0), nullptr);
  CoTaskMemFree(nullptr);
  // An allocation of zero bytes still gives a real pointer, and that one does have to be freed.
  void* empty = CoTaskMemAlloc(0);
  EXPECT_NE(empty, nullptr);
  CoTaskMemFree(empty);
}

}  // namespace
}  // namespace activation_tests
