// For tests of pages and sessions: the module object a session lends its pages, which only counts its
// references (a page must hold none of its own once it is released).
#pragma once
#include "kpl/com.h"

namespace host::panels::testing {

class CountingModule : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = iid == IID_IUnknown ? this : nullptr;
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--references); }
  LONG references = 0;
};

}  // namespace host::panels::testing
