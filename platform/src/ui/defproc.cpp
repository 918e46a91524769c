// The default processing of window messages.
#include <algorithm>

#include "kpl/base/errors.h"
#include "kpl/ui/help.h"
#include "kpl/ui/input.h"
#include "ui/queue.h"
#include "ui/window_table.h"

using namespace kpl::ui;

namespace {

// Gives window messages their default answers, with text and font kept in the window's record.
// Some cases lead on to others: the close command sends WM_CLOSE, which destroys the window, and
// F1 sends WM_HELP, which climbs from parent to parent. Messages without a case return 0.
// WithWindow callbacks only copy data in or out; sends and window calls wait until the callback
// has returned.
void StoreText(HWND hwnd, LPCWSTR text) {
  WithWindow(hwnd, [&](WindowRecord& r) { r.text = text == nullptr ? std::u16string() : std::u16string(text); });
}

// A dialog item whose title is an ordinal (an icon id) gets {0xFFFF, ordinal}: no text.
bool IsOrdinalTitle(LPCWSTR name) { return name != nullptr && name[0] == 0xFFFF; }

// The parent of a child, the owner of another window.
HWND HelpTarget(HWND hwnd) { return GetParent(hwnd); }

}  // namespace

extern "C" LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // A name below 0x10000 is an ordinal and not a pointer, so this test must come before
      // IsOrdinalTitle reads the first character.
      if (cs != nullptr && cs->lpszName != nullptr && (reinterpret_cast<uintptr_t>(cs->lpszName) >> 16) != 0 &&
          !IsOrdinalTitle(cs->lpszName))
        StoreText(hwnd, cs->lpszName);
      return TRUE;
    }
    case WM_SETTEXT:
      StoreText(hwnd, reinterpret_cast<LPCWSTR>(lParam));
      return TRUE;
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      const size_t size = static_cast<size_t>(wParam);
      // A size of 0 must leave here, because size - 1 below would wrap to a huge count.
      if (buffer == nullptr || size == 0) return 0;
      size_t copied = 0;
      WithWindow(hwnd, [&](WindowRecord& r) {
        // One unit is kept for the NUL: a text of 5 units and a size of 4 copy 3 units.
        copied = std::min(r.text.size(), size - 1);
        std::copy_n(r.text.data(), copied, buffer);
      });
      // Written outside the callback, so the buffer ends up as an empty string even if the
      // callback did not run.
      buffer[copied] = 0;
      return static_cast<LRESULT>(copied);
    }
    case WM_GETTEXTLENGTH: {
      size_t length = 0;
      // The length is in UTF-16 units without the NUL, so a WM_GETTEXT buffer needs one more.
      WithWindow(hwnd, [&](WindowRecord& r) { length = r.text.size(); });
      return static_cast<LRESULT>(length);
    }
    case WM_SETFONT:
      WithWindow(hwnd, [&](WindowRecord& r) { r.font = reinterpret_cast<HFONT>(wParam); });
      return 0;
    case WM_GETFONT: {
      HFONT font = nullptr;
      WithWindow(hwnd, [&](WindowRecord& r) { font = r.font; });
      return reinterpret_cast<LRESULT>(font);
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked off before the comparison, so 0xF063 counts as 0xF060.
      // Sending WM_CLOSE lets the window's own procedure decide first.
      if ((wParam & 0xFFF0) == 0xF060) SendMessageW(hwnd, WM_CLOSE, 0, 0);  // SC_CLOSE
      return 0;
    case WM_PAINT:
      // Nothing is drawn; only the pending mark is cleared.
      SetPaintPending(WindowThread(hwnd), hwnd, false);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_HELP: {
      HWND target = HelpTarget(hwnd);
      // The climb ends with TRUE at a window that has neither parent nor owner.
      return target == nullptr ? TRUE : SendMessageW(target, WM_HELP, wParam, lParam);
    }
    case WM_KEYDOWN:
      if (wParam == VK_F1) {
        HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, GetDlgCtrlID(hwnd), reinterpret_cast<HANDLE>(hwnd), 0, {}};
        GetCursorPos(&info.MousePos);
        // Sent to the window itself first, so its own procedure can answer before the parents are
        // asked.
        SendMessageW(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
      }
      return 0;
    case WM_SETCURSOR: {
      // A child asks its parent first; a window of the client area shows its class cursor.
      bool child = false;
      HCURSOR cursor = nullptr;
      WithWindow(hwnd, [&](WindowRecord& r) {
        child = (r.style & WS_CHILD) != 0;
        cursor = r.cls->cursor;
      });
      HWND parent = child ? GetParent(hwnd) : nullptr;
      // A nonzero answer means the parent has dealt with the cursor, so the child's class cursor
      // is not applied.
      if (parent != nullptr && SendMessageW(parent, WM_SETCURSOR, wParam, lParam) != 0) return TRUE;
      if (LOWORD(lParam) == HTCLIENT && cursor != nullptr) {
        SetCursor(cursor);
        return TRUE;
      }
      return FALSE;
    }
    case WM_MOUSEACTIVATE:
      return 1;  // MA_ACTIVATE
    default:
      return 0;
  }
}
