// ATL-style interface smart pointers: CComPtr holds one reference; CComQIPtr also queries on assignment.
#pragma once
#include <cstddef>
#include <type_traits>
#include <memory>
#include <utility>

#include "kpl/com/activation.h"
#include "kpl/com/unknown.h"
#include "kpl/text/guid.h"

template <class T>
class CComPtr {
 public:
  T* p = nullptr;

  CComPtr() = default;
  CComPtr(std::nullptr_t) {}  // NOLINT
  CComPtr(T* other) : p(other) {  // NOLINT: implicit, as in ATL
    if (p != nullptr) p->AddRef();
  }
  CComPtr(const CComPtr& other) : CComPtr(other.p) {}
  CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
  ~CComPtr() { Release(); }

  CComPtr& operator=(T* other) {
    if (other != p) {
      if (other != nullptr) other->AddRef();
      T* old = std::exchange(p, other);
      if (old != nullptr) old->Release();
    }
    return *this;
  }
  CComPtr& operator=(const CComPtr& other) { return *this = other.p; }
  CComPtr& operator=(CComPtr&& other) noexcept {
    if (this != std::addressof(other)) {
      T* old = std::exchange(p, std::exchange(other.p, nullptr));
      if (old != nullptr) old->Release();
    }
    return *this;
  }

  operator T*() const { return p; }  // NOLINT: implicit, as in ATL
  T& operator*() const { return *p; }
  T* operator->() const { return p; }
  // The address of the pointer, for an [out] argument. What it held is released first, so an [out] call
  // cannot leak it.
  T** operator&() {
    Release();
    return &p;
  }
  bool operator!() const { return p == nullptr; }
  bool operator==(T* other) const { return p == other; }
  bool operator==(std::nullptr_t) const { return p == nullptr; }
  bool operator<(T* other) const { return p < other; }

  // Drops the reference (the pointer becomes NULL).
  void Release() {
    T* old = std::exchange(p, nullptr);
    if (old != nullptr) old->Release();
  }
  // Takes over a reference the caller owns.
  void Attach(T* other) {
    T* old = std::exchange(p, other);
    if (old != nullptr) old->Release();
  }
  // Hands the reference over to the caller.
  T* Detach() { return std::exchange(p, nullptr); }
  HRESULT CopyTo(T** target) const {
    if (target == nullptr) return E_POINTER;
    *target = p;
    if (p != nullptr) p->AddRef();
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q** target) const {
    if (target == nullptr) return E_POINTER;
    if (p == nullptr) return E_POINTER;
    return p->QueryInterface(KPL_UUIDOF(Q), reinterpret_cast<void**>(target));
  }
  // Whether both point to the same object (compared through IUnknown).
  bool IsEqualObject(IUnknown* other) const {
    if (p == nullptr || other == nullptr) return p == nullptr && other == nullptr;
    IUnknown* mine = nullptr;
    IUnknown* theirs = nullptr;
    p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&mine));
    other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&theirs));
    bool same = mine != nullptr && mine == theirs;
    if (mine != nullptr) mine->Release();
    if (theirs != nullptr) theirs->Release();
    return same;
  }

  HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer = nullptr, DWORD context = CLSCTX_ALL) {
    Release();
    return ::CoCreateInstance(clsid, outer, context, KPL_UUIDOF(T), reinterpret_cast<void**>(&p));
  }
  // By ProgID (or braced class id text).
  HRESULT CoCreateInstance(LPCOLESTR progId, LPUNKNOWN outer = nullptr, DWORD context = CLSCTX_ALL) {
    CLSID clsid;
    HRESULT hr = ::CLSIDFromString(progId, &clsid);
    if (FAILED(hr)) {
      Release();
      return hr;
    }
    return CoCreateInstance(clsid, outer, context);
  }
};

// Queries the interface `*piid` when given another interface pointer. A failed query leaves it NULL.
template <class T, const IID* piid = &KPL_UUIDOF(T)>
class CComQIPtr : public CComPtr<T> {
 public:
  CComQIPtr() = default;
  CComQIPtr(std::nullptr_t) {}  // NOLINT
  CComQIPtr(T* other) : CComPtr<T>(other) {}  // NOLINT
  CComQIPtr(const CComQIPtr& other) : CComPtr<T>(other.p) {}
  CComQIPtr(CComQIPtr&& other) noexcept : CComPtr<T>(std::move(other)) {}
  CComQIPtr(IUnknown* other)  // NOLINT
    requires(!std::is_same_v<T, IUnknown>)
  {
    Query(other);
  }

  CComQIPtr& operator=(T* other) {
    CComPtr<T>::operator=(other);
    return *this;
  }
  CComQIPtr& operator=(const CComQIPtr& other) {
    CComPtr<T>::operator=(other.p);
    return *this;
  }
  CComQIPtr& operator=(CComQIPtr&& other) noexcept {
    CComPtr<T>::operator=(std::move(other));
    return *this;
  }
  CComQIPtr& operator=(IUnknown* other)
    requires(!std::is_same_v<T, IUnknown>)
  {
    Query(other);
    return *this;
  }

 private:
  void Query(IUnknown* other) {
    T* found = nullptr;
    if (other != nullptr) other->QueryInterface(*piid, reinterpret_cast<void**>(&found));
    this->Attach(found);
  }
};
