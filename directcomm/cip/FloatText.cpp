#include "cip/FloatText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <system_error>

#include "cip/ByteCursor.h"
#include "attributes/ValueParse.h"
#include "cip/DebugStop.h"
#include "cip/TextFormat.h"

namespace {

// What sets a float width apart: the precisions of the exponent form, the mantissa width it is padded to,
// the display width of the fixed form and the digit split of the fixed form by magnitude.
struct Width {
  bool wide;
  int lowestPrecision;   // the exponent form tries four precisions from here
  size_t mantissaChars;  // "d.dddddddd": the padded part before the "e", one more with a sign
  size_t compareChars;   // leading characters the step down compares
  int displayWidth;      // a longer fixed text is shown in the exponent form
  int smallFraction;     // fraction digits of values below 1
  int maxInteger;        // integer digits from which the split stays the same
};
constexpr Width kFloatTextSingle{false, 5, 10, 9, 16, 9, 8};
constexpr Width kDouble{true, 13, 18, 17, 24, 17, 16};
constexpr int kPrecisions = 4;

// True when the text reads back to exactly the bits: 32-bit texts through the layer's own parser (which reads
// through 64 bits and narrows), 64-bit texts through the C conversion, which the layer's parser is apart from
// its clamps at the ends of the range (a clamp would make a text of another value look as if it read back).
bool ReadsBack(const std::string& text, uint64_t bits, const Width& width) {
  if (width.wide) {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    const double read =
        cLocale != nullptr ? strtod_l(text.c_str(), nullptr, cLocale) : std::strtod(text.c_str(), nullptr);
    uint64_t readBits;
    std::memcpy(&readBits, &read, sizeof readBits);
    return readBits == bits;
  }
  uint32_t parsed = 0;
  AsConversionStatus status = kConvOk;
  as_ParseFloatValue(&parsed, &status, text.c_str(), 3);
  return IsConversionStored(status) && parsed == bits;
}

std::string Printed(double value, std::chars_format format, int precision) {
  char text[400];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value, format, precision);
  return std::string(text, result.ptr);
}

// The exponent form by the precision search: of the precisions that read back, the highest one whose padded
// text the one below it prints too, stepped down once where the lower precision only drops a zero.
std::string ExponentText(double value, uint64_t bits, const Width& width) {
  std::string padded[kPrecisions];
  bool marked[kPrecisions] = {};
  const bool negative = std::signbit(value);
  const size_t mantissaChars = width.mantissaChars + (negative ? 1 : 0);
  const size_t compareChars = width.compareChars + (negative ? 1 : 0);
  for (int i = 0; i < kPrecisions; ++i) {
    const std::string text = Printed(value, std::chars_format::scientific, width.lowestPrecision + i);
    marked[i] = ReadsBack(text, bits, width);
    const size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    if (mantissa.size() < mantissaChars) mantissa.append(mantissaChars - mantissa.size(), '0');
    padded[i] = mantissa + text.substr(e);
  }
  int chosen = -1;
  for (int i = kPrecisions - 1; i > 0 && chosen < 0; --i)
    if (marked[i] && marked[i - 1] && padded[i] == padded[i - 1]) chosen = i;
  for (int i = kPrecisions - 1; i >= 0 && chosen < 0; --i)
    if (marked[i]) chosen = i;
  if (chosen < 0) {
    as_DebugStop(kStepShowCalls);  // no precision reads back: the round trip itself failed
    chosen = kPrecisions - 1;
  }
  int result = chosen;
  if (chosen > 0 && marked[chosen - 1] &&
      padded[chosen].compare(0, compareChars, padded[chosen - 1], 0, compareChars) == 0 &&
      padded[chosen][compareChars - 1] == '0') {
    result = chosen - 1;
  } else if (chosen >= kPrecisions - 2 && marked[chosen - 2]) {
    // The place of the last digit of the precision two below.
    const size_t place = (negative ? 1 : 0) + 2 + static_cast<size_t>(width.lowestPrecision + chosen - 2) - 1;
    const std::string& below = padded[chosen - 1];
    const size_t pointEnd = (negative ? 1 : 0) + 2;
    const bool agrees = padded[chosen - 2].compare(pointEnd, place + 1 - pointEnd, below, pointEnd,
                                                   place + 1 - pointEnd) == 0;
    const bool zerosFollow = below.find_first_not_of('0', place + 1) >= mantissaChars;
    if (agrees && padded[chosen][place] == '0' && zerosFollow) result = chosen - 2;
  }
  std::string text = padded[result];
  const size_t e = text.find('e');
  if (text.size() >= 14 && text.size() - e == 4) text.insert(e + 2, "0");  // e+05 becomes e+005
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

// A fixed text as the formats print it, negative zero made positive and the fraction's trailing zeros
// stripped (one digit stays after the point).
std::string CleanFixed(std::string text) {
  const size_t point = text.find('.');
  if (point != std::string::npos) {
    while (text.size() > point + 2 && text.back() == '0') text.pop_back();
  }
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

// The fixed text, or empty when the exponent form is to be shown.
std::string FixedText(double value, uint64_t bits, const Width& width, bool fullPrecision) {
  int integerDigits = 0, fractionDigits = 0;
  FixedSplit(std::fabs(value), width, integerDigits, fractionDigits);
  std::string fixed;
  for (int precision = std::max(0, fractionDigits - 3); precision <= fractionDigits; ++precision) {
    fixed = CleanFixed(Printed(value, std::chars_format::fixed, precision));
    if (ReadsBack(fixed, bits, width)) break;
  }
  if (static_cast<int>(fixed.size()) > width.displayWidth) return {};
  if (value != 0 && fixed == "0." + std::string(static_cast<size_t>(fractionDigits), '0')) return {};
  if (fullPrecision) {
    if (fixed.find('.') == std::string::npos) fixed += '.';
    const size_t shownDigits = fixed.size() - fixed.find('.') - 1;
    if (shownDigits < static_cast<size_t>(fractionDigits))
      fixed.append(static_cast<size_t>(fractionDigits) - shownDigits, '0');
  }
  if (!ReadsBack(fixed, bits, width)) return {};
  return fixed;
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

std::string FormatFinite(double value, uint64_t bits, const Width& width, WORD formatWord, bool fixedAllowed) {
  if ((formatWord & kFloatExponentForm) == 0 && fixedAllowed) {
    std::string fixed = FixedText(value, bits, width, (formatWord & kFloatFullPrecision) != 0);
    if (!fixed.empty()) return fixed;
  }
  return ExponentText(value, bits, width);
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
      return FormatFinite(f, bits, kFloatTextSingle, formatWord, !IsNegativeFixedFormGap(bits));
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
      return FormatFinite(d, bits, kDouble, formatWord, true);
    }
    default: return {};
  }
}
