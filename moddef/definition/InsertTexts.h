// A resource text with its "%s" inserts replaced in order. The texts are ours and an insert is never read as a
// format, so a name holding "%" stays as it is.
#pragma once
#include <initializer_list>

#include "kpl/afx.h"

inline CString InsertTexts(const CString& format, std::initializer_list<CString> inserts) {
  CString out;
  auto next = inserts.begin();
  for (int i = 0; i < format.GetLength(); ++i) {
    if (format[i] == u'%' && i + 1 < format.GetLength() && format[i + 1] == u's' && next != inserts.end()) {
      out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}
