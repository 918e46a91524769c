// Integer texts of every radix and width.
#include <cstring>
#include <limits>

#include "attributes/ValueParse.h"
#include "cip/ByteCursor.h"
#include "cip/HexDigits.h"

namespace {

// The most characters a text may have, per radix (text .. float) and width (8, 16, 32, 64 bits); 0 = none.
constexpr WORD kMaxChars[7][4] = {
    {256, 256, 256, 0},  // text
    {8, 16, 32, 64},     // binary
    {3, 6, 11, 22},      // octal
    {4, 6, 11, 21},      // signed decimal
    {3, 5, 10, 20},      // unsigned decimal
    {2, 4, 8, 16},       // hexadecimal
    {0, 0, 256, 256},    // floating point
};

int WidthIndex(int bits) { return bits == 8 ? 0 : bits == 16 ? 1 : bits == 32 ? 2 : 3; }

unsigned BaseOfRadix(WORD radix) {
  switch (radix) {
    case kRadixBinary: return 2;
    case kRadixOctal: return 8;
    case kRadixHex: return 16;
    default: return 10;
  }
}

bool IsDecimal(WORD radix) { return radix == kRadixSignedDecimal || radix == kRadixUnsignedDecimal; }

// The first character outside the radix's character set, or null when the whole text belongs to it.
const char* FirstForeignCharacter(const char* text, WORD radix) {
  const unsigned base = BaseOfRadix(radix);
  const char* p = text;
  if (radix == kRadixSignedDecimal && (*p == '+' || *p == '-')) ++p;
  for (; *p != '\0'; ++p) {
    int digit = HexDigitValue(*p);
    if (digit < 0 || static_cast<unsigned>(digit) >= base) return p;
  }
  return nullptr;
}

ULONGLONG MaskOfBits(int bits) { return bits == 64 ? ~0ull : (1ull << bits) - 1; }
ULONGLONG MostPositive(int bits) { return MaskOfBits(bits) >> 1; }
ULONGLONG MostNegative(int bits) { return 1ull << (bits - 1); }  // the bit pattern

struct IntegerResult {
  AsConversionStatus status;
  ULONGLONG value;  // the bit pattern to store (two's complement in `bits` bits)
  const char* end;
};

// The default stored with a "too large" warning of this radix, and the warning itself.
IntegerResult TooLarge(WORD radix, int bits, bool negative, const char* end) {
  if (radix == kRadixSignedDecimal)
    return negative ? IntegerResult{kConvSignedTooSmall, MostNegative(bits), end}
                    : IntegerResult{kConvSignedTooLarge, MostPositive(bits), end};
  if (radix == kRadixUnsignedDecimal) return {kConvUnsignedTooLarge, MaskOfBits(bits), end};
  return {kConvTooLarge, MaskOfBits(bits), end};
}

// Digits of a binary, octal, decimal or hexadecimal text (already checked) into a value of `bits` bits.
// The accumulator has 32 bits for the narrow widths and 64 bits for 64-bit values.
IntegerResult ParseDigits(const char* text, WORD radix, int bits) {
  const size_t length = std::strlen(text);
  const bool negative = text[0] == '-';
  if (length > kMaxChars[radix][WidthIndex(bits)]) {
    IntegerResult result = TooLarge(radix, bits, negative, text + length);
    if (bits == 64) result.status = kConvTooLarge;
    return result;
  }
  const int accumulatorBits = bits == 64 ? 64 : 32;
  const ULONGLONG accumulatorMax = MaskOfBits(accumulatorBits);
  const unsigned base = BaseOfRadix(radix);
  const char* p = text;
  if (IsDecimal(radix) && (*p == '+' || *p == '-')) ++p;
  const char* digits = p;
  ULONGLONG magnitude = 0;
  for (int digit; (digit = HexDigitValue(*p)) >= 0 && static_cast<unsigned>(digit) < base; ++p) {
    if (IsDecimal(radix)) {
      if (magnitude > (accumulatorMax - static_cast<unsigned>(digit)) / 10) return TooLarge(radix, bits, negative, p);
      magnitude = magnitude * 10 + static_cast<unsigned>(digit);
      if (negative && magnitude > MostNegative(accumulatorBits)) return TooLarge(radix, bits, negative, p);
    } else {
      const int shift = base == 2 ? 1 : base == 8 ? 3 : 4;
      if (magnitude > (accumulatorMax >> shift)) return TooLarge(radix, bits, negative, p);
      magnitude = (magnitude << shift) | static_cast<unsigned>(digit);
    }
  }
  if (p == digits) return {kConvExpecting, 0, p};
  if (radix == kRadixSignedDecimal) {
    if (!negative && magnitude > MostPositive(bits)) return TooLarge(radix, bits, false, p);
    if (negative && magnitude > MostNegative(bits)) return TooLarge(radix, bits, true, p);
    return {kConvOk, negative ? (0 - magnitude) & MaskOfBits(bits) : magnitude, p};
  }
  if (magnitude > MaskOfBits(bits)) return TooLarge(radix, bits, false, p);
  return {kConvOk, magnitude, p};
}

// The common path of the 8-, 16- and 32-bit parses.
const char* ParseNarrow(void* value, WORD valueSize, AsConversionStatus* status, const char* text,
                        WORD formatWord, int bits) {
  AsConversionStatus ignored;
  if (status == nullptr) status = &ignored;
  if (text == nullptr || value == nullptr) {
    *status = kConvExpecting;
    return text;
  }
  const WORD radix = as_RadixOfType(formatWord & 0xFFF0);
  if (radix == kNoRadix) {
    *status = kConvUnknownRadix;
    return text;
  }
  if (radix == kRadixText) {
    const size_t length = std::strlen(text);
    // A text that does not fit the value with its terminator is refused.
    if (length >= kMaxChars[kRadixText][WidthIndex(bits)] + 1u || length + 1 > valueSize) {
      *status = kConvValueOutOfRange;
      return text;
    }
    std::memcpy(value, text, length + 1);
    *status = kConvOk;
    return text + length;
  }
  if (radix == kRadixFloat) {
    if (bits != 32 || valueSize < 4) {
      *status = kConvSizeNotSupported;
      return text;
    }
    return as_ParseFloatTraced(value, status, text, 3);
  }
  if (valueSize < bits / 8) {
    *status = kConvSizeNotSupported;
    return text;
  }
  if (const char* foreign = FirstForeignCharacter(text, radix)) {
    *status = kConvExpecting;
    return foreign;
  }
  IntegerResult result = ParseDigits(text, radix, bits);
  *status = result.status;
  if (IsConversionStored(result.status))
    StoreLittleEndian(static_cast<BYTE*>(value), result.value, static_cast<size_t>(bits / 8));
  return result.end;
}

}  // namespace

const char* as_ParseValue8(void* value, WORD valueSize, AsConversionStatus* status, const char* text,
                           WORD formatWord) {
  return ParseNarrow(value, valueSize, status, text, formatWord, 8);
}

const char* as_ParseValue16(WORD* value, AsConversionStatus* status, const char* text, WORD formatWord) {
  return ParseNarrow(value, sizeof(WORD), status, text, formatWord, 16);
}

const char* as_ParseValue32(void* value, WORD valueSize, AsConversionStatus* status, const char* text,
                            WORD formatWord) {
  return ParseNarrow(value, valueSize, status, text, formatWord, 32);
}

const char* as_ParseValue64(ULONGLONG* value, AsConversionStatus* status, const char* text, WORD formatWord) {
  AsConversionStatus ignored;
  if (status == nullptr) status = &ignored;
  if (text == nullptr || value == nullptr) {
    *status = kConvExpecting;
    return text;
  }
  if ((formatWord & 0xF0) == 0x70) return as_ParseDateTime(value, status, text);
  const WORD radix = as_RadixOfType(formatWord & 0xFFF0);
  if (!IsDecimal(radix)) return as_ParseValue64Radix(value, status, text, formatWord);
  if (const char* foreign = FirstForeignCharacter(text, radix)) {
    *status = kConvExpecting;
    return foreign;
  }
  IntegerResult result = ParseDigits(text, radix, 64);
  *status = result.status;
  if (IsConversionStored(result.status)) *value = result.value;
  return result.end;
}

const char* as_ParseValue64Radix(ULONGLONG* value, AsConversionStatus* status, const char* text,
                                 WORD formatWord) {
  AsConversionStatus ignored;
  if (status == nullptr) status = &ignored;
  if (text == nullptr || value == nullptr) {
    *status = kConvExpecting;
    return text;
  }
  const WORD radix = as_RadixOfType(formatWord & 0xFFF0);
  switch (radix) {
    case kNoRadix: *status = kConvUnknownRadix; return text;
    case kRadixText: *status = kConvSizeNotSupported; return text;
    case kRadixFloat: return as_ParseFloatTraced(value, status, text, 4);
    case kRadixSignedDecimal:
    case kRadixUnsignedDecimal: return as_ParseValue64(value, status, text, formatWord);
    default: break;
  }
  if (const char* foreign = FirstForeignCharacter(text, radix)) {
    *status = kConvExpecting;
    return foreign;
  }
  // Binary, octal and hexadecimal: the full 64-bit accumulator gives the same value as the word-by-word
  // reading (last 32 bits / 11 octal digits, carry into the high word), and every overflow is "too large".
  IntegerResult result = ParseDigits(text, radix, 64);
  *status = result.status;
  if (IsConversionStored(result.status)) *value = result.value;
  return result.end;
}
