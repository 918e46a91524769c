// The 16-bit status of a text-to-value conversion, its fixed texts, and the radix and size codes of the value
// format word that the conversions work with.
#pragma once
#include <string>

#include "kpl/base/types.h"

using AsConversionStatus = WORD;

inline constexpr AsConversionStatus kConvOk = 0;
// Warnings: the value was stored (a defined default or a special value).
inline constexpr AsConversionStatus kConvFloatNegativeIndefinite = 0xEFF4;
inline constexpr AsConversionStatus kConvFloatNegativeNan = 0xEFF5;
inline constexpr AsConversionStatus kConvFloatNan = 0xEFF6;
inline constexpr AsConversionStatus kConvFloatNegativeInfinity = 0xEFF7;
inline constexpr AsConversionStatus kConvFloatInfinity = 0xEFF8;
inline constexpr AsConversionStatus kConvFloatDenormalized = 0xEFF9;
inline constexpr AsConversionStatus kConvFloatTooSmall = 0xEFFA;
inline constexpr AsConversionStatus kConvFloatTooLarge = 0xEFFB;
inline constexpr AsConversionStatus kConvSignedTooSmall = 0xEFFC;
inline constexpr AsConversionStatus kConvUnsignedTooLarge = 0xEFFD;
inline constexpr AsConversionStatus kConvSignedTooLarge = 0xEFFE;
inline constexpr AsConversionStatus kConvTooLarge = 0xEFFF;
// Errors: the value was left as it was.
inline constexpr AsConversionStatus kConvValueOutOfRange = 0xFFF8;
inline constexpr AsConversionStatus kConvErrorTooSmall = 0xFFF9;
inline constexpr AsConversionStatus kConvSizeNotSupported = 0xFFFA;
inline constexpr AsConversionStatus kConvErrorUnsignedTooLarge = 0xFFFB;
inline constexpr AsConversionStatus kConvErrorSignedTooLarge = 0xFFFC;
inline constexpr AsConversionStatus kConvUnknownRadix = 0xFFFD;
inline constexpr AsConversionStatus kConvExpecting = 0xFFFE;
inline constexpr AsConversionStatus kConvErrorTooLarge = 0xFFFF;
inline constexpr AsConversionStatus kConvUnknownSize = 0x0BAD;

// 1 for the warnings 0xEFF4 to 0xEFFF.
WORD as_IsConversionWarning(AsConversionStatus status);
// True for 0 and the warnings: the value holds a result.
inline bool IsConversionStored(AsConversionStatus status) {
  return status == kConvOk || as_IsConversionWarning(status) != 0;
}

// The text as_ReportConversionStatus writes (empty for 0).
std::string as_ConversionStatusText(AsConversionStatus status, WORD sizeCode, WORD baseBits);
// Keeps the status as the library's last conversion status and writes its text to the trace.
void as_ReportConversionStatus(AsConversionStatus status, WORD sizeCode, WORD baseBits);
AsConversionStatus as_GetLastConversionStatus();

// Radix codes.
inline constexpr WORD kRadixText = 0;
inline constexpr WORD kRadixBinary = 1;
inline constexpr WORD kRadixOctal = 2;
inline constexpr WORD kRadixSignedDecimal = 3;
inline constexpr WORD kRadixUnsignedDecimal = 4;
inline constexpr WORD kRadixHex = 5;
inline constexpr WORD kRadixFloat = 6;
inline constexpr WORD kNoRadix = 0xFFFF;

// The radix of the base bits (bits 4-7 and the signed flag 0x0200; no size bits), or kNoRadix.
WORD as_RadixOfType(WORD baseBits);
// "ASCII", "BINARY", ... or null for an unknown radix.
const char* as_RadixName(WORD radix);
// Bytes of a size code; an unknown code counts an internal error and gives 0.
WORD as_BytesOfSizeCode(WORD sizeCode);

// Bounded byte helpers with 16-bit lengths.
void as_ZeroBytes(void* buffer, WORD length);
void as_FillBytes(void* buffer, WORD length, BYTE value);
// Copies at most destinationSize bytes; answers the number copied.
WORD as_CopyBytes(const void* source, void* destination, WORD destinationSize, WORD count);
