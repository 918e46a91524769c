// VariantChangeType: conversions among numbers, truth values and texts, and between interface types.
// Texts are read and written with '.' as the decimal point, whatever the locale, so that values stored as
// text read back the same everywhere.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "com/varianttypes.h"
#include "kpl/com/variant.h"
#include "kpl/text/cstring.h"

namespace {

using kpl::com::BstrView;

// A numeric value on its way between two types.
struct Number {
  // `kind` tells which one of `s`, `u` and `r` holds the value; the factories leave the other two
  // at 0. Two integer forms are needed because neither int64_t nor a double can hold each VT_UI8
  // value exactly.
  enum class Kind { Signed, Unsigned, Real } kind = Kind::Signed;
  int64_t s = 0;
  uint64_t u = 0;
  double r = 0;

  static Number Of(int64_t v) { return Number{Kind::Signed, v, 0, 0}; }
  static Number OfUnsigned(uint64_t v) { return Number{Kind::Unsigned, 0, v, 0}; }
  static Number OfReal(double v) { return Number{Kind::Real, 0, 0, v}; }
  double AsReal() const {
    if (kind == Kind::Real) return r;
    return kind == Kind::Signed ? static_cast<double>(s) : static_cast<double>(u);
  }
  // A real -0.0 counts as zero too.
  bool IsZero() const { return kind == Kind::Real ? r == 0 : kind == Kind::Signed ? s == 0 : u == 0; }
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The text without leading and trailing blanks.
std::u16string_view Trimmed(std::u16string_view text) {
  // `end` is one past the last kept character; text made only of blanks gives an empty view.
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// A decimal number: an optional sign, digits with an optional '.' fraction (a digit on at least one side),
// an optional exponent; blanks around it. Anything else is not a number.
bool ParseNumber(std::u16string_view whole, Number& number) {
  const std::u16string_view text = Trimmed(whole);
  size_t i = 0;
  // Moves `i` past a run of digits and returns how many there were, so that callers can tell "no
  // digits" from "some".
  auto digitsAt = [&] {
    size_t n = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ++i, ++n;
    return n;
  };
  const bool negative = i < text.size() && text[i] == u'-';
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
  // The sign is left out of the conversion below, since from_chars does not accept a '+';
  // `negative` is applied afterwards.
  const size_t start = i;
  size_t mantissaDigits = digitsAt();
  bool integral = true;
  if (i < text.size() && text[i] == u'.') {
    ++i;
    integral = false;
    mantissaDigits += digitsAt();
  }
  // Refuses empty text, a lone sign, "." and "e5", while "5." and ".5" pass.
  if (mantissaDigits == 0) return false;
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    integral = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
    // An exponent needs digits: "1e" and "1e+" are not numbers.
    if (digitsAt() == 0) return false;
  }
  // Leftover characters, as in "12abc" or "1 2", make the whole text invalid.
  if (i != text.size()) return false;
  const std::string ascii(text.begin() + static_cast<std::ptrdiff_t>(start), text.end());  // ASCII only by now
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  if (integral) {
    uint64_t magnitude = 0;
    // A negative text is stored as 0 minus its magnitude, so "-9223372036854775808" (a magnitude
    // of exactly 2^63) still fits as an integer. One step further it becomes a real.
    auto [at, error] = std::from_chars(first, last, magnitude);
    if (error == std::errc() && at == last) {
      if (!negative) number = Number::OfUnsigned(magnitude);
      else if (magnitude <= uint64_t{1} << 63) number = Number::Of(static_cast<int64_t>(0 - magnitude));
      else number = Number::OfReal(-static_cast<double>(magnitude));
      return true;
    }
    // Too many digits for 64 bits: read as a real, which then overflows every integer type.
  }
  double value = 0;
  auto [at, error] = std::from_chars(first, last, value, std::chars_format::general);
  if (at != last) return false;
  // Beyond the range of a double (either way): a value that overflows every numeric target.
  if (error == std::errc::result_out_of_range) value = std::numeric_limits<double>::infinity();
  else if (error != std::errc()) return false;
  number = Number::OfReal(negative ? -value : value);
  return true;
}

bool IsTextWord(std::u16string_view text, std::u16string_view word) {
  return kpl::text::CompareNoCase(Trimmed(text), word) == 0;
}

// The numeric value of a source that has one.
HRESULT ReadNumber(const VARIANT& v, Number& number) {
  switch (v.vt) {
    case VT_EMPTY: number = Number::Of(0); return S_OK;
    // Any non-zero truth value reads as -1, the numeric value of VARIANT_TRUE.
    case VT_BOOL: number = Number::Of(v.boolVal != 0 ? -1 : 0); return S_OK;
    case VT_I1: number = Number::Of(v.cVal); return S_OK;
    case VT_I2: number = Number::Of(v.iVal); return S_OK;
    case VT_I4: number = Number::Of(v.lVal); return S_OK;
    case VT_INT: number = Number::Of(v.intVal); return S_OK;
    case VT_I8: number = Number::Of(v.llVal); return S_OK;
    case VT_UI1: number = Number::OfUnsigned(v.bVal); return S_OK;
    case VT_UI2: number = Number::OfUnsigned(v.uiVal); return S_OK;
    case VT_UI4: number = Number::OfUnsigned(v.ulVal); return S_OK;
    case VT_UINT: number = Number::OfUnsigned(v.uintVal); return S_OK;
    case VT_UI8: number = Number::OfUnsigned(v.ullVal); return S_OK;
    case VT_R4: number = Number::OfReal(v.fltVal); return S_OK;
    case VT_R8: number = Number::OfReal(v.dblVal); return S_OK;
    case VT_BSTR: return ParseNumber(BstrView(v.bstrVal), number) ? S_OK : DISP_E_TYPEMISMATCH;
    default: return DISP_E_TYPEMISMATCH;
  }
}

// `min` is signed and `max` unsigned, so that one structure covers both VT_I8 and VT_UI8.
struct IntegerRange {
  int64_t min;
  uint64_t max;
};

// Returns false for types that are not integers; IsNumericTarget and StoreNumber use this as the
// test for an integer target.
bool RangeOf(VARTYPE vt, IntegerRange& range) {
  switch (vt) {
    case VT_I1: range = {-128, 127}; return true;
    case VT_UI1: range = {0, 255}; return true;
    case VT_I2: range = {-32768, 32767}; return true;
    case VT_UI2: range = {0, 65535}; return true;
    case VT_I4:
    case VT_INT: range = {INT32_MIN, INT32_MAX}; return true;
    case VT_UI4:
    case VT_UINT: range = {0, UINT32_MAX}; return true;
    case VT_I8: range = {INT64_MIN, INT64_MAX}; return true;
    case VT_UI8: range = {0, UINT64_MAX}; return true;
    default: return false;
  }
}

// An integer of the range: reals round half to even; anything outside overflows.
HRESULT ToInteger(const Number& number, const IntegerRange& range, int64_t& s, uint64_t& u, bool& negative) {
  switch (number.kind) {
    case Number::Kind::Signed:
      // The sign is tested before the cast, because a negative number turned unsigned would look
      // huge. For VT_UI1, -1 fails on the minimum and 256 on the maximum.
      if (number.s < range.min || (number.s > 0 && static_cast<uint64_t>(number.s) > range.max)) return DISP_E_OVERFLOW;
      negative = number.s < 0;
      s = number.s;
      u = static_cast<uint64_t>(number.s);
      return S_OK;
    case Number::Kind::Unsigned:
      if (number.u > range.max) return DISP_E_OVERFLOW;
      negative = false;
      u = number.u;
      s = static_cast<int64_t>(number.u);
      return S_OK;
    case Number::Kind::Real: {
      // 2.5 gives 2 and 3.5 gives 4. For VT_UI1, 255.4 gives 255, but 255.5 rounds to 256 and
      // overflows. The negated comparison that follows also refuses NaN, for which both tests are
      // false.
      const double rounded = std::nearbyint(number.r);  // the default rounding: half to even
      // (double)max + 1 is the first value beyond the range, also where (double)max rounds up.
      if (!(rounded >= static_cast<double>(range.min) && rounded < static_cast<double>(range.max) + 1.0))
        return DISP_E_OVERFLOW;
      // Negative values go through int64_t, because converting a negative double straight to an
      // unsigned type is undefined. The others go through uint64_t, because values from 2^63 up do
      // not fit int64_t.
      negative = rounded < 0;
      if (negative) s = static_cast<int64_t>(rounded), u = static_cast<uint64_t>(s);
      else u = static_cast<uint64_t>(rounded), s = static_cast<int64_t>(u);
      return S_OK;
    }
  }
  return E_UNEXPECTED;
}

// Writes the value field first and the type last, so a failure may leave a stray value but never a
// new type. Convert then resets the result.
HRESULT StoreNumber(const Number& number, VARTYPE vt, VARIANT& result) {
  if (vt == VT_BOOL) {
    result.boolVal = number.IsZero() ? VARIANT_FALSE : VARIANT_TRUE;
  } else if (vt == VT_R8) {
    result.dblVal = number.AsReal();
    // Catches the infinity that ParseNumber stores for texts beyond the range of a double.
    if (!std::isfinite(result.dblVal)) return DISP_E_OVERFLOW;
  } else if (vt == VT_R4) {
    const double value = number.AsReal();
    // Tested as a double, before narrowing: 1e39 is a fine double but too large for a float. NaN
    // fails as well, since its comparison is false.
    if (!(std::fabs(value) <= std::numeric_limits<float>::max())) return DISP_E_OVERFLOW;
    result.fltVal = static_cast<float>(value);
  } else {
    IntegerRange range;
    // From here on the target must be an integer type.
    if (!RangeOf(vt, range)) return DISP_E_TYPEMISMATCH;
    int64_t s = 0;
    uint64_t u = 0;
    bool negative = false;
    HRESULT hr = ToInteger(number, range, s, u, negative);
    if (FAILED(hr)) return hr;
    switch (vt) {
      case VT_I1: result.cVal = static_cast<CHAR>(s); break;
      case VT_UI1: result.bVal = static_cast<BYTE>(u); break;
      case VT_I2: result.iVal = static_cast<SHORT>(s); break;
      case VT_UI2: result.uiVal = static_cast<USHORT>(u); break;
      case VT_I4: result.lVal = static_cast<LONG>(s); break;
      case VT_INT: result.intVal = static_cast<INT>(s); break;
      case VT_UI4: result.ulVal = static_cast<ULONG>(u); break;
      case VT_UINT: result.uintVal = static_cast<UINT>(u); break;
      case VT_I8: result.llVal = s; break;
      case VT_UI8: result.ullVal = u; break;
      default: return DISP_E_TYPEMISMATCH;
    }
  }
  result.vt = vt;
  return S_OK;
}

// Decimal text of a number; reals with 15 (R8) or 7 (R4) significant digits, in the shortest of fixed and
// exponent form ("0.1", "1.5", "1E+20").
std::string NumberText(const Number& number, VARTYPE sourceType) {
  char buffer[64];
  std::to_chars_result written{};
  if (number.kind == Number::Kind::Signed) written = std::to_chars(buffer, buffer + sizeof buffer, number.s);
  else if (number.kind == Number::Kind::Unsigned) written = std::to_chars(buffer, buffer + sizeof buffer, number.u);
  else
    written = std::to_chars(buffer, buffer + sizeof buffer, number.r, std::chars_format::general,
                            sourceType == VT_R4 ? 7 : 15);
  std::string text(buffer, written.ptr);
  for (char& c : text)
    if (c == 'e') c = 'E';
  return text;
}

// Without one of the two flags a truth value is written as a number, "-1" or "0". VT_EMPTY gives
// an empty text, and types that ReadNumber refuses fail.
HRESULT ToText(const VARIANT& value, USHORT flags, VARIANT& result) {
  std::string text;
  if (value.vt == VT_BOOL && (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))) {
    text = value.boolVal != 0 ? "True" : "False";
  } else if (value.vt != VT_EMPTY) {
    Number number;
    HRESULT hr = ReadNumber(value, number);
    if (FAILED(hr)) return hr;
    text = NumberText(number, value.vt);
  }
  // Widening character by character is enough, as the text holds only ASCII.
  const std::u16string wide(text.begin(), text.end());
  result.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (result.bstrVal == nullptr) return E_OUTOFMEMORY;
  result.vt = VT_BSTR;
  return S_OK;
}

// Asks the object for the other interface, so the result owns a reference of its own and the
// caller still has to clear `value`. A null pointer converts to a null pointer of the new type.
HRESULT ToInterface(const VARIANT& value, VARTYPE vt, VARIANT& result) {
  if (value.vt != VT_UNKNOWN && value.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
  result.punkVal = nullptr;
  if (value.punkVal != nullptr) {
    HRESULT hr = value.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                               reinterpret_cast<void**>(&result.punkVal));
    if (FAILED(hr)) {
      // A failed QueryInterface leaves nothing to release, and `vt` is still VT_EMPTY.
      result.punkVal = nullptr;
      return hr;
    }
  }
  result.vt = vt;
  return S_OK;
}

bool IsNumericTarget(VARTYPE vt) {
  IntegerRange range;
  return vt == VT_BOOL || vt == VT_R4 || vt == VT_R8 || RangeOf(vt, range);
}

// Converts a value that is not by reference into `result` (VT_EMPTY on entry, and on failure).
HRESULT Convert(const VARIANT& value, USHORT flags, VARTYPE vt, VARIANT& result) {
  // Equal types are handled first, so arrays, dates and currency values can be copied although no
  // conversion exists for them.
  if (value.vt == vt) return kpl::com::CopyValue(value, result);
  // Joining both types with | tests the flags of source and target at once.
  if ((value.vt | vt) & (VT_ARRAY | VT_BYREF)) return DISP_E_TYPEMISMATCH;
  // `result` is already VT_EMPTY, so there is nothing to store.
  if (vt == VT_EMPTY) return S_OK;
  if (vt == VT_NULL) {
    if (value.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    result.vt = VT_NULL;
    return S_OK;
  }
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) return ToInterface(value, vt, result);
  if (vt == VT_BSTR) return ToText(value, flags, result);
  if (!IsNumericTarget(vt)) return DISP_E_TYPEMISMATCH;
  // The words must be tried before the number, since ParseNumber would refuse them. Other texts go
  // on as numbers: "2" becomes true, "0.0" false, and "abc" is a type mismatch.
  if (vt == VT_BOOL && value.vt == VT_BSTR) {
    const std::u16string_view text = BstrView(value.bstrVal);
    if (IsTextWord(text, u"True") || IsTextWord(text, u"False")) {
      result.vt = VT_BOOL;
      result.boolVal = IsTextWord(text, u"True") ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
  }
  Number number;
  HRESULT hr = ReadNumber(value, number);
  if (FAILED(hr)) return hr;
  hr = StoreNumber(number, vt, result);
  // A plain reset is enough, because numeric results own nothing.
  if (FAILED(hr)) VariantInit(&result);
  return hr;
}

}  // namespace

extern "C" {

// Works on two temporaries, `value` and `result`, and touches `target` last. So `target` may be
// the same variant as `source`, and it keeps its content if the conversion fails. The locale
// parameter has no name because it is not used.
HRESULT VariantChangeTypeEx(VARIANTARG* target, const VARIANTARG* source, LCID, USHORT flags, VARTYPE vt) {
  if (target == nullptr || source == nullptr) return E_INVALIDARG;
  if (!kpl::com::IsValidVariantType(vt)) return DISP_E_BADVARTYPE;
  VARIANT value;  // the source, with a reference followed
  VariantInit(&value);
  HRESULT hr = VariantCopyInd(&value, source);
  if (FAILED(hr)) return hr;
  VARIANT result;
  VariantInit(&result);
  hr = Convert(value, flags, vt, result);
  // `value` owns its copy and is released whether or not the conversion worked; `result` has
  // references of its own by then.
  VariantClear(&value);
  if (FAILED(hr)) return hr;
  // The old content of `target` is released here, so `target` must be an initialised variant on
  // entry.
  hr = VariantClear(target);
  if (FAILED(hr)) {
    // The target kept its old content, so the converted value has no owner and is released.
    VariantClear(&result);
    return hr;
  }
  *target = result;
  return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* target, const VARIANTARG* source, USHORT flags, VARTYPE vt) {
  // The 0 stands in the place of the locale, which has no effect on the conversion.
  return VariantChangeTypeEx(target, source, 0, flags, vt);
}

}  // extern "C"
