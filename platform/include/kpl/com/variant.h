// VARIANT: a typed automation value, its functions (copy, clear, conversion) and the ATL-style owner
// CComVariant.
#pragma once
#include <utility>

#include "kpl/base/types.h"
#include "kpl/com/bstr.h"
#include "kpl/com/dispatch.h"
#include "kpl/com/safearray.h"
#include "kpl/com/unknown.h"
#include "kpl/text/codepage.h"

typedef short VARIANT_BOOL;
typedef double DATE;
typedef union tagCY {
  struct {
    ULONG Lo;
    LONG Hi;
  } s;
  LONGLONG int64;
} CY;

#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

enum VARENUM : unsigned short {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  // Type descriptions only (type libraries), never the type of a VARIANT.
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_VECTOR = 0x1000,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_RESERVED = 0x8000,
  VT_TYPEMASK = 0x0FFF,
};

// The value fields. By-reference variants (VT_BYREF | type) point to a value the caller owns; array variants
// (VT_ARRAY | element type) own their SAFEARRAY.
struct tagVARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    CY* pcyVal;
    DATE* pdate;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    PVOID byref;
    CHAR* pcVal;
    USHORT* puiVal;
    ULONG* pulVal;
    ULONGLONG* pullVal;
    INT* pintVal;
    UINT* puintVal;
  };
};
typedef VARIANT* LPVARIANT;
typedef VARIANTARG* LPVARIANTARG;

#define V_VT(v) ((v)->vt)
#define V_I2(v) ((v)->iVal)
#define V_I4(v) ((v)->lVal)
#define V_UI1(v) ((v)->bVal)
#define V_UI4(v) ((v)->ulVal)
#define V_INT(v) ((v)->intVal)
#define V_UINT(v) ((v)->uintVal)
#define V_R8(v) ((v)->dblVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_BSTR(v) ((v)->bstrVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_ARRAY(v) ((v)->parray)
#define V_ERROR(v) ((v)->scode)
#define V_BYREF(v) ((v)->byref)

// VariantChangeType flags.
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_LOCALBOOL 0x10

extern "C" {
// VT_EMPTY with a zero value.
KPL_API void VariantInit(VARIANTARG* v);
// Frees what the variant owns and leaves VT_EMPTY. DISP_E_BADVARTYPE for an unknown type (the variant is
// then left alone), DISP_E_ARRAYISLOCKED for an array that is being accessed.
KPL_API HRESULT VariantClear(VARIANTARG* v);
// Clears `target`, then copies: BSTRs are copied (odd lengths kept), interfaces get a reference, arrays are
// copied deeply; by-reference variants copy the reference.
KPL_API HRESULT VariantCopy(VARIANTARG* target, const VARIANTARG* source);
// As VariantCopy, but a by-reference source copies the value it refers to.
KPL_API HRESULT VariantCopyInd(VARIANT* target, const VARIANTARG* source);
// Converts (`target` may be `source`). Numbers, truth values and texts convert among one another: numbers
// as decimal texts with '.' whatever the locale, truth values as "-1"/"0" ("True"/"False" with
// VARIANT_ALPHABOOL), texts as decimal numbers (leading and trailing blanks allowed; "True"/"False" for
// VT_BOOL). VT_EMPTY gives 0 or the empty text; VT_NULL converts to nothing but itself
// (DISP_E_TYPEMISMATCH). A value outside the target's range fails with DISP_E_OVERFLOW; reals round half to
// even. VT_UNKNOWN and VT_DISPATCH convert into each other through QueryInterface. On failure `target` is
// unchanged.
KPL_API HRESULT VariantChangeType(VARIANTARG* target, const VARIANTARG* source, USHORT flags, VARTYPE vt);
// The locale changes nothing: numbers are written and read with '.'.
KPL_API HRESULT VariantChangeTypeEx(VARIANTARG* target, const VARIANTARG* source, LCID lcid, USHORT flags,
                                    VARTYPE vt);
}

namespace kpl::com {
// Same type and value: texts by content (NULL equals empty), interfaces and arrays by pointer, by-reference
// variants by the reference.
KPL_API bool VariantsEqual(const VARIANT& a, const VARIANT& b);
}  // namespace kpl::com

// The ATL-style owner of one VARIANT. Failures of the copying constructors leave VT_ERROR with the HRESULT
// in scode, as ATL does.
class CComVariant : public tagVARIANT {
 public:
  CComVariant() { VariantInit(this); }
  ~CComVariant() { VariantClear(this); }
  CComVariant(const VARIANT& source) : CComVariant() { InternalCopy(&source); }  // NOLINT: implicit, as in ATL
  CComVariant(const CComVariant& source) : CComVariant() { InternalCopy(&source); }
  CComVariant(CComVariant&& source) noexcept : tagVARIANT(source) { VariantInit(&source); }
  CComVariant(const OLECHAR* text) : CComVariant() { SetText(SysAllocString(text), text != nullptr); }  // NOLINT
  // The whole text of the BSTR, zeros included: a raw OLECHAR* above ends at its first zero.
  CComVariant(const CComBSTR& text) : CComVariant() {  // NOLINT: implicit, as in ATL
    SetText(kpl::com::CopyBstr(text.m_str), text.m_str != nullptr);
  }
  CComVariant(const char* text) : CComVariant() {  // NOLINT: implicit, as in ATL
    if (text == nullptr) {
      SetText(nullptr, false);
    } else {
      std::u16string wide = kpl::text::WideFromAnsi(text);
      SetText(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())), true);
    }
  }
  CComVariant(bool value) : CComVariant() {  // NOLINT
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  }
  // VT_I4 (the default), VT_INT or VT_ERROR.
  CComVariant(int value, VARTYPE type = VT_I4) : CComVariant() {  // NOLINT
    vt = type == VT_INT || type == VT_ERROR ? type : VARTYPE(VT_I4);
    lVal = value;
  }
  // VT_UI4 (the default) or VT_UINT.
  CComVariant(unsigned int value, VARTYPE type = VT_UI4) : CComVariant() {  // NOLINT
    vt = type == VT_UINT ? type : VARTYPE(VT_UI4);
    ulVal = value;
  }
  CComVariant(BYTE value) : CComVariant() {  // NOLINT
    vt = VT_UI1;
    bVal = value;
  }
  CComVariant(short value) : CComVariant() {  // NOLINT
    vt = VT_I2;
    iVal = value;
  }
  CComVariant(LONGLONG value) : CComVariant() {  // NOLINT
    vt = VT_I8;
    llVal = value;
  }
  CComVariant(ULONGLONG value) : CComVariant() {  // NOLINT
    vt = VT_UI8;
    ullVal = value;
  }
  CComVariant(float value) : CComVariant() {  // NOLINT
    vt = VT_R4;
    fltVal = value;
  }
  // VT_R8 (the default) or VT_DATE.
  CComVariant(double value, VARTYPE type = VT_R8) : CComVariant() {  // NOLINT
    vt = type == VT_DATE ? type : VARTYPE(VT_R8);
    dblVal = value;
  }
  CComVariant(IDispatch* value) : CComVariant() {  // NOLINT
    vt = VT_DISPATCH;
    pdispVal = value;
    if (value != nullptr) value->AddRef();
  }
  CComVariant(IUnknown* value) : CComVariant() {  // NOLINT
    vt = VT_UNKNOWN;
    punkVal = value;
    if (value != nullptr) value->AddRef();
  }
  // A copy of the array.
  CComVariant(const SAFEARRAY* array) : CComVariant() { InternalCopyArray(array); }  // NOLINT

  CComVariant& operator=(const CComVariant& source) {
    if (this != &source) InternalCopy(&source);
    return *this;
  }
  CComVariant& operator=(CComVariant&& source) noexcept {
    if (this != &source) {
      VariantClear(this);
      static_cast<tagVARIANT&>(*this) = source;
      VariantInit(&source);
    }
    return *this;
  }
  CComVariant& operator=(const VARIANT& source) {
    if (static_cast<const VARIANT*>(this) != &source) InternalCopy(&source);
    return *this;
  }
  template <class T>
  CComVariant& operator=(const T& value) {
    return *this = CComVariant(value);
  }

  bool operator==(const VARIANT& other) const { return kpl::com::VariantsEqual(*this, other); }
  bool operator==(const CComVariant& other) const { return kpl::com::VariantsEqual(*this, other); }

  HRESULT Clear() { return VariantClear(this); }
  HRESULT Copy(const VARIANT* source) { return VariantCopy(this, source); }
  // Takes the content of `source` (which is left VT_EMPTY), clearing what was held.
  HRESULT Attach(VARIANT* source) {
    if (source == nullptr) return E_INVALIDARG;
    if (source == this) return S_OK;
    HRESULT hr = VariantClear(this);
    if (FAILED(hr)) return hr;
    static_cast<tagVARIANT&>(*this) = *source;
    source->vt = VT_EMPTY;
    return S_OK;
  }
  // Moves the content into `target` (cleared first); this is left VT_EMPTY.
  HRESULT Detach(VARIANT* target) {
    if (target == nullptr) return E_POINTER;
    if (target == this) return S_OK;
    HRESULT hr = VariantClear(target);
    if (FAILED(hr)) return hr;
    *target = static_cast<tagVARIANT&>(*this);
    vt = VT_EMPTY;
    return S_OK;
  }
  HRESULT CopyTo(BSTR* text) const {
    if (text == nullptr) return E_POINTER;
    if (vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
    bool ok = true;
    *text = kpl::com::CopyBstr(bstrVal, &ok);
    return ok ? S_OK : E_OUTOFMEMORY;
  }
  // Converts in place, or converts a copy of `source` into this.
  HRESULT ChangeType(VARTYPE type, const VARIANT* source = nullptr) {
    return VariantChangeType(this, source == nullptr ? this : source, 0, type);
  }

 private:
  void InternalCopy(const VARIANT* source) {
    HRESULT hr = VariantCopy(this, source);
    if (FAILED(hr)) SetError(hr);
  }
  KPL_API void InternalCopyArray(const SAFEARRAY* array);
  void SetText(BSTR text, bool wanted) {
    VariantClear(this);
    vt = VT_BSTR;
    bstrVal = text;
    if (wanted && text == nullptr) SetError(E_OUTOFMEMORY);
  }
  void SetError(HRESULT hr) {
    VariantClear(this);
    vt = VT_ERROR;
    scode = hr;
  }
};
