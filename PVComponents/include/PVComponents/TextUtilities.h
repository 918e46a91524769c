// Small shared text functions: hex numbers, tag names, drive languages, strict numbers, comma lists, hex and
// Base64 transfer of raw texts (texts whose storage holds arbitrary bytes, two to a character, low byte first),
// the static-assembly code map and a sort.
#pragma once
#include <vector>

#include "kpl/afx.h"

// The value of up to 8 hex digits. The text is changed in place: cut to its first 8 characters, and every
// character that is no hex digit replaced by '0' (so it counts as 0). 8 digits above 7FFFFFFF wrap into the sign.
int HexTextToInt(CString& text);

// True for an ASCII letter, an ASCII digit or '_'.
bool IsTagNameChar(WCHAR c);
// Makes a tag name (at most 40 ASCII letters, digits and '_') of the text in place and returns its length:
// blanks go, runs of '-'/'_' become one '_' before the next kept character, other characters go; a leading '_'
// goes. With prefixDigits a name starting with a digit gets a 'z' in front.
int MakeValidTagName(CString& text, bool prefixDigits);

// Always 1; index is the drive language index of the locale (1033 0, 1036 1, 1034 2, 1040 3, 1031 4, 1041 5,
// 1046 6, 2052 7, 1042 10) or -1.
int LcidToLanguageIndex(LCID lcid, int& index);

// 1 when the whole text (trimmed in place) is a decimal number in range; else 0 and value untouched. An empty
// text, "-0" and "+0" fail; StringToUInt refuses negative numbers.
int StringToInt(CString& text, int& value);
int StringToUInt(CString& text, unsigned int& value);

// Each value in decimal followed by "," (3, 7, 12 give "3,7,12,"); the text is emptied first. Always 1.
int IntListToText(const std::vector<int>& list, CString& text);
// Clears the list, then appends every non-empty piece between commas converted with _wtoi. Always 1.
int ParseIntList(const CString& text, std::vector<int>& list);
// Each text followed by ","; the text is emptied first. Always 1.
int JoinTextList(const std::vector<CString>& list, CString& text);
// Clears the list, then appends each piece that is followed by a comma (empty pieces included); a piece after
// the last comma is not taken. Always 1.
int SplitTextList(const CString& text, std::vector<CString>& list);

// Appends two upper-case hex digits for every byte of raw's storage (two bytes a character, low byte first).
void BstrToHexString(CString raw, CString& out);
// Converts each pair of hex digits (high digit first, either case; a character that is no hex digit counts as
// 0) to a byte and appends the bytes to out's storage, two a character; an odd last digit is ignored, and an
// odd last byte fills a character of its own (high byte 0).
void HexStringToBstr(CString hex, CString& out);

// Base64 (RFC 4648 alphabet, '=' padding, CR LF after every complete line of 76 output characters) of the bytes
// of text's storage; the output characters are stored as bytes, two to a character of out (emptied first; an
// odd last byte fills a character of its own). Decoding reads text's storage bytes the same way (CR, LF and
// trailing zero bytes are skipped) and stores the decoded bytes likewise. 1, or 0 for input that is no Base64.
int EncodeBstrBase64(CString text, CString& out);
int DecodeBstrBase64(CString text, CString& out);

// 1 and the type code of a static assembly letter ("d"/"i" 16, "e"/"j" 17, "f"/"k" 19, "g"/"l" 18, "h"/"m" 32);
// 0 for any other character, code untouched.
int MapStaticAssemblyCode(WCHAR c, int& code);

// Sorts in place, ascending; equal values keep their order.
void SortIntsAscending(int* values, int count);

// Opens the sub-key for reading, queries the value into type, data and size (bytes, in and out) and closes the
// key; TRUE when the query succeeded.
BOOL ReadRegistryValue(HKEY root, const WCHAR* subKey, const WCHAR* valueName, DWORD* type, BYTE* data,
                       DWORD* size);

// Opens the address with the shell's default handler, shown normally; an empty address opens the default help
// page: the "HelpUrl" value of the application's "Settings" profile section, else a neutral default page.
// TRUE when the shell reports success (a result above 32).
BOOL OpenHelpUrl(const CString& address);

// String `id` of the deliverable's current resource library (its locale resources); empty when it has none.
CString LoadResourceText(UINT id);
