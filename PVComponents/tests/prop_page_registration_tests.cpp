// The registration list, the class factory and the registry helpers, inside the test executable (which links
// its own copy of the list). The exports of a real deliverable are tested in prop_page_server_tests.cpp.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "PVComponents/PropPageClassFactory.h"
#include "PVComponents/PropPageComExports.h"
#include "kpl/afx.h"
#include "kpl/com.h"
#include "kpl/kpltest.h"

namespace {

// Exercises the class id helpers, the registration list, the class factory and the registry
// helpers by direct calls. Tests put local registration objects on the list, ask the exports for a
// factory and let it make small counted objects whose constructors record what was made and in
// which module state. The list, the module lock and the registry are shared by the whole process,
// so the fixtures reset the registry and check after each list or factory test that no object or
// lock is left. References must therefore be released before TearDown runs.
constexpr CLSID kClass = kpl::com::GuidLiteral("{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}");
// The same id as kClass in lower case, so a match has to ignore letter case.
constexpr char16_t kClassText[] = u"{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}";
// Differs from kClass in the last digit only, so a comparison that stops early would take one for
// the other.
constexpr CLSID kOtherClass = kpl::com::GuidLiteral("{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4E}");

LONG g_liveObjects = 0;
// Set by the constructor and never cleared on destruction, so it can still be read after the
// object is gone; 0 means that nothing was made since the last reset.
int g_lastKindMade = 0;
AFX_MODULE_STATE* g_stateWhenMade = nullptr;

// A test object that answers IUnknown only; like a panel, it holds a module lock while it lives.
template <int Kind>
class TestObject : public IUnknown {
 public:
  TestObject() {
    ++g_liveObjects;
    g_lastKindMade = Kind;
    g_stateWhenMade = AfxGetModuleState();
  }
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown) return E_NOINTERFACE;
    *object = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override {
    // Like the factory tests expect of a factory, an object takes its module lock with the first
    // reference, so one that is only constructed holds none.
    if (++m_references == 1) LockModule();
    return m_references;
  }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --m_references;
    if (left == 0) {
      // The object ends before the module lock goes, and the result comes from the local copy
      // because m_references no longer exists.
      delete this;
      UnlockModule();
    }
    return left;
  }

 protected:
  ~TestObject() override { --g_liveObjects; }

 private:
  ULONG m_references = 0;
};
using FirstObject = TestObject<1>;
using SecondObject = TestObject<2>;

// Objects whose construction fails.
struct OutOfMemoryObject : TestObject<3> {
  // The TestObject base is already complete when this throws, so its destructor runs and
  // g_liveObjects drops back. No reference was taken, so there is no module lock to give back.
  OutOfMemoryObject() { throw std::bad_alloc(); }
};
struct MemoryExceptionObject : TestObject<4> {
  MemoryExceptionObject() { AfxThrowMemoryException(); }
};
struct ClassLibraryFailureObject : TestObject<5> {
  // Thrown by pointer, as MFC exceptions are, so whoever catches it has to delete it. Being no
  // CMemoryException, it must come out as E_FAIL rather than E_OUTOFMEMORY.
  ClassLibraryFailureObject() { throw new CException(); }
};

BOOL MatchClass(REFCLSID clsid) { return ClsidMatchesText(clsid, kClassText); }

// The kind of object that the class factory handed out by the exports makes.
int KindMadeFor(REFCLSID clsid) {
  // Cleared first, so that a kind left by an earlier call cannot pass for the result of this one.
  g_lastKindMade = 0;
  IClassFactory* factory = nullptr;
  if (PVDllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK) return 0;
  IUnknown* object = nullptr;
  const HRESULT hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
  // The object does not need its factory any more, and releasing here covers the failure return
  // below as well.
  factory->Release();
  if (hr != S_OK) return 0;
  object->Release();
  return g_lastKindMade;
}

class PropPageListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kpl::test::useInMemoryRegistry();
    // A failed test may have left the count above zero; starting from 0 keeps that failure from
    // spreading to the next test.
    g_liveObjects = 0;
  }
  void TearDown() override {
    EXPECT_EQ(g_liveObjects, 0);
    EXPECT_EQ(CPVPropPageRegistration::CanUnloadNow(), S_OK) << "a module lock was left behind";
    kpl::test::useInMemoryRegistry();
  }
};

// ---- class id texts ------------------------------------------------------------------------------------------

TEST_F(PropPageListTest, FormatsTheBracedUpperCaseText) {
  WCHAR buffer[128];
  // 38 is the text without its terminator: 32 digits, 4 hyphens and 2 braces. The buffer needs
  // room for 39, which is why the 38 character one below is refused.
  EXPECT_EQ(FormatGuidString(kClass, buffer, 128), 38);
  EXPECT_EQ(std::u16string(buffer), u"{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}");
  WCHAR shortBuffer[38] = {u'x', 0};
  EXPECT_EQ(FormatGuidString(kClass, shortBuffer, 38), 0);
  // The marker is still there, so a refused call leaves the buffer as it was.
  EXPECT_EQ(std::u16string(shortBuffer), u"x");
  EXPECT_EQ(FormatGuidString(kClass, nullptr, 128), 0);
}

TEST_F(PropPageListTest, MatchesTheClassIdTextInAnyLetterCase) {
  EXPECT_TRUE(ClsidMatchesText(kClass, kClassText));
  EXPECT_TRUE(ClsidMatchesText(kClass, u"{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}"));
  EXPECT_TRUE(ClsidMatchesText(kClass, u"{0a1B2c3D-4e5F-4a6B-8c7D-9e0F1a2B3c4D}"));
  EXPECT_FALSE(ClsidMatchesText(kOtherClass, kClassText));
  EXPECT_FALSE(ClsidMatchesText(kClass, u"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"));
  EXPECT_FALSE(ClsidMatchesText(kClass, nullptr));
}

TEST_F(PropPageListTest, ReadsClassIdTextsAndRefusesOverlongOnes) {
  CLSID clsid = GUID_NULL;
  EXPECT_EQ(ClsidFromText(kClassText, &clsid), S_OK);
  EXPECT_EQ(clsid, kClass);
  clsid = GUID_NULL;
  // The last group has 11 digits instead of 12.
  EXPECT_EQ(ClsidFromText(u"{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4}", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(clsid, GUID_NULL);
  // A text that would not fit the conversion buffer: refused without reading past its limit.
  const std::u16string overlong = kClassText + std::u16string(40, u' ');
  // The text is 78 characters long, 38 of a valid id and 40 spaces. Cutting it to size could turn
  // it into a valid id, so it has to be refused as a whole.
  EXPECT_EQ(ClsidFromText(overlong.c_str(), &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(clsid, GUID_NULL);
}

// ---- the list --------------------------------------------------------------------------------------------------

TEST_F(PropPageListTest, TheClassRegisteredLastIsFoundFirst) {
  CPVPropPageRegistration first(MatchClass, CreatePVPropPageClassFactory<FirstObject>, u"First", kClassText);
  EXPECT_EQ(KindMadeFor(kClass), 1);
  {
    // Both records accept kClass through the same match function, so only their order on the list
    // decides which factory is handed out.
    CPVPropPageRegistration second(MatchClass, CreatePVPropPageClassFactory<SecondObject>, u"Second", kClassText);
    EXPECT_EQ(KindMadeFor(kClass), 2);
    EXPECT_EQ(std::u16string(CPVPropPageRegistration::s_pHead->m_pszDescription), u"Second");
  }
  // Records stay while any registration object lives.
  EXPECT_EQ(KindMadeFor(kClass), 2);
}

TEST_F(PropPageListTest, RecordsGoWithTheLastRegistrationObject) {
  {
    CPVPropPageRegistration registration(MatchClass, CreatePVPropPageClassFactory<FirstObject>, u"First",
                                         kClassText);
    EXPECT_TRUE(registration.IsClassRegistered(kClass));
    EXPECT_FALSE(registration.IsClassRegistered(kOtherClass));
    EXPECT_EQ(CPVPropPageRegistration::s_nRegistrations, 1);
  }
  EXPECT_EQ(CPVPropPageRegistration::s_nRegistrations, 0);
  EXPECT_EQ(CPVPropPageRegistration::s_pHead, nullptr);
  // An arbitrary non-null marker that is compared but never dereferenced. A class that is not on
  // the list leaves the caller's pointer alone, whereas a refused interface sets it to null.
  IClassFactory* untouched = reinterpret_cast<IClassFactory*>(&g_liveObjects);
  EXPECT_EQ(PVDllGetClassObject(kClass, IID_IClassFactory, reinterpret_cast<void**>(&untouched)),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(untouched, reinterpret_cast<IClassFactory*>(&g_liveObjects));
}

TEST_F(PropPageListTest, ClassObjectIsHandedOutThroughTheInterfaceAsked) {
  CPVPropPageRegistration registration(MatchClass, CreatePVPropPageClassFactory<FirstObject>, u"First", kClassText);
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(PVDllGetClassObject(kClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  CComPtr<IUnknown> unknown;
  ASSERT_EQ(PVDllGetClassObject(kClass, IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  CComPtr<IClassFactory> again;
  ASSERT_EQ(unknown->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&again)), S_OK);
  // Both pointers are compared as IUnknown, since COM identity is defined on that interface.
  EXPECT_EQ(static_cast<IUnknown*>(again.p), unknown.p);
  EXPECT_EQ(CPVPropPageRegistration::CanUnloadNow(), S_FALSE);
  // The remaining references have to go here, or their locks would hide whether the refused
  // request below leaves one behind.
  factory.Release();
  unknown.Release();
  again.Release();

  void* object = &g_liveObjects;
  EXPECT_EQ(PVDllGetClassObject(kClass, KPL_UUIDOF(IDispatch), &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CPVPropPageRegistration::CanUnloadNow(), S_OK) << "the refused factory still holds its lock";
  EXPECT_EQ(PVDllGetClassObject(kClass, IID_IClassFactory, nullptr), E_POINTER);
}

TEST_F(PropPageListTest, RegisteringNoClassesWritesNothing) {
  EXPECT_EQ(PVDllRegisterServer(), S_OK);
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CLASSES_ROOT), "HKEY_CLASSES_ROOT\n");
}

// ---- the class factory -----------------------------------------------------------------------------------------

class PropPageFactoryTest : public PropPageListTest {
 protected:
  void SetUp() override {
    PropPageListTest::SetUp();
    ASSERT_EQ(CreatePVPropPageClassFactory<FirstObject>(kClass, &factory_), S_OK);
    // A new factory comes without a reference. This first one belongs to the fixture and also
    // takes the module lock.
    factory_->AddRef();
  }
  void TearDown() override {
    // Has to come before the base TearDown, which expects the module to be free of locks.
    factory_->Release();
    PropPageListTest::TearDown();
  }
  IClassFactory* factory_ = nullptr;
};

TEST_F(PropPageFactoryTest, AnswersItsTwoInterfacesOnly) {
  IUnknown* unknown = nullptr;
  ASSERT_EQ(factory_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown, static_cast<IUnknown*>(factory_));
  unknown->Release();
  void* object = factory_;
  EXPECT_EQ(factory_->QueryInterface(KPL_UUIDOF(IDispatch), &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(factory_->QueryInterface(IID_IClassFactory, nullptr), E_POINTER);
}

TEST_F(PropPageListTest, LivingFactoriesObjectsAndServerLocksKeepTheModule) {
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CreatePVPropPageClassFactory<FirstObject>(kClass, &factory), S_OK);
  EXPECT_EQ(CPVPropPageRegistration::CanUnloadNow(), S_OK);  // made, held by nobody yet
  factory->AddRef();
  EXPECT_EQ(CPVPropPageRegistration::CanUnloadNow(), S_FALSE);
  IUnknown* object = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(CPVPropPageRegistration::CanUnloadNow(), S_FALSE);  // the object and the server lock
  object->Release();
  EXPECT_EQ(CPVPropPageRegistration::CanUnloadNow(), S_FALSE);  // the server lock
  // The first factory is gone, yet its server lock still counts: the lock belongs to the module,
  // so any factory can take it back.
  ASSERT_EQ(CreatePVPropPageClassFactory<FirstObject>(kClass, &factory), S_OK);
  factory->AddRef();
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
  EXPECT_EQ(CPVPropPageRegistration::CanUnloadNow(), S_OK);
}

TEST_F(PropPageFactoryTest, ObjectsAreMadeInTheModulesOwnState) {
  AFX_MODULE_STATE* const caller = AfxGetModuleState();
  // If the two states were the same, the checks below would pass without any switch having taken
  // place.
  ASSERT_NE(caller, AfxGetStaticModuleState());
  IUnknown* object = nullptr;
  ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
  EXPECT_EQ(g_stateWhenMade, AfxGetStaticModuleState()) << "made in the caller's state";
  EXPECT_EQ(AfxGetModuleState(), caller);
  object->Release();
}

TEST_F(PropPageFactoryTest, FailedCreationsLeaveNoObject) {
  // Any non-null outer object will do to ask for aggregation, and the factory is at hand.
  IUnknown* outer = factory_;
  void* object = &g_liveObjects;
  EXPECT_EQ(factory_->CreateInstance(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  // Made non-null again, so that the null found afterwards must have been written by this call.
  object = &g_liveObjects;
  EXPECT_EQ(factory_->CreateInstance(nullptr, KPL_UUIDOF(IDispatch), &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  // A refused QueryInterface takes no reference, so no Release will end the new object; the
  // factory has to do it.
  EXPECT_EQ(g_liveObjects, 0) << "the refused object was not ended";
  EXPECT_EQ(factory_->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
}

// Gives the factory's failure code only if the output pointer was also set to null. Otherwise the
// result is E_UNEXPECTED, which no caller expects, so a stale pointer fails the test too.
template <class T>
HRESULT CreateWith() {
  IClassFactory* factory = nullptr;
  if (CreatePVPropPageClassFactory<T>(kClass, &factory) != S_OK) return E_UNEXPECTED;
  factory->AddRef();
  void* object = &g_liveObjects;
  const HRESULT hr = factory->CreateInstance(nullptr, IID_IUnknown, &object);
  factory->Release();
  return object == nullptr ? hr : E_UNEXPECTED;
}

TEST_F(PropPageFactoryTest, ObjectsThatCannotBeMadeGiveTheirFailure) {
  EXPECT_EQ(CreateWith<OutOfMemoryObject>(), E_OUTOFMEMORY);
  EXPECT_EQ(CreateWith<MemoryExceptionObject>(), E_OUTOFMEMORY);
  EXPECT_EQ(CreateWith<ClassLibraryFailureObject>(), E_FAIL);
}

// ---- registry helpers ------------------------------------------------------------------------------------------

class PropPageRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { kpl::test::useInMemoryRegistry(); }
  void TearDown() override { kpl::test::useInMemoryRegistry(); }
  // Missing parent keys are created along the way, so one call can build a whole branch. A failed
  // ASSERT leaves only this helper; the calling test goes on, marked as failed.
  static void CreateKey(const std::u16string& path) {
    HKEY key = nullptr;
    ASSERT_EQ(CreateClassesRootKey(path.c_str(), &key), ERROR_SUCCESS);
    RegCloseKey(key);
  }
};

TEST_F(PropPageRegistryTest, DeletesAKeyTreeDepthFirst) {
  CreateKey(u"Tree\\A\\A1\\A11");
  CreateKey(u"Tree\\A\\A2");
  CreateKey(u"Tree\\B");
  CreateKey(u"Sibling");
  // Keys with subkeys cannot be deleted directly, so A11 has to go before A1, and A1 before A.
  EXPECT_EQ(DeleteRegKeyTree(HKEY_CLASSES_ROOT, u"Tree"), ERROR_SUCCESS);
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CLASSES_ROOT), "HKEY_CLASSES_ROOT\nHKEY_CLASSES_ROOT\\Sibling\n");
  EXPECT_EQ(DeleteRegKeyTree(HKEY_CLASSES_ROOT, u"Tree"), ERROR_FILE_NOT_FOUND);
}

TEST_F(PropPageRegistryTest, ASubkeyNameTooLongForTheBufferStopsTheDeletion) {
  const std::u16string longName(128, u'L');  // 128 characters and the terminator do not fit
  CreateKey(u"Tree\\A");
  CreateKey(u"Tree\\" + longName + u"\\Below");
  EXPECT_EQ(DeleteRegKeyTree(HKEY_CLASSES_ROOT, u"Tree"), ERROR_ACCESS_DENIED);
  // Tree\A is already gone, because it was deleted before the long name stopped the walk. What was
  // deleted is not restored.
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CLASSES_ROOT, u"Tree"),
            "HKEY_CLASSES_ROOT\\Tree\nHKEY_CLASSES_ROOT\\Tree\\" + std::string(128, 'L') + "\n" +
                "HKEY_CLASSES_ROOT\\Tree\\" + std::string(128, 'L') + "\\Below\n");
  // One character shorter fits, and the tree goes.
  CreateKey(u"Other\\" + std::u16string(127, u'S') + u"\\Below");
  EXPECT_EQ(DeleteRegKeyTree(HKEY_CLASSES_ROOT, u"Other"), ERROR_SUCCESS);
}

TEST_F(PropPageRegistryTest, WritesAndReadsDefaultTexts) {
  HKEY key = nullptr;
  ASSERT_EQ(CreateClassesRootKey(u"Texts", &key), ERROR_SUCCESS);
  ASSERT_EQ(SetRegStringValue(key, nullptr, u"Probe"), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // Without a data buffer the call reports only the type and the size in bytes.
  ASSERT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // Five letters and the terminator make 6 characters, or 12 bytes.
  EXPECT_EQ(size, 6 * sizeof(WCHAR)) << "the terminator is stored with the text";

  WCHAR buffer[6] = {};
  EXPECT_EQ(QueryRegDefaultValue(key, buffer, 6), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(buffer), u"Probe");
  // Five places hold the letters but not the terminator. The buffer still held the text from the
  // read before, so the empty text below shows that a failed read clears it.
  EXPECT_EQ(QueryRegDefaultValue(key, buffer, 5), ERROR_MORE_DATA);
  EXPECT_EQ(buffer[0], 0);
  const DWORD number = 7;
  // Replaces the default text with a number, which the reader must refuse instead of handing its
  // bytes out as characters.
  ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
  EXPECT_EQ(QueryRegDefaultValue(key, buffer, 6), ERROR_INVALID_DATA);

  HKEY opened = nullptr;
  EXPECT_EQ(OpenClassesRootKey(u"Texts", &opened), ERROR_SUCCESS);
  WCHAR name[16];
  EXPECT_EQ(EnumRegSubKey(opened, 0, name, 16), ERROR_NO_MORE_ITEMS);
  RegCloseKey(opened);
  RegCloseKey(key);
  EXPECT_EQ(OpenClassesRootKey(u"Missing", &opened), ERROR_FILE_NOT_FOUND);
}

}  // namespace
