// The text of one line of a drop-down list the definition dialogs hold by its window handle.
#pragma once
#include <string>

#include "kpl/afx.h"

// The line's text; empty for a line the list does not have.
inline CString ComboLineText(HWND combo, LRESULT line) {
  const LRESULT length = ::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(line), 0);
  if (length <= 0) return CString();
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return CString(text.c_str());
}
