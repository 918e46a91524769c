#include "cip/FloatText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "cip/ByteCursor.h"
#include "cip/TextFormat.h"

namespace {

// Shortest decimal digits of a finite value: value = 0.d1d2...dn x 10^(pointPosition) is avoided in favour of
// the scientific reading d1.d2...dn x 10^exponent.
struct Digits {
  bool negative = false;
  std::string digits;  // at least one digit, no leading zero unless the value is zero
  int exponent = 0;
};

template <typename Float>
Digits ShortestDigits(Float value) {
  char text[64];
  const std::to_chars_result result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  Digits out;
  const char* p = text;
  if (*p == '-') {
    out.negative = true;
    ++p;
  }
  for (; p < result.ptr && *p != 'e'; ++p)
    if (*p != '.') out.digits += *p;
  if (p < result.ptr) std::from_chars(p[1] == '+' ? p + 2 : p + 1, result.ptr, out.exponent);
  return out;
}

// What sets a float width apart: the mantissa width of the exponent form, the display width of the fixed
// form and the digit split of the fixed form by magnitude.
struct Width {
  bool wide;
  int significant;    // digits of the exponent form's mantissa
  int displayWidth;   // a longer fixed text is shown in the exponent form
  int smallFraction;  // fraction digits of values below 1
  int maxInteger;     // integer digits from which the split stays the same
};
constexpr Width kSingle{false, 9, 16, 9, 8};
constexpr Width kDouble{true, 17, 24, 17, 16};

std::string ExponentText(const Digits& d, const Width& width) {
  std::string text = d.negative ? "-" : "";
  text += d.digits[0];
  text += '.';
  text += d.digits.substr(1);
  text.append(static_cast<size_t>(width.significant) - d.digits.size(), '0');
  const int magnitude = d.exponent < 0 ? -d.exponent : d.exponent;
  text += d.exponent < 0 ? "e-" : "e+";
  text += FormatText("%03d", magnitude);
  return text;
}

// Integer and fraction digits of the fixed form: below 1 no integer digit; then one more integer digit and
// one fewer fraction digit per decade, up to the width's largest split.
void FixedSplit(double magnitude, const Width& width, int& integerDigits, int& fractionDigits) {
  integerDigits = 0;
  fractionDigits = width.smallFraction;
  double decade = 1.0;
  while (integerDigits < width.maxInteger && magnitude >= decade) {
    ++integerDigits;
    fractionDigits = width.smallFraction - integerDigits;
    decade *= 10.0;
  }
  if (fractionDigits < 1) fractionDigits = 1;
}

// The fixed text, or empty when the value has no fixed form that reads back to the same bits.
std::string FixedText(const Digits& d, double magnitude, const Width& width, bool fullPrecision) {
  int integerDigits = 0, fractionDigits = 0;
  FixedSplit(magnitude, width, integerDigits, fractionDigits);
  const bool zero = d.digits == "0";
  if (zero && d.negative) return {};  // "-0.0" would be shown as "0.0", which is another value
  // Fraction digits the shortest digits need; the fixed form offers from three fewer than the split up to it.
  const int needed = zero ? 0 : std::max(0, static_cast<int>(d.digits.size()) - 1 - d.exponent);
  if (needed > fractionDigits) return {};
  const int firstOffered = std::max(0, fractionDigits - 3);
  const int precision = fullPrecision ? fractionDigits : std::max(needed, firstOffered);

  std::string integerPart, fractionPart;
  const int pointAfter = d.exponent + 1;  // digits before the decimal point
  for (int i = 0; i < pointAfter; ++i) integerPart += i < static_cast<int>(d.digits.size()) ? d.digits[i] : '0';
  if (integerPart.empty()) integerPart = "0";
  for (int i = pointAfter; i < pointAfter + precision; ++i)
    fractionPart += i >= 0 && i < static_cast<int>(d.digits.size()) ? d.digits[i] : '0';
  if (!fullPrecision) {
    // Trailing zeros go; one digit stays after the point.
    while (fractionPart.size() > 1 && fractionPart.back() == '0') fractionPart.pop_back();
  }
  std::string text = d.negative ? "-" : "";
  text += integerPart;
  if (precision > 0) text += "." + fractionPart;
  if (static_cast<int>(text.size()) > width.displayWidth) return {};
  return text;
}

enum class Special { None, Infinity, QuietNan, SignallingNan, Indefinite };

Special Classify(uint64_t bits, bool wide, bool& negative) {
  const int exponentBits = wide ? 11 : 8;
  const int mantissaBits = wide ? 52 : 23;
  const uint64_t mantissa = bits & ((uint64_t{1} << mantissaBits) - 1);
  const uint64_t exponent = (bits >> mantissaBits) & ((uint64_t{1} << exponentBits) - 1);
  negative = (bits >> (mantissaBits + exponentBits)) != 0;
  if (exponent != (uint64_t{1} << exponentBits) - 1) return Special::None;
  if (mantissa == 0) return Special::Infinity;
  const uint64_t quietBit = uint64_t{1} << (mantissaBits - 1);
  if (negative && mantissa == quietBit) return Special::Indefinite;
  // A 32-bit signalling NaN is shown as the quiet NaN it becomes on its way to 64 bits.
  if (wide && (mantissa & quietBit) == 0) return Special::SignallingNan;
  return Special::QuietNan;
}

std::string SpecialText(Special special, bool negative, bool wide, bool exponentForm) {
  std::string base;
  switch (special) {
    case Special::Infinity: base = exponentForm ? "1.#INF" : "1.$"; break;
    case Special::QuietNan: base = "1.#QNAN"; break;
    case Special::SignallingNan: base = "1.#SNAN"; break;
    case Special::Indefinite: base = "1.#IND"; negative = true; break;
    case Special::None: return {};
  }
  if (negative) base.insert(0, "-");
  if (!exponentForm) return base;
  if (!wide) {
    // The mantissa part takes ten characters, eleven with a sign.
    const size_t mantissaWidth = negative ? 11 : 10;
    if (base.size() < mantissaWidth) base.append(mantissaWidth - base.size(), '0');
    return base + "e+000";
  }
  return base + "0e+000";
}

// The layer has always shown negative 32-bit values from about -1.02e10 down in the exponent form even where
// the fixed form would fit; logs are compared byte for byte, so that stays.
bool IsNegativeFixedFormGap(uint32_t bits) { return bits >= 0xD0180000u && bits <= 0xFF7FFFFFu; }

template <typename Float>
std::string FormatFinite(Float value, const Width& width, WORD formatWord, bool fixedAllowed) {
  const Digits digits = ShortestDigits(value);
  if ((formatWord & kFloatExponentForm) == 0 && fixedAllowed) {
    std::string fixed =
        FixedText(digits, std::fabs(static_cast<double>(value)), width, (formatWord & kFloatFullPrecision) != 0);
    if (!fixed.empty()) return fixed;
  }
  return ExponentText(digits, width);
}

}  // namespace

std::string FormatFloatText(const void* value, WORD formatWord) {
  if (value == nullptr) return {};
  const BYTE* bytes = static_cast<const BYTE*>(value);
  switch (formatWord & 0x0F) {
    case 1: return FormatText("8 Bit Float Value %02x", bytes[0]);
    case 2: {
      return FormatText("16 Bit Float Value %04x", LoadU16(bytes));
    }
    case 3: {
      const DWORD bits = static_cast<DWORD>(LoadLittleEndian(bytes, 4));
      bool negative = false;
      const Special special = Classify(bits, false, negative);
      if (special != Special::None)
        return SpecialText(special, negative, false, (formatWord & kFloatExponentForm) != 0);
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return FormatFinite(f, kSingle, formatWord, !IsNegativeFixedFormGap(bits));
    }
    case 4:
    case 14: {
      const uint64_t bits = LoadLittleEndian(bytes, 8);
      bool negative = false;
      const Special special = Classify(bits, true, negative);
      if (special != Special::None)
        return SpecialText(special, negative, true, (formatWord & kFloatExponentForm) != 0);
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return FormatFinite(d, kDouble, formatWord, true);
    }
    default: return {};
  }
}
