// BSTR: a length-prefixed UTF-16 text. The 32-bit byte length sits just before the first character and a
// terminating 0 follows the text without being counted; odd byte lengths are kept (texts carrying bytes).
// NULL is a valid empty BSTR everywhere.
//
// Ownership: an [in] BSTR is borrowed; an [out] BSTR belongs to the caller, who frees it with SysFreeString.
#pragma once
#include <cstddef>
#include <string_view>
#include <memory>
#include <utility>

#include "kpl/base/types.h"
#include "kpl/base/utf.h"
#include "kpl/com/unknown.h"

typedef OLECHAR* BSTR;
typedef BSTR* LPBSTR;

extern "C" {
// A copy of a zero-terminated text; NULL for a NULL text (or when out of memory).
KPL_API BSTR SysAllocString(const OLECHAR* text);
// `length` characters of `text`, which may hold zeros; a NULL text gives `length` zero characters.
KPL_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// `length` bytes of `bytes` (a NULL source gives zero bytes); an odd length is kept.
KPL_API BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length);
// Replaces *target with a copy of `text` (which may point into *target). FALSE, leaving *target, when out
// of memory or when `target` is NULL.
KPL_API INT SysReAllocString(BSTR* target, const OLECHAR* text);
KPL_API INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
// NULL is allowed.
KPL_API void SysFreeString(BSTR text);
// Characters (the byte length divided by two); 0 for NULL.
KPL_API UINT SysStringLen(BSTR text);
KPL_API UINT SysStringByteLen(BSTR text);
}

namespace kpl::com {
// A BSTR copy that keeps the byte length (odd lengths and embedded zeros included); NULL for NULL, and NULL
// when out of memory (`ok` then false).
KPL_API BSTR CopyBstr(BSTR text, bool* ok = nullptr);
// The text of a BSTR as a view (its full length, zeros included; empty for NULL).
inline std::u16string_view BstrView(BSTR text) { return std::u16string_view(text, SysStringLen(text)); }
}  // namespace kpl::com

// The ATL-style owner of one BSTR.
class CComBSTR {
 public:
  BSTR m_str = nullptr;

  CComBSTR() = default;
  CComBSTR(const OLECHAR* text) : m_str(SysAllocString(text)) {}  // NOLINT: implicit, as in ATL
  // `length` characters, from `text` or zero-filled.
  explicit CComBSTR(int length, const OLECHAR* text = nullptr)
      : m_str(SysAllocStringLen(text, length < 0 ? 0u : static_cast<UINT>(length))) {}
  CComBSTR(const CComBSTR& other) : m_str(kpl::com::CopyBstr(other.m_str)) {}
  CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
  ~CComBSTR() { SysFreeString(m_str); }

  CComBSTR& operator=(const CComBSTR& other) {
    if (this != std::addressof(other)) {
      BSTR copy = kpl::com::CopyBstr(other.m_str);
      SysFreeString(m_str);
      m_str = copy;
    }
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& other) noexcept {
    if (this != std::addressof(other)) {
      SysFreeString(m_str);
      m_str = std::exchange(other.m_str, nullptr);
    }
    return *this;
  }
  CComBSTR& operator=(const OLECHAR* text) {
    if (text != m_str) {
      BSTR copy = SysAllocString(text);
      SysFreeString(m_str);
      m_str = copy;
    }
    return *this;
  }

  operator BSTR() const { return m_str; }  // NOLINT: implicit, as in ATL
  // The address of the owned BSTR, for an [out] or [in, out] argument: what it holds is neither freed nor
  // cleared, so an [out] call must start from an empty CComBSTR.
  BSTR* operator&() { return &m_str; }
  bool operator!() const { return m_str == nullptr; }

  unsigned int Length() const { return SysStringLen(m_str); }
  unsigned int ByteLength() const { return SysStringByteLen(m_str); }

  // Takes ownership of `text`, freeing what was held.
  void Attach(BSTR text) {
    if (text != m_str) {
      SysFreeString(m_str);
      m_str = text;
    }
  }
  // Gives up ownership.
  BSTR Detach() { return std::exchange(m_str, nullptr); }
  // A new copy for the caller to own.
  BSTR Copy() const { return kpl::com::CopyBstr(m_str); }
  HRESULT CopyTo(BSTR* target) const {
    if (target == nullptr) return E_POINTER;
    bool ok = true;
    *target = kpl::com::CopyBstr(m_str, &ok);
    return ok ? S_OK : E_OUTOFMEMORY;
  }
  void Empty() {
    SysFreeString(m_str);
    m_str = nullptr;
  }

  HRESULT Append(const OLECHAR* text, int length) { return Join(text, length < 0 ? 0u : static_cast<UINT>(length)); }
  HRESULT Append(const OLECHAR* text) { return Join(text, static_cast<UINT>(kpl::WideLength(text))); }
  HRESULT Append(const CComBSTR& other) { return AppendBSTR(other.m_str); }
  HRESULT Append(OLECHAR c) { return Join(&c, 1); }
  HRESULT AppendBSTR(BSTR other) { return Join(other, SysStringLen(other)); }
  CComBSTR& operator+=(const OLECHAR* text) {
    Append(text);
    return *this;
  }
  CComBSTR& operator+=(const CComBSTR& other) {
    Append(other);
    return *this;
  }

  // Letter case, in place (the letters of the wide C runtime, kpl/text/wcs.h).
  HRESULT ToUpper() { return ChangeCase(true); }
  HRESULT ToLower() { return ChangeCase(false); }

  // Equal texts (NULL equals the empty text).
  bool operator==(const CComBSTR& other) const { return kpl::com::BstrView(m_str) == kpl::com::BstrView(other.m_str); }
  bool operator==(const OLECHAR* text) const {
    return kpl::com::BstrView(m_str) == std::u16string_view(text == nullptr ? u"" : text);
  }
  bool operator==(OLECHAR* text) const { return *this == static_cast<const OLECHAR*>(text); }
  // Whether nothing is held at all.
  bool operator==(std::nullptr_t) const { return m_str == nullptr; }

 private:
  KPL_API HRESULT Join(const OLECHAR* text, UINT length);
  KPL_API HRESULT ChangeCase(bool upper);
};
