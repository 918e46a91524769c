/*
 * Puts a check between the user's typing or pasting and the text of the edit. OnChar asks
 * ValidateChar and hands an accepted character to AcceptChar, while OnPaste builds the text that
 * would result and asks ValidateText before it inserts anything. Changes then arrive at OnUpdate
 * through EN_UPDATE, which compares the text with m_csLastText and calls OnTextChanged only on a
 * difference. The base checks accept everything, so derived classes override them to restrict
 * input.
 */
#include "controls/ValidateEdit.h"

#include <algorithm>

#include "kpl/ui/clipboard.h"

BEGIN_MESSAGE_MAP(CValidateEdit, CEdit)
  ON_WM_CHAR()
  ON_MESSAGE(WM_PASTE, &CValidateEdit::OnPaste)
  ON_WM_SETFOCUS()
  ON_CONTROL_REFLECT(EN_UPDATE, &CValidateEdit::OnUpdate)
END_MESSAGE_MAP()

namespace {
constexpr UINT kSelectAll = 1;  // Ctrl+A
bool ValidateEditKeyHeld(int key) { return (GetKeyState(key) & 0x8000) != 0; }
}  // namespace

HRESULT CValidateEdit::ValidateText(const CString&, CString&) { return S_OK; }
HRESULT CValidateEdit::ValidateChar(WCHAR) { return S_OK; }
void CValidateEdit::AcceptChar(UINT, UINT, UINT) { Default(); }
void CValidateEdit::OnTextChanged() {}

void CValidateEdit::OnChar(UINT character, UINT repeat, UINT flags) {
  if (ValidateEditKeyHeld(VK_CONTROL)) {
    if (character == kSelectAll) {
      SetSel(0, -1);
      SendMessage(EM_SCROLLCARET);
    } else {
      Default();
    }
    return;
  }
  if (ValidateEditKeyHeld(VK_MENU)) {
    Default();
    return;
  }
  // Backspace comes here too, as character 8, so a ValidateChar that refuses it disables the key.
  if (SUCCEEDED(ValidateChar(static_cast<WCHAR>(character)))) AcceptChar(character, repeat, flags);
}

LRESULT CValidateEdit::OnPaste(WPARAM, LPARAM) {
  if (!IsWindowEnabled() || (GetStyle() & ES_READONLY) != 0) return Default();
  const bool opened = GetOpenClipboardWindow() == nullptr;
  if (opened && !OpenClipboard(m_hWnd)) return Default();
  CString pasted;
  bool hasText = false;
  if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      if (const auto* text = static_cast<const WCHAR*>(GlobalLock(data))) {
        pasted = text;
        hasText = true;
        GlobalUnlock(data);
      }
    }
  }
  if (opened) CloseClipboard();
  if (!hasText) return Default();

  CString text;
  GetWindowText(text);
  int start = 0, end = 0;
  GetSel(start, end);
  // Clamped to the text just read: with 3 characters, a selection of 5 to 9 becomes 3 to 3.
  start = std::max(0, std::min(start, text.GetLength()));
  end = std::max(start, std::min(end, text.GetLength()));
  const CString newText = text.Left(start) + pasted + text.Mid(end);
  // The check may alter pasted, and ReplaceSel inserts what it left there, not newText.
  if (FAILED(ValidateText(newText, pasted))) {
    MessageBeep(MB_OK);
    return 0;
  }
  ReplaceSel(pasted, TRUE);
  return 0;
}

void CValidateEdit::OnSetFocus(CWnd* oldWnd) {
  CEdit::OnSetFocus(oldWnd);
  if ((GetStyle() & ES_READONLY) == 0) return;
  const int length = LineLength();
  SetSel(length, length);
  SendMessage(EM_SCROLLCARET);
}

void CValidateEdit::OnUpdate() {
  CString text;
  GetWindowText(text);
  if (text == m_csLastText) return;
  // Called before m_csLastText is replaced, so an override can still see the previous text there.
  OnTextChanged();
  m_csLastText = text;
}
