// Reading fixed-width fields of a key text, with the caller checking that they are there.
#pragma once
#include "PVComponents/TextUtilities.h"

class KeyReader {
 public:
  explicit KeyReader(const CString& key) : m_key(key) {}

  // Whether `count` more characters are left.
  bool Has(int count) const { return m_key.GetLength() - m_position >= count; }
  WCHAR Char() { return m_key.GetAt(m_position++); }
  CString Take(int count) {
    CString part = m_key.Mid(m_position, count);
    m_position += count;
    return part;
  }
  // A field of `count` characters read with HexTextToInt (a character that is no hex digit counts as 0).
  DWORD Hex(int count) {
    CString part = Take(count);
    return static_cast<DWORD>(HexTextToInt(part));
  }
  // Further hex digits, at most `limit`, appended to `value`.
  DWORD MoreHex(DWORD value, int limit);

 private:
  const CString& m_key;
  int m_position = 0;
};

inline DWORD KeyReader::MoreHex(DWORD value, int limit) {
  for (; limit > 0 && m_position < m_key.GetLength(); --limit) {
    WCHAR c = m_key.GetAt(m_position);
    int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (digit < 0) break;
    value = (value << 4) | static_cast<DWORD>(digit);
    ++m_position;
  }
  return value;
}
