// Floating-point texts: the C conversion (in the "C" locale, whatever the host's locale), the special
// spellings of infinities and NaNs, and the clamps to the 32-bit and 64-bit ranges.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <strings.h>

#include "attributes/ValueParse.h"
#include "cip/Output.h"
#include "cip/TextFormat.h"

namespace {

// Slightly above the largest float, yet close enough to round down to it, so the text
// "3.4028235e+38" is stored as 0x7F7FFFFF without counting as an overflow.
constexpr double kFloatLimit = 3.4028235e+38;             // beyond it a 32-bit value overflows
// About half way between the largest denormal float (1.17549421e-38) and the smallest normal one
// (1.17549435e-38), since a double above that point already rounds to the normal one.
constexpr double kFloatSmallestNormal = 1.1754942807574e-38;
// This is the largest finite double, so infinity alone lies beyond it.
constexpr double kDoubleLimit = 1.7976931348623157e+308;
constexpr double kDoubleSmallestNormal = 2.2250738585072014e-308;
constexpr uint32_t kFloatSignBit = 0x80000000u;
constexpr uint64_t kDoubleSignBit = 0x8000000000000000ull;

// Both widths are spelled out as bit patterns because converting a NaN from double to float need
// not keep its exact bits.
struct SpecialSpelling {
  const char* text;
  uint32_t bits32;
  uint64_t bits64;
  AsConversionStatus status;
};

// Longest spellings first, so that a prefix match finds the most specific one.
constexpr SpecialSpelling kSpecials[] = {
    {"-nan(snan)", 0xFFC00001u, 0xFFF0000000000001ull, kConvFloatNegativeNan},
    {"nan(snan)", 0x7FC00001u, 0x7FF0000000000001ull, kConvFloatNan},
    {"-nan(ind)", 0xFFC00000u, 0xFFF8000000000000ull, kConvFloatNegativeIndefinite},
    {"-1.#QNAN", 0xFFC00001u, 0xFFF8000000000001ull, kConvFloatNegativeNan},
    {"-1.#SNAN", 0xFFC00001u, 0xFFF0000000000001ull, kConvFloatNegativeNan},
    {"1.#QNAN", 0x7FC00001u, 0x7FF8000000000001ull, kConvFloatNan},
    {"1.#SNAN", 0x7FC00001u, 0x7FF0000000000001ull, kConvFloatNan},
    {"-1.#INF", 0xFF800000u, 0xFFF0000000000000ull, kConvFloatNegativeInfinity},
    {"-1.#IND", 0xFFC00000u, 0xFFF8000000000000ull, kConvFloatNegativeIndefinite},
    {"1.#INF", 0x7F800000u, 0x7FF0000000000000ull, kConvFloatInfinity},
    {"-nan", 0xFFC00001u, 0xFFF8000000000001ull, kConvFloatNegativeNan},
    {"-inf", 0xFF800000u, 0xFFF0000000000000ull, kConvFloatNegativeInfinity},
    {"-1.$", 0xFF800000u, 0xFFF0000000000000ull, kConvFloatNegativeInfinity},
    {"nan", 0x7FC00001u, 0x7FF8000000000001ull, kConvFloatNan},
    {"inf", 0x7F800000u, 0x7FF0000000000000ull, kConvFloatInfinity},
    {"1.$", 0x7F800000u, 0x7FF0000000000000ull, kConvFloatInfinity},
};
// What other spellings of the C conversion ("INFINITY", "+inf", "nan(123)") stand for.
constexpr SpecialSpelling kPlusInfinity = {"inf", 0x7F800000u, 0x7FF0000000000000ull, kConvFloatInfinity};
// These constants are picked by the sign of the parsed value and are not part of the prefix
// search.
constexpr SpecialSpelling kMinusInfinity = {"-inf", 0xFF800000u, 0xFFF0000000000000ull, kConvFloatNegativeInfinity};
constexpr SpecialSpelling kPlusNan = {"nan", 0x7FC00001u, 0x7FF8000000000001ull, kConvFloatNan};
constexpr SpecialSpelling kMinusNan = {"-nan", 0xFFC00001u, 0xFFF8000000000001ull, kConvFloatNegativeNan};

// Case is ignored and only the beginning of the text has to match, so "NaN(5)" finds "nan". Null
// means that no spelling fits.
const SpecialSpelling* FindSpecial(const char* text) {
  for (const SpecialSpelling& special : kSpecials)
    if (strncasecmp(text, special.text, std::strlen(special.text)) == 0) return &special;
  return nullptr;
}

// What happened to a value on its way into its width; each kind but None writes trace lines.
enum class Clamp { None, Overflow, Underflow, DenormalKept, DenormalReplaced };

// The clamp functions fill this by position in braces, so the order of the fields must not change
// without them.
struct FloatResult {
  AsConversionStatus status = kConvOk;
  const char* end = nullptr;
  bool stored = false;   // the value below is to be stored
  uint64_t bits = 0;     // the stored bit pattern (4 or 8 bytes)
  // The trace shows this pattern beside the text as it was given, and the stored bits beside the
  // replacement.
  uint64_t parsedBits = 0;  // the pattern before a clamp replaced it
  Clamp clamp = Clamp::None;
};

uint32_t BitsOf(float f) { uint32_t b; std::memcpy(&b, &f, 4); return b; }
uint64_t BitsOf(double d) { uint64_t b; std::memcpy(&b, &d, 8); return b; }

double StringToDouble(const char* text, char** end, bool& rangeError) {
  // Created at the first call and kept for the life of the program. If it cannot be created, the
  // conversion follows the host's locale.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  // The conversion sets errno on a range error but does not clear it on success, so an older
  // ERANGE would be taken for this one.
  errno = 0;
  double value = cLocale != nullptr ? strtod_l(text, end, cLocale) : std::strtod(text, end);
  rangeError = errno == ERANGE;
  return value;
}

// Expects a value that is neither zero nor a NaN; ParseFloat has dealt with those before.
FloatResult ClampToFloat(double d, FloatResult result) {
  const uint32_t sign = std::signbit(d) ? kFloatSignBit : 0;
  const float narrowed = static_cast<float>(d);
  result.stored = true;
  result.parsedBits = BitsOf(narrowed);
  result.bits = result.parsedBits;
  if (d > kFloatLimit) {
    result = {kConvFloatTooLarge, result.end, true, 0x7F7FFFFFu, result.parsedBits, Clamp::Overflow};
  } else if (d < -kFloatLimit) {
    result = {kConvFloatTooSmall, result.end, true, 0xFF7FFFFFu, result.parsedBits, Clamp::Overflow};
  } else if (std::fabs(d) < kFloatSmallestNormal) {
    // 1e-40 still has a denormal float and is kept with its status unchanged. 1e-46 rounds to
    // zero, so the smallest denormal, bit pattern 1, takes its place with the sign kept.
    if (narrowed != 0.0f) {
      result.clamp = Clamp::DenormalKept;
    } else {
      result = {kConvFloatDenormalized, result.end, true, sign | 1u, result.parsedBits, Clamp::DenormalReplaced};
    }
  }
  return result;
}

FloatResult ClampToDouble(double d, FloatResult result) {
  const uint64_t sign = std::signbit(d) ? kDoubleSignBit : 0;
  result.stored = true;
  result.parsedBits = BitsOf(d);
  result.bits = result.parsedBits;
  // An infinity that arrives here comes from a number too large for a double, such as 1e400, and
  // is stored as the largest finite value.
  if (d > kDoubleLimit) {
    result = {kConvFloatTooLarge, result.end, true, BitsOf(kDoubleLimit), result.parsedBits, Clamp::Overflow};
  } else if (d < -kDoubleLimit) {
    result = {kConvFloatTooSmall, result.end, true, BitsOf(-kDoubleLimit), result.parsedBits, Clamp::Overflow};
  } else if (std::fabs(d) < kDoubleSmallestNormal) {
    result = {kConvFloatTooSmall, result.end, true, sign | BitsOf(kDoubleSmallestNormal), result.parsedBits,
              Clamp::Underflow};
  }
  return result;
}

FloatResult ParseFloat(const char* text, WORD size) {
  FloatResult result;
  result.end = text;
  const bool wide = size == 4;
  char* end = nullptr;
  bool rangeError = false;
  const double d = StringToDouble(text, &end, rangeError);
  result.end = end;

  // A text such as 1e-400 gives zero with a range error. It has to be told from a real zero before
  // the next test, and the sign is still there because the conversion may return -0.
  if (rangeError && d == 0.0) {  // underflow to zero
    const bool negative = std::signbit(d);
    result.stored = true;
    result.status = kConvFloatTooSmall;
    result.clamp = Clamp::Underflow;
    result.parsedBits = wide ? BitsOf(d) : BitsOf(static_cast<float>(d));
    result.bits = wide ? (negative ? kDoubleSignBit : 0) | BitsOf(kDoubleSmallestNormal)
                       : (negative ? kFloatSignBit : 0) | 1u;
    return result;
  }
  const bool wholeTextRead = *end == '\0';
  // A real zero is stored as it is, with "-0" keeping its sign bit. Without this return it would
  // fall below the smallest normal value and be replaced by the clamps.
  if (d == 0.0 && end != text) {
    result.stored = true;
    result.bits = wide ? BitsOf(d) : BitsOf(static_cast<float>(d));
    return result;
  }
  // In "1.#INF" the conversion reads "1." and stops at '#', so unread text is a reason to look for
  // a special spelling. "12abc" finds none and goes on as 12, with the end at "abc".
  if (!wholeTextRead || !std::isfinite(d)) {
    const SpecialSpelling* spelled = FindSpecial(text);
    const SpecialSpelling* special = spelled;
    if (special == nullptr && std::isnan(d)) special = std::signbit(d) ? &kMinusNan : &kPlusNan;
    // A range error means the infinity is an overflowed number and not a spelled one, so it is
    // left to the clamps.
    if (special == nullptr && std::isinf(d) && !rangeError) special = d > 0 ? &kPlusInfinity : &kMinusInfinity;
    if (special != nullptr) {
      result.stored = true;
      result.status = special->status;
      result.bits = wide ? special->bits64 : special->bits32;
      // The farther end counts: "1.#INF" ends after 6 characters although the conversion stopped
      // after 2, while "infinity" ends after 8 although the spelling found has 3.
      if (spelled != nullptr) result.end = std::max<const char*>(end, text + std::strlen(spelled->text));
      return result;
    }
  }
  if (end == text) {  // no number at all (the empty text among them): refused rather than read as 0
    result.status = kConvExpecting;
    return result;
  }
  return wide ? ClampToDouble(d, result) : ClampToFloat(d, result);
}

// "%s **  %-<width>s  -->  %s": label, text, bits.
void TraceClampLine(const char* label, const char* text, int width, uint64_t bits, bool wide) {
  // The bits are shown in groups of 16, highest first: 0x7F7FFFFF appears as "7f7f ffff".
  std::string bitText = wide ? FormatText("%04x%04x %04x%04x", static_cast<unsigned>((bits >> 48) & 0xFFFF),
                                          static_cast<unsigned>((bits >> 32) & 0xFFFF),
                                          static_cast<unsigned>((bits >> 16) & 0xFFFF),
                                          static_cast<unsigned>(bits & 0xFFFF))
                             : FormatText("%04x %04x", static_cast<unsigned>((bits >> 16) & 0xFFFF),
                                          static_cast<unsigned>(bits & 0xFFFF));
  // The same number serves as width and precision, so a shorter text is padded and a longer one
  // cut.
  as_OutputLineF("%s **  %-*.*s  -->  %s", label, width, width, text, bitText.c_str());
}

// These texts have to agree with the patterns the clamps store, for example 3.4028235e+038 with
// 0x7F7FFFFF and 1.4012985e-045 with 1. A change to one needs a change to the other.
const char* ReplacementText(const FloatResult& result, bool wide, bool negative) {
  switch (result.clamp) {
    case Clamp::Overflow:
      return wide ? (negative ? "-1.7976931348623157e+308" : "1.7976931348623157e+308")
                  : (negative ? "-3.4028235e+038" : "3.4028235e+038");
    case Clamp::Underflow:
      return wide ? (negative ? "-2.2250738585072014e-308" : "2.2250738585072014e-308")
                  : (negative ? "-1.4012985e-045" : "1.4012985e-045");
    case Clamp::DenormalReplaced: return negative ? "-1.4012985e-045" : "1.4012985e-045";
    default: return "";
  }
}

void TraceClamp(const FloatResult& result, const char* text, bool wide) {
  if (result.clamp == Clamp::None) return;
  // The sign can be read from the stored bits because the replacements keep the sign of the parsed
  // value.
  const bool negative = (result.bits & (wide ? kDoubleSignBit : kFloatSignBit)) != 0;
  const char* widthText = wide ? "64" : "32";
  std::string label;
  switch (result.clamp) {
    case Clamp::Overflow: label = FormatText("WARNING: %s bit FP Overflow", widthText); break;
    case Clamp::Underflow: label = FormatText("WARNING: %s bit FP Underflow", widthText); break;
    case Clamp::DenormalKept: label = "CAUTION: 32 bit FP denormalized"; break;
    case Clamp::DenormalReplaced: label = "WARNING: 32 bit FP denormalized"; break;
    case Clamp::None: return;
  }
  const char* replacement = ReplacementText(result, wide, negative);
  // Both lines use the longer of the two texts as their width, which keeps their arrows in one
  // column.
  const size_t longest = std::max(std::strlen(text), std::strlen(replacement));
  const int width = static_cast<int>(std::min<size_t>(longest, wide ? 348 : 80));
  TraceClampLine(label.c_str(), text, width, result.parsedBits, wide);
  // A kept denormal has no replacement, so its trace is a single line.
  if (result.clamp == Clamp::DenormalKept) return;
  std::string changing = "         changing value to ";
  // Blanks bring the second label to the length of the first: its 27 characters grow to 31 under
  // "WARNING: 32 bit FP denormalized". The maximum keeps it from being cut.
  changing.resize(std::max(changing.size(), label.size()), ' ');
  TraceClampLine(changing.c_str(), replacement, width, result.bits, wide);
}

const char* ParseFloatInto(void* value, AsConversionStatus* status, const char* text, WORD size, bool traced) {
  AsConversionStatus ignored;
  // A caller may pass no status; the local one lets the rest write it without a check.
  if (status == nullptr) status = &ignored;
  // The C conversion would skip a leading blank, so it is refused here. In this branch the value
  // is left untouched and the returned pointer is the start of the text.
  if (text == nullptr || value == nullptr || text[0] == ' ' || (size != 3 && size != 4)) {
    *status = kConvExpecting;
    return text;
  }
  // The size is a code and not a byte count: 3 stands for a 4-byte float and 4 for an 8-byte
  // double.
  const bool wide = size == 4;
  // Cleared before parsing, so a text without a number leaves 0 in the value together with its
  // error status.
  std::memset(value, 0, wide ? 8 : 4);
  FloatResult result = ParseFloat(text, size);
  if (result.stored) {
    if (wide) {
      // Copying bytes lets the value sit at any alignment.
      std::memcpy(value, &result.bits, 8);
    } else {
      // Narrowed first, because the first 4 bytes of the 64-bit pattern are its low half only on a
      // little-endian host.
      const uint32_t bits = static_cast<uint32_t>(result.bits);
      std::memcpy(value, &bits, 4);
    }
  }
  if (traced) TraceClamp(result, text, wide);
  *status = result.status;
  // Points at the first character that was not read, so the caller can continue there or check
  // that nothing is left.
  return result.end;
}

}  // namespace

const char* as_ParseFloatValue(void* value, AsConversionStatus* status, const char* text, WORD size) {
  return ParseFloatInto(value, status, text, size, false);
}

// Stores and returns the same as the untraced form. Lines are written only when a clamp applied,
// so special spellings and refused texts leave no trace.
const char* as_ParseFloatTraced(void* value, AsConversionStatus* status, const char* text, WORD size) {
  return ParseFloatInto(value, status, text, size, true);
}
