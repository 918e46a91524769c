// The class factory of a creatable page or panel class, and the create callback of its registration.
#pragma once
#include <new>
#include <type_traits>

#include "PVComponents/PropPageRegistration.h"
#include "kpl/ui/module_state.h"

// Called inside a catch block: the result for the exception being handled, E_OUTOFMEMORY when memory ran
// out (std::bad_alloc, CMemoryException), E_FAIL for anything else. The exception ends here: none leaves a
// COM call.
HRESULT HResultFromCaughtException() noexcept;

// T is made with `new T` and reached as IUnknown through its interface `Interface` (a page that answers
// several interfaces names the one that stands for its identity, e.g. IPVChild). A living factory holds one
// module lock. Aggregation is not supported.
template <class T, class Interface = IUnknown>
class CPVPropPageClassFactory : public IClassFactory {
  static_assert(std::is_base_of_v<IUnknown, Interface>, "the class is reached through a COM interface");

 public:
  explicit CPVPropPageClassFactory(REFCLSID clsid) : m_clsid(clsid), m_lRefCount(0) {}

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IClassFactory)) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }

  // The first reference takes the module lock.
  STDMETHODIMP_(ULONG) AddRef() override {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    const LONG count = InterlockedIncrement(&m_lRefCount);
    if (count == 1) LockModule();
    return static_cast<ULONG>(count);
  }

  // The last reference deletes the factory and gives the module lock back.
  STDMETHODIMP_(ULONG) Release() override {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    const LONG count = InterlockedDecrement(&m_lRefCount);
    if (count == 0) {
      delete this;
      UnlockModule();
    }
    return static_cast<ULONG>(count);
  }

  // Makes a T and hands out its interface `iid`; an interface that T refuses ends the new object again.
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    Interface* instance = nullptr;
    try {
      instance = static_cast<Interface*>(new T);
    } catch (...) {
      return HResultFromCaughtException();
    }
    instance->AddRef();
    const HRESULT hr = instance->QueryInterface(iid, object);
    instance->Release();
    if (FAILED(hr)) *object = nullptr;
    return hr;
  }

  STDMETHODIMP LockServer(BOOL lock) override {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (lock)
      LockModule();
    else
      UnlockModule();
    return S_OK;
  }

 protected:
  // Ends through Release only.
  ~CPVPropPageClassFactory() override = default;

  CLSID m_clsid;     // the class id the factory was made for
  LONG m_lRefCount;  // 0 after construction
};

// The create callback of a registration: a new factory for T (reference count 0), or E_OUTOFMEMORY with
// *factory left as it was.
template <class T, class Interface = IUnknown>
HRESULT CreatePVPropPageClassFactory(REFCLSID clsid, IClassFactory** factory) {
  try {
    *factory = new CPVPropPageClassFactory<T, Interface>(clsid);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
