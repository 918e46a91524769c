// Parsing of value texts into 8-, 16-, 32- and 64-bit values in the radix that a value format word names
// (base bits 4-7 and the signed flag 0x0200; see ConversionStatus.h). Too large or too small numbers store a
// defined default and answer a warning; errors leave the value as it was. Every parse answers the position in
// the text where it stopped and a status.
#pragma once
#include "attributes/ConversionStatus.h"

// 8-bit value; valueSize is the room of `value` (a text-radix value is copied with its terminator when it fits).
const char* as_ParseValue8(void* value, WORD valueSize, AsConversionStatus* status, const char* text,
                           WORD formatWord);
// 16-bit value (two bytes of room for the text radix).
const char* as_ParseValue16(WORD* value, AsConversionStatus* status, const char* text, WORD formatWord);
// 32-bit value; floating-point texts are parsed as 32-bit floats.
const char* as_ParseValue32(void* value, WORD valueSize, AsConversionStatus* status, const char* text,
                            WORD formatWord);
// 64-bit value: decimal, date-time (base 0x70, seconds since 1970 UTC), and the radixes of as_ParseValue64Radix.
const char* as_ParseValue64(ULONGLONG* value, AsConversionStatus* status, const char* text, WORD formatWord);
// 64-bit value from binary, octal, hexadecimal or floating text (decimal texts go through as_ParseValue64).
const char* as_ParseValue64Radix(ULONGLONG* value, AsConversionStatus* status, const char* text,
                                 WORD formatWord);

// Floating text into a 32-bit (size 3) or 64-bit (size 4) value, without trace.
const char* as_ParseFloatValue(void* value, AsConversionStatus* status, const char* text, WORD size);
// The same, writing a warning line (and the replacement) to the trace for every clamped value.
const char* as_ParseFloatTraced(void* value, AsConversionStatus* status, const char* text, WORD size);

// "DT#year-month-day-hour:minute:second.fraction" (trailing parts optional, missing fields from the current
// UTC date and time), or a hexadecimal number of seconds, into seconds since 1 January 1970 UTC. This is the
// inverse of the date-time formatter.
const char* as_ParseDateTime(ULONGLONG* value, AsConversionStatus* status, const char* text);

// Splits broken-down UTC fields (already clamped) into seconds since 1970; false outside years 1-9999.
bool SecondsFromUtcFields(int year, int month, int day, int hour, int minute, int second, LONGLONG& seconds);
