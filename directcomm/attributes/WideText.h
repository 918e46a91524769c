// Counted UTF-16 texts of request and reply data (a 16-bit character count, then the characters), and the
// small text conversions of the service displays.
#pragma once
#include <cstddef>
#include <string>

#include "cip/ByteCursor.h"
#include "kpl/base/types.h"

struct OaWideText {
  WORD count = 0;             // the count as the data declares it
  std::u16string characters;  // the characters read (none when the data ends before them)
};

// Reads the count and its characters. False when the data ends before the count or before the characters:
// the count read (0 without one) is kept, no character is taken and the reader stays after the count.
bool oa_ReadWideText(ByteReader& in, OaWideText* text);
// At most `limit` characters of a counted text (the rest of the declared characters are passed over).
bool oa_ReadWideTextCut(ByteReader& in, size_t limit, OaWideText* text);

// The text in the ANSI code page; empty when it has more than `maxCharacters` characters or the conversion
// fails. Characters after a 0 are not converted.
std::string oa_WideToAnsiText(const std::u16string& text, size_t maxCharacters);

// The text as single bytes, characters of 127 and above as "?". `size` is the buffer's room in and, when
// it is too small (or there is no buffer), the room needed with the terminator out (0 answered). Answers the
// length copied.
size_t oa_WideToAscii(char* buffer, size_t* size, const WCHAR* text);

// The value in decimal with a comma after every three digits from the right ("1,234,567"). `size` is the
// buffer's room in, the room the text needs with its terminator out. 0, or 1 when the buffer is too small (or
// missing; nothing is written then).
int oa_FormatThousands(char* buffer, size_t* size, ULONGLONG value);
// The same as a string.
std::string oa_ThousandsText(ULONGLONG value);
