// Hex numbers, tag names, drive languages, strict numbers, comma lists, static-assembly codes and the sort.
#include "PVComponents/TextUtilities.h"

#include <cerrno>
#include <climits>

namespace {

// The limit in characters that MakeValidTagName keeps, also after it has put a letter in front.
constexpr int kMaxTagName = 40;

// Answers -1 for a character that is no hex digit, which HexTextToInt turns into a 0.
int HexDigit(WCHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The pieces of a comma list: each piece that a comma ends, and the piece after the last comma.
template <class Visit>
void ForEachPiece(const CString& text, Visit visit) {
  // For "a,b" the visitor gets "a" with true, then "b" with false. An empty text still gives one
  // visit, with an empty piece and false.
  int start = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    if (text[i] == u',') {
      visit(text.Mid(start, i - start), true);
      start = i + 1;
    }
  }
  visit(text.Mid(start), false);
}

// Whether the whole (trimmed) text is a number the conversion accepted: nothing after it, and a 0 only from a
// text that starts with "0" (so "", "-0" and "+0" fail).
bool WholeNumber(const CString& text, const WCHAR* end, bool isZero) {
  // The conversion stops at the first character it cannot use, so "12x" leaves the end pointer one
  // short of the text's end.
  if (end != text.GetString() + text.GetLength()) return false;
  return !isZero || text[0] == u'0';
}

}  // namespace

// Rewrites the caller's text to the digits that were counted: "1G" becomes "10" and gives 16.
// Eight digits fill all 32 bits, so "FFFFFFFF" comes back as -1.
int HexTextToInt(CString& text) {
  text = text.Left(8);
  uint32_t value = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    int digit = HexDigit(text[i]);
    if (digit < 0) {
      text.SetAt(i, u'0');
      digit = 0;
    }
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return static_cast<int>(value);
}

bool IsTagNameChar(WCHAR c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Spaces vanish, and a run of '-' and '_' is only counted until a valid character follows, so
// "Motor - 1" gives "Motor_1" and separators at the end are dropped. A leading separator survives
// the loop as '_' and is settled below: with prefixDigits "-1" ends as "z1", without it as "1".
int MakeValidTagName(CString& text, bool prefixDigits) {
  CString source = text;
  source.Remove(u' ');
  CString name;
  int pendingSeparators = 0;
  for (int i = 0; i < source.GetLength() && name.GetLength() < kMaxTagName; ++i) {
    WCHAR c = source[i];
    if (c == u'-' || c == u'_') {
      ++pendingSeparators;
      continue;
    }
    if (!IsTagNameChar(c)) continue;
    if (pendingSeparators > 0) {
      // The underscore and its character need two places. At 39 characters the count stays
      // pending, so the rest of the source is skipped and the name cannot end in '_'.
      if (name.GetLength() >= kMaxTagName - 1) continue;
      name += u'_';
      pendingSeparators = 0;
    }
    name += c;
  }
  if (!prefixDigits) {
    if (name[0] == u'_') name.Delete(0);
  } else if (name[0] >= u'0' && name[0] <= u'9') {
    bool full = name.GetLength() == kMaxTagName;
    name.Insert(0, u'z');
    if (full) {
      name = name.Left(kMaxTagName);
      // Cutting the 41st character can bare an underscore that stood just before it.
      if (name[kMaxTagName - 1] == u'_') name = name.Left(kMaxTagName - 1);
    }
  }
  if (name[0] == u'_') {
    if (name[1] >= u'0' && name[1] <= u'9') name.SetAt(0, u'z');
    else name.Delete(0);
  }
  text = name;
  return text.GetLength();
}

// Returns 1 for an unknown language too; the caller has to test index for -1. The indexes jump
// from 7 to 10.
int LcidToLanguageIndex(LCID lcid, int& index) {
  switch (lcid) {
    case 1033: index = 0; break;
    case 1036: index = 1; break;
    case 1034: index = 2; break;
    case 1040: index = 3; break;
    case 1031: index = 4; break;
    case 1041: index = 5; break;
    case 1046: index = 6; break;
    case 2052: index = 7; break;
    case 1042: index = 10; break;
    default: index = -1; break;
  }
  return 1;
}

// Trims the caller's text even when it fails, but sets value only on success.
int StringToInt(CString& text, int& value) {
  text.Trim();
  WCHAR* end = nullptr;
  errno = 0;
  LONG v = wcstol(text.GetString(), &end, 10);
  // "2147483647" is a valid number with the same result as an overflow; only errno, cleared
  // beforehand, tells them apart.
  if ((v == INT_MIN || v == INT_MAX) && errno == ERANGE) return 0;
  if (!WholeNumber(text, end, v == 0)) return 0;
  value = v;
  return 1;
}

int StringToUInt(CString& text, unsigned int& value) {
  text.Trim();
  // The C library's unsigned conversion negates a number with a minus sign into a large value: refused.
  if (text[0] == u'-') return 0;
  WCHAR* end = nullptr;
  errno = 0;
  ULONG v = wcstoul(text.GetString(), &end, 10);
  if (v == UINT_MAX && errno == ERANGE) return 0;
  if (!WholeNumber(text, end, v == 0)) return 0;
  value = v;
  return 1;
}

// Every number gets a comma, the last one too: 1 and 2 become "1,2,". ParseIntList skips the empty
// piece this leaves.
int IntListToText(const std::vector<int>& list, CString& text) {
  text.Empty();
  for (int v : list) text.AppendFormat(u"%d,", v);
  return 1;
}

int ParseIntList(const CString& text, std::vector<int>& list) {
  list.clear();
  ForEachPiece(text, [&](const CString& piece, bool) {
    if (!piece.IsEmpty()) list.push_back(_wtoi(piece));
  });
  return 1;
}

// The closing comma after each item matters: SplitTextList keeps only pieces that a comma ends, so
// "a,b" would lose "b". Empty items survive the round trip, but an item holding a comma comes back
// as two.
int JoinTextList(const std::vector<CString>& list, CString& text) {
  text.Empty();
  for (const CString& item : list) text += item + u",";
  return 1;
}

int SplitTextList(const CString& text, std::vector<CString>& list) {
  list.clear();
  ForEachPiece(text, [&](const CString& piece, bool endedByComma) {
    if (endedByComma) list.push_back(piece);
  });
  return 1;
}

// Leaves code untouched when it answers 0.
int MapStaticAssemblyCode(WCHAR c, int& code) {
  switch (c) {
    case u'd': case u'i': code = 16; return 1;
    case u'e': case u'j': code = 17; return 1;
    case u'f': case u'k': code = 19; return 1;
    case u'g': case u'l': code = 18; return 1;
    case u'h': case u'm': code = 32; return 1;
    default: return 0;
  }
}

void SortIntsAscending(int* values, int count) {
  if (values == nullptr) return;
  // A pass without a swap proves the order, so sorted input costs one pass.
  for (int pass = 0; pass < count; ++pass) {
    bool swapped = false;
    for (int i = 0; i + 1 < count; ++i) {
      if (values[i] > values[i + 1]) {
        int t = values[i];
        values[i] = values[i + 1];
        values[i + 1] = t;
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

CString LoadResourceText(UINT id) {
  LPCWSTR resource = nullptr;
  // With a buffer length of 0, LoadStringW stores a pointer to the resource itself. That text need
  // not end in a zero, so the copy relies on the returned length.
  const int length = LoadStringW(AfxGetResourceHandle(), id, reinterpret_cast<LPWSTR>(&resource), 0);
  if (length <= 0 || resource == nullptr) return CString();
  return CString(resource, length);
}
