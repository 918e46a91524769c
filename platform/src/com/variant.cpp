// VARIANT life: initialising, clearing, copying and comparing.
#include "kpl/com/variant.h"

#include <cstring>

#include "com/varianttypes.h"

namespace kpl::com {

// VT_VARIANT needs its own test before the last two returns, because IsOwnedPointer accepts it.
// Thus VT_VARIANT alone is refused, while VT_BYREF | VT_VARIANT and VT_ARRAY | VT_VARIANT pass.
// VT_EMPTY and VT_NULL are valid only without flags.
bool IsValidVariantType(VARTYPE vt) {
  const VARTYPE base = vt & VT_TYPEMASK;
  if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) return false;
  if (vt & VT_ARRAY) return ScalarSize(base) > 0 || IsOwnedPointer(base);
  if (base == VT_VARIANT) return (vt & VT_BYREF) != 0;  // a variant holds another only by reference
  if (vt & VT_BYREF) return ScalarSize(base) > 0 || IsOwnedPointer(base);
  return base == VT_EMPTY || base == VT_NULL || ScalarSize(base) > 0 || IsOwnedPointer(base);
}

// The result 0 means "not a plain value", and IsValidVariantType relies on it. A type added here
// therefore becomes valid at once, alone, in arrays and by reference, and is copied and compared
// as raw bytes.
size_t ScalarSize(VARTYPE base) {
  switch (base) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return 8;
    default:
      return 0;
  }
}

bool IsOwnedPointer(VARTYPE base) {
  return base == VT_BSTR || base == VT_UNKNOWN || base == VT_DISPATCH || base == VT_VARIANT;
}

// Copies the whole structure first, then replaces whatever the two variants must not share. The
// old content of `target` is overwritten without being released, so it must own nothing on entry.
// On failure `target` is VT_EMPTY and needs no clearing.
HRESULT CopyValue(const VARIANT& source, VARIANT& target) {
  VariantInit(&target);
  target = source;
  if (source.vt & VT_BYREF) return S_OK;  // the reference itself is copied
  if (source.vt & VT_ARRAY) {
    // The assignment above left the source's array here; without the reset a failed copy could
    // leave both variants pointing at one array.
    target.parray = nullptr;
    HRESULT hr = SafeArrayCopy(source.parray, &target.parray);
    if (FAILED(hr)) target.vt = VT_EMPTY;
    return hr;
  }
  switch (source.vt) {
    case VT_BSTR: {
      bool ok = true;
      target.bstrVal = CopyBstr(source.bstrVal, &ok);
      if (!ok) {
        target.vt = VT_EMPTY;
        return E_OUTOFMEMORY;
      }
      return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH:
      // Both variants now hold the same object, and each will call Release when it is cleared.
      if (source.punkVal != nullptr) source.punkVal->AddRef();
      return S_OK;
    default:
      return S_OK;
  }
}

// There is no conversion: a VT_I2 of 1 and a VT_I4 of 1 differ.
bool VariantsEqual(const VARIANT& a, const VARIANT& b) {
  if (a.vt != b.vt) return false;
  // Arrays and references are equal only when the pointers are; their contents are not looked at.
  if (a.vt & (VT_BYREF | VT_ARRAY)) return a.byref == b.byref;
  switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_BSTR:
      return BstrView(a.bstrVal) == BstrView(b.bstrVal);
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return a.punkVal == b.punkVal;
    case VT_R4:
      return a.fltVal == b.fltVal;
    case VT_R8:
    case VT_DATE:
      return a.dblVal == b.dblVal;
    case VT_BOOL:
      // Any non-zero value counts as true, so 1 equals -1.
      return (a.boolVal != 0) == (b.boolVal != 0);
    default:
      return std::memcmp(&a.llVal, &b.llVal, ScalarSize(a.vt)) == 0;
  }
}

}  // namespace kpl::com

using namespace kpl::com;

extern "C" {

void VariantInit(VARIANTARG* v) {
  if (v == nullptr) return;
  std::memset(static_cast<void*>(v), 0, sizeof(VARIANT));
}

// A reference owns nothing, so what it points to is left alone and only the variant is reset.
HRESULT VariantClear(VARIANTARG* v) {
  if (v == nullptr) return E_INVALIDARG;
  if (!IsValidVariantType(v->vt)) return DISP_E_BADVARTYPE;
  if (!(v->vt & VT_BYREF)) {
    if (v->vt & VT_ARRAY) {
      HRESULT hr = SafeArrayDestroy(v->parray);
      // The variant keeps its type and its array pointer when the array cannot be destroyed.
      if (FAILED(hr)) return hr;
    } else if (v->vt == VT_BSTR) {
      SysFreeString(v->bstrVal);
    } else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal != nullptr) {
      v->punkVal->Release();
    }
  }
  VariantInit(v);
  return S_OK;
}

// The copy is complete before the target is cleared, so a failed copy leaves the target as it was.
HRESULT VariantCopy(VARIANTARG* target, const VARIANTARG* source) {
  if (target == nullptr || source == nullptr) return E_INVALIDARG;
  if (target == source) return S_OK;
  if (!IsValidVariantType(source->vt)) return DISP_E_BADVARTYPE;
  VARIANT copy;
  HRESULT hr = CopyValue(*source, copy);
  if (FAILED(hr)) return hr;
  hr = VariantClear(target);
  if (FAILED(hr)) {
    // The target could not be cleared, so the finished copy has no owner and is released here.
    VariantClear(&copy);
    return hr;
  }
  *target = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* target, const VARIANTARG* source) {
  if (target == nullptr || source == nullptr) return E_INVALIDARG;
  if (!(source->vt & VT_BYREF)) return VariantCopy(target, source);
  if (!IsValidVariantType(source->vt)) return DISP_E_BADVARTYPE;
  if (source->byref == nullptr) return E_INVALIDARG;
  // Only the reference flag goes: VT_BYREF | VT_ARRAY | VT_I4 becomes VT_ARRAY | VT_I4.
  const VARTYPE base = source->vt & ~VT_BYREF;
  VARIANT value;
  VariantInit(&value);
  if (base == VT_VARIANT) {
    const VARIANT* inner = source->pvarVal;
    if (inner->vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;  // one level of indirection only
    if (!IsValidVariantType(inner->vt)) return DISP_E_BADVARTYPE;
    value = *inner;
  } else {
    value.vt = base;
    if (base & VT_ARRAY) value.parray = *source->pparray;
    else if (IsOwnedPointer(base)) value.byref = *static_cast<void* const*>(source->byref);
    else std::memcpy(&value.llVal, source->byref, ScalarSize(base));
  }
  // `value` borrows what the reference points to; the copy owns its own.
  VARIANT copy;
  HRESULT hr = CopyValue(value, copy);
  if (FAILED(hr)) return hr;
  hr = VariantClear(target);  // after the copy: `target` may be `source`
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *target = copy;
  return S_OK;
}

}  // extern "C"

// There is no return value, so a failure is kept in the variant itself, as VT_ERROR with the
// HRESULT in `scode`. A null array ends up as E_INVALIDARG this way.
void CComVariant::InternalCopyArray(const SAFEARRAY* array) {
  VariantClear(this);
  VARTYPE elementType = VT_EMPTY;
  SAFEARRAY* copy = nullptr;
  HRESULT hr = array == nullptr ? E_INVALIDARG : SafeArrayGetVartype(const_cast<SAFEARRAY*>(array), &elementType);
  if (SUCCEEDED(hr)) hr = SafeArrayCopy(const_cast<SAFEARRAY*>(array), &copy);
  if (FAILED(hr)) {
    vt = VT_ERROR;
    scode = hr;
    return;
  }
  vt = static_cast<VARTYPE>(VT_ARRAY | elementType);
  parray = copy;
}
