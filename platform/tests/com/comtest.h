// Shared pieces of the COM tests: a counting test object, a test server served by a pseudo-module, and a
// fixture with an in-memory registry and an apartment.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "kpl/com.h"
#include "kpl/kpltest.h"
#include "kpl/test/com.h"
#include "server_class.h"
#include "sys/modules.h"

namespace comtest {

inline constexpr char16_t kCounterClassText[] = u"{5A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}";
inline constexpr char16_t kServerName[] = u"TestServer.dll";
inline constexpr char16_t kServerPath[] = u"C:\\Program Files\\Kpl\\TestServer.dll";

// Objects alive, server locks, and what DllCanUnloadNow answers.
struct ServerState {
  std::atomic<int> objects{0};
  std::atomic<int> locks{0};
  std::atomic<int> factoryCalls{0};
  void reset() {
    objects = 0;
    locks = 0;
    factoryCalls = 0;
  }
};
inline ServerState& server() {
  static ServerState state;
  return state;
}

// A reference-counted object answering ICounter and ISupportErrorInfo (which names ICounter).
class Counter final : public ICounter, public ISupportErrorInfo {
 public:
  Counter() { ++server().objects; }
  ~Counter() { --server().objects; }

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == KPL_UUIDOF(ICounter)) *object = static_cast<ICounter*>(this);
    else if (iid == IID_ISupportErrorInfo) *object = static_cast<ISupportErrorInfo*>(this);
    else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP Add(LONG amount, LONG* total) override {
    if (total == nullptr) return E_POINTER;
    *total = m_total += amount;
    return S_OK;
  }
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override {
    return iid == KPL_UUIDOF(ICounter) ? S_OK : S_FALSE;
  }
  ULONG references() const { return m_references; }

 private:
  std::atomic<ULONG> m_references{1};
  LONG m_total = 0;
};

class CounterFactory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // a static object
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* counter = new Counter;
    HRESULT hr = counter->QueryInterface(iid, object);
    counter->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    server().locks += lock ? 1 : -1;
    return S_OK;
  }
};

inline HRESULT STDAPICALLTYPE ServerGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
  ++server().factoryCalls;
  static CounterFactory factory;
  if (clsid != kCounterClass) {
    *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return factory.QueryInterface(iid, object);
}

inline HRESULT STDAPICALLTYPE ServerCanUnloadNow() {
  return server().objects == 0 && server().locks == 0 ? S_OK : S_FALSE;
}

// Installs the test server as a pseudo-module (with or without its DllGetClassObject).
inline void InstallServer(std::u16string_view fileName = kServerName, bool withFactory = true) {
  std::vector<kpl::dl::Export> exports = {{"DllCanUnloadNow", reinterpret_cast<void*>(&ServerCanUnloadNow)}};
  if (withFactory) exports.push_back({"DllGetClassObject", reinterpret_cast<void*>(&ServerGetClassObject)});
  kpl::dl::RegisterPseudoModule(fileName, std::move(exports));
}

// HKCR\<path> default value = text.
inline void WriteClassesRoot(const std::u16string& path, const std::u16string& text) {
  ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, path.c_str(), REG_SZ, text.c_str(), 0), ERROR_SUCCESS);
}

// Registers a class served by `serverPath`, with a ProgID when one is given.
inline void RegisterServerClass(const std::u16string& clsidText, const std::u16string& serverPath,
                          const std::u16string& progId = u"") {
  WriteClassesRoot(u"CLSID\\" + clsidText + u"\\InprocServer32", serverPath);
  if (!progId.empty()) {
    WriteClassesRoot(u"CLSID\\" + clsidText + u"\\ProgID", progId);
    WriteClassesRoot(progId + u"\\CLSID", clsidText);
  }
}

// CoCreateInstance asking for IUnknown.
inline HRESULT CreateUnknown(REFCLSID clsid, IUnknown** object, DWORD context = CLSCTX_ALL) {
  return CoCreateInstance(clsid, nullptr, context, IID_IUnknown, reinterpret_cast<void**>(object));
}

// Whether a module of that name is loaded.
inline bool IsLoaded(const char16_t* fileName) { return GetModuleHandleW(fileName) != nullptr; }

// Each test starts with an empty in-memory registry, the test server installed and registered, and the
// thread inside an apartment; the apartment ends with the test (freeing what COM loaded).
class ComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kpl::test::useInMemoryRegistry();
    kpl::test::faults().clear();
    kpl::test::clearJournal();
    server().reset();
    InstallServer();
    RegisterServerClass(kCounterClassText, kServerPath, u"Kpl.Counter.1");
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    kpl::dl::UnregisterPseudoModule(kServerName);
    kpl::test::faults().clear();
    kpl::test::useInMemoryRegistry();
  }
};

}  // namespace comtest
