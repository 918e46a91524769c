/*
 * Turns conversion status codes into texts, remembers the last reported status, and decodes the
 * size and radix codes that those texts mention. A report first stores the status in one
 * process-wide atomic and then writes its text unless the status is 0. The text builder takes the
 * bit width from the size code, and for one status also the radix name from the base bits. The
 * byte helpers at the end are independent of this and check their pointers for null.
 */
#include "attributes/ConversionStatus.h"

#include <atomic>
#include <cstring>

#include "cip/DebugStop.h"
#include "cip/Output.h"
#include "cip/TextFormat.h"

namespace {

// One value shared by all threads: a thread can read back a status that another one reported.
std::atomic<AsConversionStatus> g_lastStatus{kConvOk};

// Bytes of a size code without the internal-error count (for status texts).
WORD BytesOfSizeCodeQuiet(WORD sizeCode) {
  // Several codes share a width, for example 3 and 10 both give 4 bytes. An unknown code gives 0,
  // which the status texts then print as "0 Bit".
  switch (sizeCode) {
    case 1: case 7: case 8: return 1;
    case 2: case 9: return 2;
    case 3: case 10: return 4;
    case 4: case 14: return 8;
    case 11: case 12: case 13: return 12;
    default: return 0;
  }
}

// Code 7 occupies one byte but counts as a single bit, so it cannot go through the multiplication:
// code 8 gives 8 bits, code 7 gives 1, code 3 gives 32.
int BitsOfSizeCode(WORD sizeCode) { return sizeCode == 7 ? 1 : 8 * BytesOfSizeCodeQuiet(sizeCode); }

}  // namespace

// Both bounds are needed: the errors from 0xFFF8 up lie above the range, and kConvUnknownSize,
// 0x0BAD, lies below it.
WORD as_IsConversionWarning(AsConversionStatus status) { return status >= 0xEFF4 && status <= 0xEFFF ? 1 : 0; }

std::string as_ConversionStatusText(AsConversionStatus status, WORD sizeCode, WORD baseBits) {
  const int bits = BitsOfSizeCode(sizeCode);
  switch (status) {
    case kConvOk: return {};
    case kConvFloatNegativeIndefinite: return FormatText("Warning: %d Bit FLOAT Negative Indefinite.", bits);
    case kConvFloatNegativeNan: return FormatText("Warning: %d Bit FLOAT Negative NAN (Not-A-Number).", bits);
    case kConvFloatNan: return FormatText("Warning: %d Bit FLOAT NAN (Not-A-Number).", bits);
    case kConvFloatNegativeInfinity: return FormatText("Warning: %d Bit FLOAT Negative Infinity.", bits);
    case kConvFloatInfinity: return FormatText("Warning: %d Bit FLOAT Infinity.", bits);
    case kConvFloatDenormalized: return FormatText("Warning: FP Number denormalized for %d Bit Word.", bits);
    case kConvFloatTooSmall: return FormatText("Warning: FP Number Too Small for %d Bit Word.", bits);
    case kConvFloatTooLarge: return FormatText("Warning: FP Number Too Large for %d Bit Word.", bits);
    case kConvSignedTooSmall:
      return FormatText("Warning: Number Too Small for %d Bit SIGNED Word - Using default value.", bits);
    case kConvUnsignedTooLarge:
      return FormatText("Warning: Number Too Large for %d Bit UNSIGNED Word - Using default value.", bits);
    case kConvSignedTooLarge:
      return FormatText("Warning: Number Too Large for %d Bit SIGNED Word - Using default value.", bits);
    case kConvTooLarge: return FormatText("Warning: Number Too Large for %d Bit Word - Using default value.", bits);
    case kConvValueOutOfRange: return "Value Out of Range.";
    case kConvErrorTooSmall: return FormatText("Number Too Small for %d Bit Word.", bits);
    case kConvSizeNotSupported: return "Word Size Not Supported for this Radix.";
    case kConvErrorUnsignedTooLarge: return FormatText("Number Too Large for %d Bit UNSIGNED Word.", bits);
    case kConvErrorSignedTooLarge: return FormatText("Number Too Large for %d Bit SIGNED word.", bits);
    case kConvUnknownRadix: return "Unknown Data Radix.";
    case kConvExpecting: {
      // This is the only status that uses the base bits. With 0x0210 the text is "Expecting SIGNED
      // DECIMAL."; bits without a radix give kNoRadix, whose name is null, and so the unknown
      // radix text.
      const char* name = as_RadixName(as_RadixOfType(baseBits));
      return name != nullptr ? FormatText("Expecting %s.", name) : std::string("Unknown Data Radix.");
    }
    case kConvErrorTooLarge: return FormatText("Number Too Large for %d Bit Word.", bits);
    case kConvUnknownSize: return "Unknown Data Size.";
    default: return FormatText("Unknown Status Code - 0x%04x.", static_cast<unsigned>(status));
  }
}

void as_ReportConversionStatus(AsConversionStatus status, WORD sizeCode, WORD baseBits) {
  // Stored before the early return, so a successful conversion replaces an earlier warning or
  // error.
  g_lastStatus.store(status);
  if (status == kConvOk) return;
  as_OutputLine(as_ConversionStatusText(status, sizeCode, baseBits).c_str());
}

AsConversionStatus as_GetLastConversionStatus() { return g_lastStatus.load(); }

WORD as_RadixOfType(WORD baseBits) {
  // The mask drops the signed flag, which is looked at again only for 0x10: 0x0210 is signed and
  // 0x0010 unsigned, but 0x0270 is unsigned like 0x0070.
  switch (baseBits & 0xF0) {
    case 0x10: return (baseBits & 0x0200) != 0 ? kRadixSignedDecimal : kRadixUnsignedDecimal;
    case 0x20: return kRadixBinary;
    case 0x30: return kRadixOctal;
    case 0x40: case 0xF0: return kRadixHex;
    case 0x50: return kRadixText;
    case 0x60: return kRadixFloat;
    case 0x70: return kRadixUnsignedDecimal;
    default: return kNoRadix;
  }
}

const char* as_RadixName(WORD radix) {
  // The order must follow the radix codes 0 to 6, because the code is the index.
  static constexpr const char* kNames[] = {"ASCII",   "BINARY", "OCTAL", "SIGNED DECIMAL", "UNSIGNED DECIMAL",
                                           "HEX",     "FLOAT"};
  return radix < sizeof kNames / sizeof kNames[0] ? kNames[radix] : nullptr;
}

WORD as_BytesOfSizeCode(WORD sizeCode) {
  WORD bytes = BytesOfSizeCodeQuiet(sizeCode);
  // The status texts use the quiet variant, so that describing a bad size code does not trigger
  // this stop again.
  if (bytes == 0) as_DebugStop(kStepShowCalls);
  return bytes;
}

void as_ZeroBytes(void* buffer, WORD length) {
  if (buffer != nullptr) std::memset(buffer, 0, length);
}

void as_FillBytes(void* buffer, WORD length, BYTE value) {
  if (buffer != nullptr) std::memset(buffer, value, length);
}

// A result below the requested count means the destination was too small: a count of 10 into 4
// bytes copies 4 and answers 4. The regions may overlap, as memmove is used.
WORD as_CopyBytes(const void* source, void* destination, WORD destinationSize, WORD count) {
  if (source == nullptr || destination == nullptr) return 0;
  WORD copied = count < destinationSize ? count : destinationSize;
  std::memmove(destination, source, copied);
  return copied;
}
