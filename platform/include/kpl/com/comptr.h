// _com_ptr_t: the compiler-support interface smart pointer, declared per interface with
// _COM_SMARTPTR_TYPEDEF(IFoo, KPL_UUIDOF(IFoo)), which names it IFooPtr. Using a NULL one through -> throws
// _com_error(E_POINTER); assigning another interface queries for this one.
#pragma once
#include <cstddef>
#include <type_traits>
#include <memory>
#include <utility>

#include "kpl/com/activation.h"
#include "kpl/com/comerror.h"
#include "kpl/com/unknown.h"
#include "kpl/text/guid.h"

template <class Itf, const IID* piid>
struct _com_IIID {
  typedef Itf Interface;
  static const IID& GetIID() { return *piid; }
};

template <class IIID>
class _com_ptr_t {
 public:
  typedef typename IIID::Interface Interface;
  static const IID& GetIID() { return IIID::GetIID(); }

  _com_ptr_t() = default;
  _com_ptr_t(Interface* other) : m_p(other) { AddRefIfAny(); }  // NOLINT
  // With addRef false, takes over the caller's reference.
  _com_ptr_t(Interface* other, bool addRef) : m_p(other) {
    if (addRef) AddRefIfAny();
  }
  _com_ptr_t(const _com_ptr_t& other) : m_p(other.m_p) { AddRefIfAny(); }
  _com_ptr_t(_com_ptr_t&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  // Another interface (raw or smart): queried for this one. E_NOINTERFACE leaves NULL; other failures throw.
  template <class Other>
    requires(!std::is_convertible_v<Other*, Interface*> && std::is_base_of_v<IUnknown, Other>)
  _com_ptr_t(Other* other) {  // NOLINT
    QueryFrom(other);
  }
  template <class OtherIIID>
  _com_ptr_t(const _com_ptr_t<OtherIIID>& other) {  // NOLINT
    QueryFrom(other.GetInterfacePtr());
  }
  // Creates an object of the class; a failure other than E_NOINTERFACE throws.
  explicit _com_ptr_t(const CLSID& clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) {
    HRESULT hr = CreateInstance(clsid, outer, context);
    if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
  }
  ~_com_ptr_t() { ReleaseIfAny(); }

  _com_ptr_t& operator=(Interface* other) {
    if (other != m_p) {
      if (other != nullptr) other->AddRef();
      ReleaseIfAny();
      m_p = other;
    }
    return *this;
  }
  _com_ptr_t& operator=(const _com_ptr_t& other) { return *this = other.m_p; }
  _com_ptr_t& operator=(_com_ptr_t&& other) noexcept {
    if (this != std::addressof(other)) {
      ReleaseIfAny();
      m_p = std::exchange(other.m_p, nullptr);
    }
    return *this;
  }
  template <class Other>
    requires(!std::is_convertible_v<Other*, Interface*> && std::is_base_of_v<IUnknown, Other>)
  _com_ptr_t& operator=(Other* other) {
    _com_ptr_t queried(other);
    return *this = std::move(queried);
  }
  template <class OtherIIID>
  _com_ptr_t& operator=(const _com_ptr_t<OtherIIID>& other) {
    return *this = other.GetInterfacePtr();
  }

  Interface* GetInterfacePtr() const noexcept { return m_p; }
  operator Interface*() const noexcept { return m_p; }  // NOLINT
  explicit operator bool() const noexcept { return m_p != nullptr; }
  bool operator!() const noexcept { return m_p == nullptr; }
  Interface* operator->() const {
    if (m_p == nullptr) _com_issue_error(E_POINTER);
    return m_p;
  }
  Interface& operator*() const {
    if (m_p == nullptr) _com_issue_error(E_POINTER);
    return *m_p;
  }
  // Releases what is held and hands out the address of the pointer, for an [out] argument.
  Interface** operator&() {
    ReleaseIfAny();
    return &m_p;
  }
  bool operator==(Interface* other) const noexcept { return m_p == other; }
  bool operator==(std::nullptr_t) const noexcept { return m_p == nullptr; }

  // Takes over a reference the caller owns (or adds one with addRef true).
  void Attach(Interface* other, bool addRef = false) {
    ReleaseIfAny();
    m_p = other;
    if (addRef) AddRefIfAny();
  }
  Interface* Detach() noexcept { return std::exchange(m_p, nullptr); }
  void AddRef() {
    if (m_p == nullptr) _com_issue_error(E_POINTER);
    m_p->AddRef();
  }
  void Release() {
    if (m_p == nullptr) _com_issue_error(E_POINTER);
    std::exchange(m_p, nullptr)->Release();
  }

  HRESULT CreateInstance(const CLSID& clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) {
    ReleaseIfAny();
    if (outer == nullptr)
      return ::CoCreateInstance(clsid, nullptr, context, GetIID(), reinterpret_cast<void**>(&m_p));
    // An aggregated object hands out only its inner IUnknown at creation.
    IUnknown* inner = nullptr;
    HRESULT hr = ::CoCreateInstance(clsid, outer, context, IID_IUnknown, reinterpret_cast<void**>(&inner));
    if (FAILED(hr)) return hr;
    hr = inner->QueryInterface(GetIID(), reinterpret_cast<void**>(&m_p));
    inner->Release();
    return hr;
  }
  // By ProgID or braced class id text.
  HRESULT CreateInstance(LPCWSTR name, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) {
    if (name == nullptr) {
      ReleaseIfAny();
      return E_INVALIDARG;
    }
    CLSID clsid;
    HRESULT hr = ::CLSIDFromString(name, &clsid);
    if (FAILED(hr)) {
      ReleaseIfAny();
      return hr;
    }
    return CreateInstance(clsid, outer, context);
  }
  template <class Q>
  HRESULT QueryInterface(const IID& iid, Q** target) const {
    if (m_p == nullptr) return E_POINTER;
    return m_p->QueryInterface(iid, reinterpret_cast<void**>(target));
  }
  template <class Q>
  HRESULT QueryInterface(const IID& iid, Q*& target) const {
    return QueryInterface(iid, &target);
  }

 private:
  void AddRefIfAny() {
    if (m_p != nullptr) m_p->AddRef();
  }
  void ReleaseIfAny() {
    Interface* old = std::exchange(m_p, nullptr);
    if (old != nullptr) old->Release();
  }
  void QueryFrom(IUnknown* other) {
    if (other == nullptr) return;
    HRESULT hr = other->QueryInterface(GetIID(), reinterpret_cast<void**>(&m_p));
    if (FAILED(hr)) {
      m_p = nullptr;
      if (hr != E_NOINTERFACE) _com_issue_error(hr);
    }
  }

  Interface* m_p = nullptr;
};

// typedef _com_ptr_t<...> IFooPtr for interface IFoo with identifier `iid` (an IID lvalue of static storage,
// such as KPL_UUIDOF(IFoo) or IID_IFoo).
#define _COM_SMARTPTR_TYPEDEF(Interface, iid) typedef _com_ptr_t<_com_IIID<Interface, &(iid)>> Interface##Ptr
