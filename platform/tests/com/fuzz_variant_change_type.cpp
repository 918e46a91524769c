// Arbitrary texts (as stored properties and XML attributes hold them) converted to every value type: the
// conversion must never read past a text, and a number it reads must read back the same from its own text.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kpl/com.h"

namespace {

void CheckRoundTrip(const VARIANT& value, VARTYPE vt) {
  VARIANT text, back;
  VariantInit(&text);
  VariantInit(&back);
  if (VariantChangeType(&text, &value, 0, VT_BSTR) != S_OK) std::abort();
  const HRESULT hr = VariantChangeType(&back, &text, 0, vt);
  // Fifteen digits round the largest doubles up beyond the range.
  if (hr == DISP_E_OVERFLOW && vt == VT_R8 && std::abs(value.dblVal) > 1.797693134862e308) {
    VariantClear(&text);
    return;
  }
  if (hr != S_OK) std::abort();
  const bool same = vt == VT_R8 ? (back.dblVal == value.dblVal || std::abs(back.dblVal - value.dblVal) <=
                                                                        std::abs(value.dblVal) * 1e-14)
                                : back.llVal == value.llVal;
  if (!same) std::abort();
  VariantClear(&text);
  VariantClear(&back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  // Any bytes, odd lengths included, in an exactly sized BSTR.
  source.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(data), static_cast<UINT>(size));
  static const VARTYPE kTargets[] = {VT_I1, VT_I2, VT_I4, VT_I8, VT_UI1, VT_UI2, VT_UI4, VT_UI8, VT_INT,
                                     VT_UINT, VT_R4, VT_R8, VT_BOOL, VT_BSTR, VT_NULL, VT_EMPTY, VT_UNKNOWN};
  for (VARTYPE vt : kTargets) {
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = VariantChangeType(&result, &source, VARIANT_ALPHABOOL, vt);
    if (hr == S_OK && result.vt != vt) std::abort();
    if (hr != S_OK && result.vt != VT_EMPTY) std::abort();
    if (hr == S_OK && (vt == VT_I4 || vt == VT_I8 || vt == VT_UI8 || vt == VT_R8)) CheckRoundTrip(result, vt);
    VariantClear(&result);
  }
  VariantClear(&source);
  return 0;
}
