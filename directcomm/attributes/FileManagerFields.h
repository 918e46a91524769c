// The field readers the file manager displays share: each reads one field of the data when the data holds
// it and writes its line; a missing field writes its missing-data line (when it has one) and answers false.
#pragma once
#include <string>

#include "cip/ByteCursor.h"
#include "kpl/base/types.h"

namespace file_manager {

// How a string's label stands before its characters: as it is ("File Name [%d] -- "), or padded to 27
// characters and followed by " -- ".
enum class Label { AsWritten, Padded };

// A file manager string: label line (with the declared character count), then its characters on that line,
// "<null>" for an empty string. Longer strings are cut to 259 characters.
bool String(ByteReader& in, const char* labelFormat, Label label, const char* missing = nullptr);

bool Value(ByteReader& in, BYTE* value, const char* missing = nullptr);
bool Value(ByteReader& in, WORD* value, const char* missing = nullptr);
bool Value(ByteReader& in, DWORD* value, const char* missing = nullptr);
bool Value(ByteReader& in, ULONGLONG* value, const char* missing = nullptr);

// "%-22s0x%08x  %s": a 32-bit value with its text.
using ValueText = std::string (*)(DWORD);
bool CodedValue(ByteReader& in, const char* name, const char* missing, ValueText text);
// "%-22s0x%08x": a 32-bit value.
bool HexValue(ByteReader& in, const char* name, const char* missing = nullptr);
// "%-22s<grouped decimal>": a 64-bit value.
bool GroupedValue(ByteReader& in, const char* name, const char* missing = nullptr);
// The time date stamp: a 64-bit count of microseconds since 1970 with its date.
bool TimeDateStamp(ByteReader& in);
// File attributes, the three file times, size, version and CRC.
void FileDetails(ByteReader& in);

}  // namespace file_manager
