// The value-format word (size code, number base, flags) and the front door that turns a text into a binary
// value of a given width and base.
//   bits 0-3  size code: 1, 7 (boolean), 8 one byte; 2, 9 two; 3, 10 four; 4, 14 eight; 11-13 twelve
//   bits 4-7  base: 0x10 decimal, 0x20 binary, 0x30 octal, 0x40 hexadecimal, 0x50 characters, 0x60 floating
//             point, 0x70 unsigned decimal (date-time), 0xF0 hexadecimal byte string; bit 7 is a flag for
//             every base but 0xF0
//   bits 8-15 flags: 0x200 signed (decimal), 0x100 with base 0xF0 a byte string
#pragma once
#include "attributes/ConversionStatus.h"

// 1 when bit 0x80 is set and the base is not 0xF0. The base given out has bit 0x80 cleared unless it is 0xF0.
WORD as_DecodeValueFormat(WORD word, WORD* sizeCode, WORD* base, WORD* flags);

// The text into `target` (targetSize bytes of room) as the format word says. Answers the position after the
// value on success or warning, null on error; the status is kept (as_GetLastConversionStatus) and reported.
const char* as_ParseValueText(void* target, WORD targetSize, const char* text, WORD formatWord);
// as_ParseValueText with the decimal, hexadecimal or octal base added to the format word.
const char* as_ParseDecimal(void* target, WORD targetSize, const char* text, WORD formatWord);
const char* as_ParseHex(void* target, WORD targetSize, const char* text, WORD formatWord);
const char* as_ParseOctal(void* target, WORD targetSize, const char* text, WORD formatWord);

// Hex byte pairs separated by blanks ("01 02 03"), stored from target[1] on; target[0] receives the number of
// complete 16-bit words stored. Answers the conversion status (also kept and reported).
AsConversionStatus as_ParseByteString(void* target, WORD targetSize, const char* text, WORD formatWord);
