// Typed values as text by their value format word (size code, base and display flags; see ValueFormat.h):
// decimal, binary, octal, hexadecimal, text, floating point, date-time and EPATH, with or without leading
// zeros and a trailing base letter. Every formatter takes (destination, destinationSize, value address,
// format word), never writes past destinationSize (the text is cut and terminated), and answers the length
// of the text it wrote; 0 when the size or base is not supported. Values are read little-endian in the width
// of their size code.
#pragma once
#include <cstddef>

#include "kpl/base/types.h"

// Display flags of the format word.
inline constexpr WORD kFormatSigned = 0x0200;
inline constexpr WORD kFormatFullWidth = 0x1000;  // leading zeros up to the full digit count of the size

// Decimal: size codes 1, 2, 3 and 14 (7 prints one binary digit); any other size traces an error when the
// value is not 0 and answers 0.
WORD as_Format_UDecimal(char* destination, size_t destinationSize, const void* value, WORD formatWord);
WORD as_Format_SDecimal(char* destination, size_t destinationSize, const void* value, WORD formatWord);
// Binary, hexadecimal (lower case) and octal: size codes 1, 2, 3, 4, 7 and 14.
WORD as_FormatBinary(char* destination, size_t destinationSize, const void* value, WORD formatWord);
WORD as_FormatHexValue(char* destination, size_t destinationSize, const void* value, WORD formatWord);
WORD as_FormatOctal(char* destination, size_t destinationSize, const void* value, WORD formatWord);
// Floating point (FloatText.h).
WORD as_FormatFloat(char* destination, size_t destinationSize, const void* value, WORD formatWord);
// Size code 14: seconds since 1970 as "DT#yyyy-mm-dd-hh:mm:ss.000000  <hex>h" (UTC).
WORD as_Format_DateTime(char* destination, size_t destinationSize, const void* value, WORD formatWord);
// Size code 1: an EPATH (size byte in words, pad byte, path bytes) as hex byte pairs, at most 512 characters.
WORD as_Format_EPath(char* destination, size_t destinationSize, const void* value, WORD formatWord);
// A terminated text copied as it stands; the length answered counts the terminator.
WORD as_FormatText(char* destination, size_t destinationSize, const void* value, WORD formatWord);

// By base, followed by the base letter ("d", "b", "o", "h"; none for text, float, date-time and EPATH). The
// length answered is the text's length before the letter, so that a caller can cut the letter off there.
WORD as_FormatValueWithBase(char* destination, size_t destinationSize, const void* value, WORD formatWord);
// By base, with decimal without letter; binary, octal and hexadecimal always full width (a single bit
// excepted for binary) with their letter; floating point with the size only (its flags ignored).
WORD as_FormatValue(char* destination, size_t destinationSize, const void* value, WORD formatWord);

// Elements of the size code's width needed to hold the text with its terminator (0 for sizes of 0 or 8 bytes).
WORD as_GetStringElementCount(const char* text, WORD sizeCode);
