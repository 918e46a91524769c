/*
 * Splits a format word into size, base and flags and uses them to parse text into a value of 8 to
 * 64 bits or into a byte string. as_ParseValueText chooses the parser and reports the outcome, and
 * the decimal, hex and octal variants only add their base to the format word before calling it.
 */
#include "cip/ValueFormat.h"

#include <cstring>

#include "attributes/ValueParse.h"
#include "cip/HexDigits.h"

namespace {

bool IsByteStringFormat(WORD base, WORD flags) { return base == 0xF0 && flags == 0x100; }

// Expects hex pairs separated by single blanks and stores them from target[1] on. "20 6B 24 01"
// stores four bytes and sets target[0] to 2, the count of 16-bit words. After an error the bytes
// stored so far remain.
AsConversionStatus ParseByteString(BYTE* target, WORD targetSize, const char* text) {
  if (target == nullptr || text == nullptr || targetSize == 0) return kConvValueOutOfRange;
  WORD stored = 0;
  AsConversionStatus status = kConvOk;
  const char* p = text;
  while (*p != '\0') {
    // A missing second character counts as '0'.
    const int high = HexDigitValue(p[0]);
    const int low = p[1] == '\0' ? 0 : HexDigitValue(p[1]);
    if (high < 0 || low < 0) {
      status = kConvExpecting;
      break;
    }
    p += p[1] == '\0' ? 1 : 2;
    // A pair must be followed by a blank or the end, so "206B" is rejected.
    if (*p != '\0' && *p != ' ') {
      status = kConvExpecting;
      break;
    }
    // One byte is reserved for the count: a target of 3 bytes takes two pairs.
    if (1u + stored >= targetSize) {
      status = kConvValueOutOfRange;
      break;
    }
    target[1 + stored++] = static_cast<BYTE>(high << 4 | low);
    if (*p == ' ') ++p;
  }
  target[0] = static_cast<BYTE>(stored / 2);
  return status;
}

}  // namespace

// Word 0x00C3 gives size 3, base 0x40 and the answer 1, because bit 0x80 is set. Base 0xF0 is kept
// whole and answers 0. Each output may be null.
WORD as_DecodeValueFormat(WORD word, WORD* sizeCode, WORD* base, WORD* flags) {
  const WORD rawBase = word & 0xF0;
  const WORD flagged = (rawBase & 0x80) != 0 && rawBase != 0xF0 ? 1 : 0;
  if (sizeCode != nullptr) *sizeCode = word & 0x0F;
  if (base != nullptr) *base = rawBase == 0xF0 ? rawBase : static_cast<WORD>(rawBase & 0x70);
  if (flags != nullptr) *flags = word & 0xFF00;
  return flagged;
}

const char* as_ParseValueText(void* target, WORD targetSize, const char* text, WORD formatWord) {
  WORD sizeCode = 0, base = 0, flags = 0;
  as_DecodeValueFormat(formatWord, &sizeCode, &base, &flags);
  const WORD baseBits = static_cast<WORD>(base | (flags & 0x0200));
  const WORD inner = static_cast<WORD>(baseBits | sizeCode);
  const WORD radix = as_RadixOfType(baseBits);
  AsConversionStatus status = kConvOk;
  const char* end = text;
  const char* p = text;
  if (p != nullptr && radix == kRadixUnsignedDecimal && base == 0x10 && *p == '-') ++p;
  // Leading zeros are dropped except for a last character: "000F" becomes "F" and "000" becomes
  // "0". Byte strings are left alone, since "0A" would become "A" and be stored as 0xA0.
  if (p != nullptr && (radix == kRadixBinary || radix == kRadixOctal || radix == kRadixHex) &&
      !IsByteStringFormat(base, flags)) {
    while (p[0] == '0' && p[1] != '\0') ++p;
  }
  switch (sizeCode) {
    case 1: case 7: case 8:
      if (IsByteStringFormat(base, flags)) {
        status = ParseByteString(static_cast<BYTE*>(target), targetSize, p);
        end = status == kConvOk && p != nullptr ? p + std::strlen(p) : p;
      } else {
        end = as_ParseValue8(target, targetSize, &status, p, inner);
      }
      break;
    case 2: case 9:
      // This parser is not given the target size, so it is checked here.
      if (targetSize < 2) status = kConvSizeNotSupported;
      else end = as_ParseValue16(static_cast<WORD*>(target), &status, p, inner);
      break;
    case 3: case 10: end = as_ParseValue32(target, targetSize, &status, p, inner); break;
    case 4:
      if (targetSize < 8) status = kConvSizeNotSupported;
      else end = as_ParseValue64Radix(static_cast<ULONGLONG*>(target), &status, p, inner);
      break;
    case 14:
      if (targetSize < 8) status = kConvSizeNotSupported;
      else end = as_ParseValue64(static_cast<ULONGLONG*>(target), &status, p, inner);
      break;
    default: status = kConvUnknownSize; break;
  }
  // Size code 7 holds only 0 or 1: a parsed 5 is stored as 1 and reported as too large.
  if (sizeCode == 7 && radix != kRadixText && status == kConvOk && *static_cast<BYTE*>(target) > 1) {
    *static_cast<BYTE*>(target) = 1;
    status = kConvTooLarge;
  }
  as_ReportConversionStatus(status, sizeCode, baseBits);
  // Null tells the caller that no value was stored; otherwise the answer is where parsing ended.
  return IsConversionStored(status) ? end : nullptr;
}

const char* as_ParseDecimal(void* target, WORD targetSize, const char* text, WORD formatWord) {
  // The base is added by OR, so the format word must come without base bits: 0x20 would turn into
  // 0x30, the octal base.
  return as_ParseValueText(target, targetSize, text, static_cast<WORD>(formatWord | 0x10));
}

const char* as_ParseHex(void* target, WORD targetSize, const char* text, WORD formatWord) {
  return as_ParseValueText(target, targetSize, text, static_cast<WORD>(formatWord | 0x40));
}

const char* as_ParseOctal(void* target, WORD targetSize, const char* text, WORD formatWord) {
  return as_ParseValueText(target, targetSize, text, static_cast<WORD>(formatWord | 0x30));
}

AsConversionStatus as_ParseByteString(void* target, WORD targetSize, const char* text, WORD formatWord) {
  AsConversionStatus status = ParseByteString(static_cast<BYTE*>(target), targetSize, text);
  // The format word serves only the report; it does not influence the parsing.
  as_ReportConversionStatus(status, static_cast<WORD>(formatWord & 0x0F), static_cast<WORD>(formatWord & 0xFFF0));
  return status;
}
