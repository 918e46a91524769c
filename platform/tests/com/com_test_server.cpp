// A COM server library for the activation tests: one class (the counter of comtest.h) behind the standard
// exports. Its start and end are journaled ("comserver"), so the tests see each load and unload.
#include <atomic>

#include "kpl/com.h"
#include "server_class.h"

namespace {

// Raised by the Counter constructor and lowered by its destructor. DllCanUnloadNow reads it
// together with g_locks.
std::atomic<int> g_objects{0};
std::atomic<int> g_locks{0};

class Counter final : public comtest::ICounter {
 public:
  Counter() { ++g_objects; }
  ~Counter() { --g_objects; }
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid != IID_IUnknown && iid != KPL_UUIDOF(comtest::ICounter)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<comtest::ICounter*>(this);
    // The reference added here belongs to the caller, who gives it back with Release.
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is kept in a local because the member no longer exists once the object has
    // deleted itself.
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP Add(LONG amount, LONG* total) override {
    if (total == nullptr) return E_POINTER;
    *total = m_total += amount;
    return S_OK;
  }

 private:
  // Starts at 1, so whoever creates the object already owns a reference and must release it.
  std::atomic<ULONG> m_references{1};
  LONG m_total = 0;
};

class Factory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // The counts are constants because g_factory is never deleted, which is also why QueryInterface
  // above takes no reference. Holding the factory therefore does not keep the module loaded; only
  // live counters and LockServer do.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // a static object
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* counter = new Counter;
    const HRESULT hr = counter->QueryInterface(iid, object);
    // Gives up the creator's reference. After a successful query the count goes 1, 2, 1 and the
    // caller owns the object. After a refused interface it goes 1, 0, so the object deletes itself
    // and g_objects drops back.
    counter->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    g_locks += lock ? 1 : -1;
    return S_OK;
  }
};

Factory g_factory;

}  // namespace

extern "C" {

KPL_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  kpl::Journal("comserver", reason == 1 ? "attach" : "detach", u"ComTestServer");
  return TRUE;
}

KPL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (clsid != comtest::kLibraryCounterClass) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, object);
}

KPL_EXPORT HRESULT DllCanUnloadNow() { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }

}  // extern "C"
