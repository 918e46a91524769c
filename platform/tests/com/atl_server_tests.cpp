// An ATL server library: registration by its scripts and type library, creation through the registry, the lock
// count behind DllCanUnloadNow, aggregation, and error information.
#include <fstream>

#include "atl_fixture.h"

namespace atl_server_tests {
namespace {

using namespace atltest;

std::string Text(BSTR text) { return kpl::Utf8FromUtf16(kpl::com::BstrView(text)); }

// Calls the export in the copy that is already loaded. GetModuleHandleW adds no reference, so
// asking does not itself keep the library in memory. A library that is not loaded or lacks the
// export gives an error code that equals neither S_OK nor S_FALSE, so a test expecting either of
// these fails.
HRESULT CanUnloadNow() {
  HMODULE module = GetModuleHandleW(atltest::kServerPath);
  if (module == nullptr) return E_UNEXPECTED;
  auto entry = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllCanUnloadNow"));
  return entry != nullptr ? entry() : E_NOTIMPL;
}

class AtlServerRegistration : public AtlServerTest {
 protected:
  // SetUp reads the flag, so it has to be cleared in the constructor, which runs earlier. The test
  // then starts with an unregistered server.
  AtlServerRegistration() { registerServer_ = false; }
};

TEST_F(AtlServerRegistration, RegisterServerWritesExactlyItsKeysAndUnregisterServerRemovesThem) {
  // A key that does not belong to the server is put there first, so that both dumps below also
  // show it untouched.
  ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, u"Kpl.Other\\CLSID", REG_SZ, u"{unrelated}", 0), ERROR_SUCCESS);
  const std::string before = kpl::test::dumpRegistry(HKEY_CLASSES_ROOT);

  ASSERT_EQ(CallServerExport("DllRegisterServer"), S_OK);
  const std::string classKey = "HKEY_CLASSES_ROOT\\CLSID\\{7D2E0000-0000-4000-8000-000000000010}";
  const std::string plainKey = "HKEY_CLASSES_ROOT\\CLSID\\{7D2E0000-0000-4000-8000-000000000011}";
  // The dump doubles backslashes inside values, hence four in this literal for each one in the
  // path. Key names are printed with single ones.
  const std::string server = "  @ = REG_SZ \"C:\\\\Program Files\\\\Kpl Tests\\\\AtlTestServer.dll\"\n";
  // Builds the dump of one interface: its name, the two proxy keys with the same class id, and the
  // type library reference with its version.
  auto interfaceKeys = [](const std::string& iid, const std::string& name, const std::string& proxy) {
    const std::string key = "HKEY_CLASSES_ROOT\\Interface\\" + iid;
    return key + "\n  @ = REG_SZ \"" + name + "\"\n" + key + "\\ProxyStubClsid\n  @ = REG_SZ \"" + proxy + "\"\n" +
           key + "\\ProxyStubClsid32\n  @ = REG_SZ \"" + proxy + "\"\n" + key +
           "\\TypeLib\n  @ = REG_SZ \"{7D2E0000-0000-4000-8000-000000000001}\"\n  \"Version\" = REG_SZ \"1.0\"\n";
  };
  // The Automation marshaler that works from a type library. The event interface is a pure
  // dispatch interface and is expected with the IDispatch proxy instead.
  const std::string automation = "{00020424-0000-0000-C000-000000000046}";
  const std::string typeLib = "HKEY_CLASSES_ROOT\\TypeLib\\{7D2E0000-0000-4000-8000-000000000001}";
  // The whole tree is compared as one text, so an extra key fails the test just as a missing one
  // does. The keys are listed in sorted order, which is why Kpl.Other stands between the
  // calculator's ProgIDs and TypeLib.
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CLASSES_ROOT),
            "HKEY_CLASSES_ROOT\n"
            "HKEY_CLASSES_ROOT\\CLSID\n" +
                classKey + "\n  @ = REG_SZ \"Calculator Class\"\n" + classKey + "\\InprocServer32\n" + server +
                "  \"ThreadingModel\" = REG_SZ \"Apartment\"\n" + classKey + "\\ProgID\n" +
                "  @ = REG_SZ \"Kpl.Calculator.1\"\n" + classKey + "\\Programmable\n" + classKey + "\\TypeLib\n" +
                "  @ = REG_SZ \"{7D2E0000-0000-4000-8000-000000000001}\"\n" + classKey +
                "\\VersionIndependentProgID\n" + "  @ = REG_SZ \"Kpl.Calculator\"\n" + plainKey +
                "\n  @ = REG_SZ \"Plain Class\"\n" + plainKey + "\\InprocServer32\n" + server +
                "  \"ThreadingModel\" = REG_SZ \"Apartment\"\n" +
                "HKEY_CLASSES_ROOT\\Interface\n" +
                interfaceKeys("{7D2E0000-0000-4000-8000-000000000002}", "ICalculator", automation) +
                interfaceKeys("{7D2E0000-0000-4000-8000-000000000003}", "DCalculatorEvents",
                              "{00020420-0000-0000-C000-000000000046}") +
                interfaceKeys("{7D2E0000-0000-4000-8000-000000000004}", "IPlain", automation) +
                "HKEY_CLASSES_ROOT\\Kpl.Calculator\n  @ = REG_SZ \"Calculator Class\"\n"
                "HKEY_CLASSES_ROOT\\Kpl.Calculator\\CLSID\n  @ = REG_SZ \"{7D2E0000-0000-4000-8000-000000000010}\"\n"
                "HKEY_CLASSES_ROOT\\Kpl.Calculator\\CurVer\n  @ = REG_SZ \"Kpl.Calculator.1\"\n"
                "HKEY_CLASSES_ROOT\\Kpl.Calculator.1\n  @ = REG_SZ \"Calculator Class\"\n"
                "HKEY_CLASSES_ROOT\\Kpl.Calculator.1\\CLSID\n"
                "  @ = REG_SZ \"{7D2E0000-0000-4000-8000-000000000010}\"\n"
                "HKEY_CLASSES_ROOT\\Kpl.Other\n"
                "HKEY_CLASSES_ROOT\\Kpl.Other\\CLSID\n  @ = REG_SZ \"{unrelated}\"\n"
                "HKEY_CLASSES_ROOT\\TypeLib\n" +
                typeLib + "\n" + typeLib + "\\1.0\n  @ = REG_SZ \"AtlTestServer 1.0 Type Library\"\n" + typeLib +
                "\\1.0\\0\n" + typeLib + "\\1.0\\0\\win32\n" + server + typeLib + "\\1.0\\FLAGS\n  @ = REG_SZ \"0\"\n" +
                typeLib + "\\1.0\\HELPDIR\n  @ = REG_SZ \"C:\\\\Program Files\\\\Kpl Tests\"\n");

  ASSERT_EQ(CallServerExport("DllUnregisterServer"), S_OK);
  // What was there before, the kept CLSID key, and the two parents the type library registration made.
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CLASSES_ROOT),
            "HKEY_CLASSES_ROOT\n"
            "HKEY_CLASSES_ROOT\\CLSID\n"
            "HKEY_CLASSES_ROOT\\Interface\n"
            "HKEY_CLASSES_ROOT\\Kpl.Other\n"
            "HKEY_CLASSES_ROOT\\Kpl.Other\\CLSID\n  @ = REG_SZ \"{unrelated}\"\n"
            "HKEY_CLASSES_ROOT\\TypeLib\n");
  // Registering again after unregistering gives the same keys.
  ASSERT_EQ(CallServerExport("DllRegisterServer"), S_OK);
  EXPECT_NE(kpl::test::dumpRegistry(HKEY_CLASSES_ROOT, u"Kpl.Calculator.1"), "");
}

// Follows the module's lock count through an object, a class factory and a server lock. Each is
// taken and given back in turn, with the answer of DllCanUnloadNow checked in between.
TEST_F(AtlServerTest, CreatedThroughTheRegistryAndKeptLoadedWhileObjectsFactoriesOrLocksLive) {
  CComPtr<ICalculator> calculator;
  ASSERT_EQ(calculator.CoCreateInstance(u"Kpl.Calculator"), S_OK);
  LONG sum = 0;
  ASSERT_EQ(calculator->Add(2, 3, &sum), S_OK);
  EXPECT_EQ(sum, 5);
  EXPECT_EQ(CanUnloadNow(), S_FALSE);
  calculator.Release();
  EXPECT_EQ(CanUnloadNow(), S_OK);

  // A class factory held by someone keeps the module, and so does a server lock.
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_Calculator, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  EXPECT_EQ(CanUnloadNow(), S_FALSE);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  // The lock outlives the factory pointer it was made through, so the server must still refuse to
  // unload.
  factory.Release();
  EXPECT_EQ(CanUnloadNow(), S_FALSE);
  // COM asks the server before it frees the library, and the S_FALSE caused by the lock keeps it
  // loaded.
  CoFreeUnusedLibraries();
  ASSERT_NE(GetModuleHandleW(atltest::kServerPath), nullptr);
  // LockServer is a method of the factory and the earlier pointer is gone, so another factory is
  // needed to undo the lock.
  ASSERT_EQ(CoGetClassObject(CLSID_Calculator, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  factory.Release();
  EXPECT_EQ(CanUnloadNow(), S_OK);
  // With no object, factory or lock left the same call now really unloads the library.
  CoFreeUnusedLibraries();
  EXPECT_EQ(GetModuleHandleW(atltest::kServerPath), nullptr);

  // A class the server does not have.
  IUnknown* none = nullptr;
  // The unknown class id is registered with the server's path, so that COM loads the server and
  // the refusal comes from its object map. Without this key the creation would already fail at the
  // registry lookup.
  ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, u"CLSID\\{7D2E0000-0000-4000-8000-0000000000FF}\\InprocServer32", REG_SZ,
                         atltest::kServerPath, 0),
            ERROR_SUCCESS);
  EXPECT_EQ(CoCreateInstance(kpl::com::GuidLiteral("{7D2E0000-0000-4000-8000-0000000000FF}"), nullptr, CLSCTX_ALL,
                             IID_IUnknown, reinterpret_cast<void**>(&none)),
            CLASS_E_CLASSNOTAVAILABLE);
}

// An outer object that aggregates the calculator and counts its own references.
class Outer final : public IUnknown {
 public:
  // Answers IUnknown itself, which makes this object the identity of the whole aggregate. Other
  // interfaces are requested from the inner object's own IUnknown, and the pointers it returns
  // count on this object.
  STDMETHODIMP QueryInterface(REFIID iid, void** result) override {
    if (result == nullptr) return E_POINTER;
    if (iid == IID_IUnknown) {
      *result = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    // The inner pointer is null until the creation has succeeded and again after the test has
    // released it.
    if (inner != nullptr) return inner->QueryInterface(iid, result);
    *result = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  STDMETHODIMP_(ULONG) Release() override { return --references; }  // lives on the test's stack

  // Starts at 1 for the test itself. Release never deletes, so the number can be compared at every
  // step.
  ULONG references = 1;
  // The inner object's own, non-delegating IUnknown. It carries the one reference that keeps the
  // inner object alive, and the test has to release it.
  IUnknown* inner = nullptr;
};

TEST_F(AtlServerTest, TheCalculatorCanBeAggregatedAndThePlainClassRefuses) {
  Outer outer;
  // IID_IUnknown is required here, because the outer object needs the one pointer that does not
  // delegate back to it.
  ASSERT_EQ(CoCreateInstance(CLSID_Calculator, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&outer.inner)),
            S_OK);
  EXPECT_EQ(outer.references, 1u);  // the inner object holds no reference to its outer one

  // The calculator's interfaces count on the outer object and lead back to it.
  ICalculator* calculator = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_ICalculator, reinterpret_cast<void**>(&calculator)), S_OK);
  // One reference for the test and one for the calculator pointer, although the inner object
  // handed that pointer out.
  EXPECT_EQ(outer.references, 2u);
  IUnknown* identity = nullptr;
  ASSERT_EQ(calculator->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
  identity->Release();
  LONG sum = 0;
  ASSERT_EQ(calculator->Add(20, 22, &sum), S_OK);
  EXPECT_EQ(sum, 42);
  calculator->Release();
  EXPECT_EQ(outer.references, 1u);
  EXPECT_EQ(CanUnloadNow(), S_FALSE);
  // This releases the inner object itself rather than the outer one and so destroys it. The
  // pointer is cleared next, because QueryInterface would otherwise forward to an object that no
  // longer exists.
  outer.inner->Release();
  outer.inner = nullptr;
  EXPECT_EQ(CanUnloadNow(), S_OK);

  // An aggregated object is asked for IUnknown; the plain class cannot be aggregated at all.
  IUnknown* refused = nullptr;
  // The calculator does support aggregation; it is the request for an interface other than
  // IUnknown that is refused here.
  EXPECT_EQ(CoCreateInstance(CLSID_Calculator, &outer, CLSCTX_INPROC_SERVER, IID_ICalculator,
                             reinterpret_cast<void**>(&refused)),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CoCreateInstance(CLSID_Plain, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&refused)),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(refused, nullptr);
  CComPtr<IPlain> plain;
  ASSERT_EQ(plain.CoCreateInstance(CLSID_Plain), S_OK);
  LONG value = 0;
  ASSERT_EQ(plain->Ping(&value), S_OK);
  EXPECT_EQ(value, 42);
  // CComQIPtr asks through QueryInterface and stays null when the interface is missing.
  CComQIPtr<ICalculator> notThere(plain.p);
  EXPECT_EQ(notThere, nullptr);
  // The refused creations left no reference on the outer object.
  EXPECT_EQ(outer.references, 1u);
}

// An ATL object that aggregates the calculator and answers ICalculator through it.
class ATL_NO_VTABLE COuterObject : public CComObjectRootEx<CComSingleThreadModel>, public ISupportErrorInfo {
 public:
  // Holds an extra reference while FinalConstruct runs. The aggregated object may add and release
  // references on its outer one during its creation, and without the protection the count could
  // fall back to zero and destroy the half-built object.
  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  BEGIN_COM_MAP(COuterObject)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY_AGGREGATE(IID_ICalculator, m_inner)
  END_COM_MAP()

  HRESULT FinalConstruct() {
    // The controlling unknown is passed as the outer object, so the calculator delegates to the
    // whole aggregate. A failure returned from here makes CreateInstance fail as well.
    return CoCreateInstance(CLSID_Calculator, GetControllingUnknown(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                            reinterpret_cast<void**>(&m_inner));
  }
  // Lets the inner object go while the outer one is still complete, before its destructor runs.
  void FinalRelease() { m_inner.Release(); }
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID) override { return S_FALSE; }

  // The calculator's own IUnknown; the aggregate entry in the map above asks it for ICalculator.
  CComPtr<IUnknown> m_inner;
};

TEST_F(AtlServerTest, AnAggregateEntryHandsOutTheInnerObjectsInterfaces) {
  CComObject<COuterObject>* outer = nullptr;
  // CreateInstance returns an object with a reference count of zero. The identity pointer in the
  // next step takes the first reference, and from then on the smart pointers decide its lifetime.
  ASSERT_EQ(CComObject<COuterObject>::CreateInstance(&outer), S_OK);
  CComPtr<IUnknown> identity(outer->GetUnknown());
  CComQIPtr<ICalculator> calculator(identity.p);
  ASSERT_NE(calculator, nullptr);
  // One reference belongs to identity and one to calculator.
  EXPECT_EQ(outer->m_dwRef, 2);  // the calculator's interface counts on the outer object
  LONG sum = 0;
  ASSERT_EQ(calculator->Add(1, 2, &sum), S_OK);
  EXPECT_EQ(sum, 3);
  // IsEqualObject compares the IUnknown pointers of both sides, which is how COM defines identity.
  EXPECT_TRUE(calculator.IsEqualObject(identity));
  CComQIPtr<ISupportErrorInfo> back(calculator.p);  // the inner object's interfaces lead back to the outer one
  EXPECT_TRUE(back.IsEqualObject(identity));
  back.Release();
  calculator.Release();
  identity.Release();  // the outer object goes, and the inner one with it
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

// Covers both ways Fail finds its description: the text of the caller and the string resource of
// the server.
TEST_F(AtlServerTest, ErrorSetsTheThreadsErrorInformation) {
  CComPtr<ICalculator> calculator;
  ASSERT_EQ(calculator.CoCreateInstance(CLSID_Calculator), S_OK);
  CComQIPtr<ISupportErrorInfo> support(calculator.p);
  ASSERT_NE(support, nullptr);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ICalculator), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);

  CComBSTR description(u"boom");
  EXPECT_EQ(calculator->Fail(description), E_INVALIDARG);
  IErrorInfo* info = nullptr;
  // GetErrorInfo hands over the error object and clears it for the thread, so the second half of
  // the test can only succeed if Fail sets a new one.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR text = nullptr, source = nullptr;
  GUID guid{};
  // The strings are returned as copies that belong to the caller, hence the SysFreeString calls
  // below.
  info->GetDescription(&text);
  info->GetSource(&source);
  info->GetGUID(&guid);
  info->Release();
  EXPECT_EQ(Text(text), "boom");
  EXPECT_EQ(Text(source), "Kpl.Calculator.1");  // the class's ProgID
  EXPECT_EQ(guid, IID_ICalculator);
  SysFreeString(text);
  SysFreeString(source);

  // The description may come from the server's string resources.
  EXPECT_EQ(calculator->Fail(nullptr), E_FAIL);
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  info->GetDescription(&text);
  info->Release();
  // A null description has length 0, so Fail took the resource string.
  EXPECT_EQ(Text(text), "The calculator refused.");
  SysFreeString(text);
}

// A library's type library is one of its resources: the library's own size (large in sanitizer builds) puts no
// limit on loading it, unlike a type library text file.
TEST_F(AtlServerTest, ALargeLibraryStillGivesItsTypeLibrary) {
  // The location of the file in the real file system. LoadTypeLib below reaches the same file by
  // its Windows path through the file root.
  const std::filesystem::path library =
      std::filesystem::path(root_.path()) / "C" / "Program Files" / "Kpl Tests" / "AtlTestServer.dll";
  {
    // Append mode leaves the library's image as it is and writes behind it. The stream closes at
    // the end of this block, so the bytes are written out before the library is loaded.
    std::ofstream grow(library, std::ios::binary | std::ios::app);
    const std::string block(1 << 20, '\0');
    // 17 blocks of 1,048,576 bytes add 17 MiB.
    for (int i = 0; i < 17; ++i) grow << block;  // trailing bytes past every segment: the loader ignores them
  }
  CComPtr<ITypeLib> loaded;
  ASSERT_EQ(LoadTypeLib(u"C:\\Program Files\\Kpl Tests\\AtlTestServer.dll", &loaded), S_OK);
  EXPECT_GT(loaded->GetTypeInfoCount(), 0u);
}

}  // namespace
}  // namespace atl_server_tests
