// The dialog item helpers: texts, numbers and check states of the controls of a window, by id.
#include <cstdint>
#include <string>

#include "kpl/base/errors.h"
#include "kpl/ui/control_messages.h"
#include "kpl/ui/dialog_api.h"
#include "ui/text_util.h"

// Reaches a window's controls by id: each helper looks the control up with GetDlgItem and forwards
// a message or text call to it. No state is kept here, the control holds it. A missing control
// gives 0 or FALSE, except that CheckRadioButton skips it. Numbers travel as text, written by
// SetDlgItemInt and parsed back by GetDlgItemInt.
extern "C" LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item == nullptr ? 0 : SendMessageW(item, message, wParam, lParam);
}

extern "C" BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item != nullptr && SetWindowTextW(item, text) ? TRUE : FALSE;
}

extern "C" UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size) {
  // Emptied first, so a missing control leaves an empty string and not old text.
  if (buffer != nullptr && size > 0) buffer[0] = 0;
  HWND item = GetDlgItem(dialog, id);
  return item == nullptr ? 0 : static_cast<UINT>(GetWindowTextW(item, buffer, size));
}

extern "C" BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The cast through int picks the reading: 0xFFFFFFFF becomes "-1" when signed and "4294967295"
  // when not.
  const std::u16string text =
      kpl::ui::Number(isSigned ? static_cast<long long>(static_cast<int>(value)) : static_cast<long long>(value));
  return SetDlgItemTextW(dialog, id, text.c_str());
}

extern "C" UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  // Cleared first so that each early return below reports failure; the returned 0 alone could also
  // be a real zero.
  if (translated != nullptr) *translated = FALSE;
  HWND item = GetDlgItem(dialog, id);
  if (item == nullptr) return 0;
  std::u16string text(static_cast<size_t>(GetWindowTextLengthW(item)) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(item, text.data(), static_cast<int>(text.size()))));
  // Blanks around the number are allowed; a sign only for signed numbers (and '+' always).
  size_t first = text.find_first_not_of(u" \t");
  size_t last = text.find_last_not_of(u" \t");
  if (first == std::u16string::npos) return 0;
  std::u16string_view digits(text.data() + first, last - first + 1);
  bool negative = false;
  if (digits[0] == u'-' || digits[0] == u'+') {
    negative = digits[0] == u'-';
    if (negative && !isSigned) return 0;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return 0;
  // The limit depends on the sign: "-2147483648" passes while a signed "2147483648" fails. Testing
  // after each digit in 64 bits stops long input before it can overflow.
  const int64_t limit = isSigned ? (negative ? int64_t{0x80000000} : int64_t{0x7FFFFFFF}) : int64_t{0xFFFFFFFF};
  int64_t value = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return 0;
    value = value * 10 + (c - u'0');
    if (value > limit) return 0;
  }
  if (translated != nullptr) *translated = TRUE;
  return static_cast<UINT>(negative ? -value : value);
}

extern "C" BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (item == nullptr) return FALSE;
  SendMessageW(item, BM_SETCHECK, check, 0);
  return TRUE;
}

extern "C" UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  return item == nullptr ? 0 : static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0));
}

extern "C" BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  if (firstId > lastId) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Ids without a control are skipped, and a checkId outside the range clears the whole group.
  for (int id = firstId; id <= lastId; ++id)
    if (HWND item = GetDlgItem(dialog, id)) SendMessageW(item, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}
