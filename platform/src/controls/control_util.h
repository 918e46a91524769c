// What every control's window procedure needs: its style, its text in the window record, notifications to
// its parent and its state object.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "kpl/ui/controls.h"
#include "kpl/ui/window.h"
#include "ui/control_state.h"

namespace kpl::ui::controls {

DWORD StyleOf(HWND hwnd);
// The window record's text.
std::u16string TextOf(HWND hwnd);
// Stores a text in the window record (without the control's own WM_SETTEXT handling).
void StoreText(HWND hwnd, std::u16string_view text);
// WM_COMMAND(id, code) to the parent.
void NotifyCommand(HWND hwnd, UINT code);
// WM_NOTIFY to the parent with the header filled in; the parent's answer.
LRESULT NotifyParent(HWND hwnd, NMHDR& header, UINT code);
// The platform clock's tick count.
uint32_t NowMs();
// Copies `text` and its terminator into a caller's buffer of unknown size (the message contract of
// CB_GETLBTEXT and LB_GETTEXT); the number of characters.
LRESULT CopyOut(LPARAM buffer, std::u16string_view text);
// Copies at most size - 1 characters and a terminator; the number of characters copied.
int CopyOutBounded(LPWSTR buffer, int size, std::u16string_view text);
// A number as decimal text.
std::u16string Decimal(int64_t value);
// The pixel height of the window's font in the text model (the system font when it has none).
int FontHeightOf(HWND hwnd);

// The window's state of class T, made on first use.
template <class T>
T& StateOf(HWND hwnd) {
  if (T* state = GetControlStateAs<T>(hwnd)) return *state;
  auto made = std::make_unique<T>();
  T* raw = made.get();
  SetControlState(hwnd, std::move(made));
  return *raw;
}

}  // namespace kpl::ui::controls
