// The reference count and QueryInterface of a COM object the platform makes for itself.
#pragma once

#include <atomic>

#include "kpl/com/unknown.h"

namespace kpl::com {

// An object answering IUnknown, `I` and each of `Also` (interfaces `I` derives from) with its `I` pointer, and
// deleted at its last Release. `Base` is what it derives from: `I` itself, or a class over `I` that implements
// some of its members.
template <class Base, class I = Base, class... Also>
class OwnObject : public Base {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == KPL_UUIDOF(I) || ((iid == KPL_UUIDOF(Also)) || ...)) {
      *object = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ~OwnObject() override = default;

 private:
  std::atomic<ULONG> m_references{1};
};

}  // namespace kpl::com
