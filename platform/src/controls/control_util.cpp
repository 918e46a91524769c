/*
 * Gathers the Win32 calls the control procedures share: reading a window's style, text and font,
 * writing text back, notifying the parent and copying text out to callers. Nothing is cached, so
 * each call asks the window for its current values. StoreText calls the default procedure
 * directly, which lets a control store text from inside its own WM_SETTEXT handler without
 * re-entering it.
 */
#include "controls/control_util.h"

#include <cstring>

#include "gfx/textmodel.h"
#include "kpl/gfx/gdi.h"
#include "kpl/sys/clock.h"

namespace kpl::ui::controls {

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

std::u16string TextOf(HWND hwnd) {
  int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  // One extra character leaves room for the terminator that GetWindowTextW writes; the resize
  // below drops it again.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  int copied = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(copied < 0 ? 0 : copied));
  return text;
}

void StoreText(HWND hwnd, std::u16string_view text) {
  // A view need not end in a zero, but WM_SETTEXT takes a terminated string, hence the copy.
  std::u16string terminated(text);
  DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(terminated.c_str()));
}

void NotifyCommand(HWND hwnd, UINT code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

LRESULT NotifyParent(HWND hwnd, NMHDR& header, UINT code) {
  header.hwndFrom = hwnd;
  header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
  header.code = code;
  HWND parent = GetParent(hwnd);
  if (!parent) return 0;
  return SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

uint32_t NowMs() { return GetTickCount(); }

LRESULT CopyOut(LPARAM buffer, std::u16string_view text) {
  auto* out = reinterpret_cast<WCHAR*>(buffer);
  if (!out) return -1;
  std::memcpy(out, text.data(), text.size() * sizeof(WCHAR));
  out[text.size()] = 0;
  return static_cast<LRESULT>(text.size());
}

int CopyOutBounded(LPWSTR buffer, int size, std::u16string_view text) {
  if (!buffer || size <= 0) return 0;
  // One place is kept for the terminator: with size 4, "hello" is stored as "hel" and 3 is
  // returned.
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return static_cast<int>(n);
}

std::u16string Decimal(int64_t value) {
  std::string narrow = std::to_string(value);
  return std::u16string(narrow.begin(), narrow.end());
}

int FontHeightOf(HWND hwnd) {
  auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  LOGFONTW description{};
  if (!font || GetObjectW(font, sizeof description, &description) == 0) return 16;
  return kpl::gfx::FontPixelHeight(description);
}

}  // namespace kpl::ui::controls
