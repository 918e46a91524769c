// Window state: text, enabled and visible states, window longs.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "kpl/base/errors.h"
#include "kpl/base/ids.h"
#include "ui/focus.h"
#include "ui/queue.h"
#include "ui/window_table.h"

using namespace kpl::ui;

// The text is not written to the record here: the window's procedure receives WM_SETTEXT and its
// answer decides the result.
extern "C" BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

extern "C" int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // Emptied before the window is looked up, so a caller that ignores the return value still reads
  // a terminated string on failure.
  buffer[0] = 0;
  const DWORD thread = WindowThread(hwnd);
  if (thread == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Another thread's window answers from its record, without a message (as on Windows).
  if (thread == GetCurrentThreadId())
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
  int copied = 0;
  WithWindow(hwnd, [&](WindowRecord& r) {
    // One place is kept for the terminator: with size 5 and the text "Window", 4 characters and
    // the null are written and 4 is returned. The check at the top keeps size - 1 from going
    // negative.
    copied = static_cast<int>(std::min(r.text.size(), static_cast<size_t>(size - 1)));
    std::copy_n(r.text.data(), copied, buffer);
    buffer[copied] = 0;
  });
  return copied;
}

// Follows the same split as GetWindowTextW: the calling thread's own windows are asked by message,
// others are read from the record. The length leaves out the terminator.
extern "C" int GetWindowTextLengthW(HWND hwnd) {
  const DWORD thread = WindowThread(hwnd);
  if (thread == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (thread == GetCurrentThreadId()) return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
  int length = 0;
  WithWindow(hwnd, [&](WindowRecord& r) { length = static_cast<int>(r.text.size()); });
  return length;
}

// The result is the former disabled state, not success: TRUE means the window was disabled before
// the call, and FALSE also stands for no window.
extern "C" BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled = false;
  bool changed = false;
  if (!WithWindow(hwnd, [&](WindowRecord& r) {
        wasDisabled = (r.style & WS_DISABLED) != 0;
        // Equality means change here: a disabled window (true) being enabled (true) changes, while
        // an enabled one (false) being enabled (true) does not.
        changed = wasDisabled == (enable != FALSE);
        if (enable) r.style &= ~WS_DISABLED;
        else r.style |= WS_DISABLED;
      }))
    return FALSE;
  // This must stay outside the WithWindow call, which holds the table lock: that mutex is not
  // recursive, and the window procedure reached by WM_ENABLE may need it.
  if (changed) {
    if (!enable) DropFocusInside(hwnd);
    SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  }
  return wasDisabled ? TRUE : FALSE;
}

// Looks at the window's own WS_DISABLED only, without climbing to the parents as IsWindowVisible
// does.
extern "C" BOOL IsWindowEnabled(HWND hwnd) {
  bool enabled = false;
  WithWindow(hwnd, [&](WindowRecord& r) { enabled = (r.style & WS_DISABLED) == 0; });
  return enabled ? TRUE : FALSE;
}

// Works in two passes over the record with the messages between them, since messages may not be
// sent under the lock. The result is the former visibility, so FALSE does not mean failure.
extern "C" BOOL ShowWindow(HWND hwnd, int command) {
  bool wasVisible = false;
  bool topLevel = false;
  DWORD thread = 0;
  bool paints = false;
  if (!WithWindow(hwnd, [&](WindowRecord& r) {
        wasVisible = (r.style & WS_VISIBLE) != 0;
        topLevel = (r.style & WS_CHILD) == 0;
        thread = r.threadId;
        paints = r.wantsPaint;
      }))
    return FALSE;
  const bool show = command != SW_HIDE;
  if (show != wasVisible) {
    // Sent before the style changes, so a handler that asks for the style still sees the old
    // visibility.
    SendMessageW(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!show) DropFocusInside(hwnd);
  }
  // The record is looked up again because the handler may have destroyed the window; in that case
  // this changes nothing.
  WithWindow(hwnd, [&](WindowRecord& r) {
    if (show) r.style |= WS_VISIBLE;
    else r.style &= ~WS_VISIBLE;
    // WS_MINIMIZE and WS_MAXIMIZE exclude each other, so setting one clears the other. Commands
    // not listed, such as SW_HIDE and SW_SHOW, leave both alone: a maximized window that is hidden
    // and shown again is still maximized.
    switch (command) {
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE:
      case SW_SHOWMINNOACTIVE:
        r.style = (r.style | WS_MINIMIZE) & ~WS_MAXIMIZE;
        break;
      case SW_SHOWMAXIMIZED:
        r.style = (r.style | WS_MAXIMIZE) & ~WS_MINIMIZE;
        break;
      case SW_SHOWNORMAL:
      case SW_RESTORE:
        r.style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        break;
      default:
        break;
    }
  });
  // Only the step from hidden to visible asks for a paint, and only for windows that take
  // WM_PAINT; showing a visible window again does not.
  if (show && !wasVisible && paints) SetPaintPending(thread, hwnd, true);
  // Activation is limited to top-level windows of the calling thread and to these four commands;
  // SW_SHOWMINNOACTIVE, for one, shows without activating.
  if (show && topLevel && thread == GetCurrentThreadId() &&
      (command == SW_SHOWNORMAL || command == SW_SHOW || command == SW_SHOWMAXIMIZED || command == SW_RESTORE))
    SetActiveWindow(hwnd);
  return wasVisible ? TRUE : FALSE;
}

extern "C" BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard<std::mutex> guard(TableLock());
  // Each window on the way up must be visible, ending with the first one that is not a child: a
  // child with WS_VISIBLE inside a hidden parent gives FALSE. A chain that breaks before reaching
  // a top-level window gives FALSE too.
  for (WindowRecord* r = Lookup(hwnd); r != nullptr; r = Lookup(r->parent)) {
    if ((r->style & WS_VISIBLE) == 0) return FALSE;
    if ((r->style & WS_CHILD) == 0) return TRUE;
  }
  return FALSE;
}

extern "C" BOOL IsIconic(HWND hwnd) {
  bool minimized = false;
  WithWindow(hwnd, [&](WindowRecord& r) { minimized = (r.style & WS_MINIMIZE) != 0; });
  return minimized ? TRUE : FALSE;
}

extern "C" BOOL IsZoomed(HWND hwnd) {
  bool maximized = false;
  WithWindow(hwnd, [&](WindowRecord& r) { maximized = (r.style & WS_MAXIMIZE) != 0; });
  return maximized ? TRUE : FALSE;
}

namespace {

// Reads or replaces one window long; `set` null reads. False for no window or a bad index.
bool AccessLong(HWND hwnd, int index, const LONG_PTR* set, LONG_PTR* old) {
  // Tells a bad index from a missing window: for the latter WithWindow returns false with its own
  // error already set, which ERROR_INVALID_INDEX must not replace.
  bool ok = true;
  if (!WithWindow(hwnd, [&](WindowRecord& r) {
        // The old value is stored before the field is overwritten. The cast goes to the field's
        // own type, so a value for the 32-bit extended style is narrowed.
        auto swap = [&](auto& field) {
          *old = (LONG_PTR)(field);
          if (set != nullptr) field = (std::remove_reference_t<decltype(field)>)(*set);
        };
        switch (index) {
          case GWLP_WNDPROC: {
            *old = reinterpret_cast<LONG_PTR>(r.proc);
            // Takes effect with the next message, because CallWindow reads the procedure from the
            // record on each call.
            if (set != nullptr) r.proc = reinterpret_cast<WNDPROC>(*set);
            break;
          }
          case GWLP_HINSTANCE: {
            *old = reinterpret_cast<LONG_PTR>(r.instance);
            if (set != nullptr) r.instance = reinterpret_cast<HINSTANCE>(*set);
            break;
          }
          case GWLP_HWNDPARENT: {
            const bool child = (r.style & WS_CHILD) != 0;
            *old = reinterpret_cast<LONG_PTR>(child ? r.parent : r.owner);
            // Goes through SetOwnerLocked rather than a plain store, so that the former owner
            // drops this window from its list and the new one gains it.
            if (set != nullptr && !child) SetOwnerLocked(r, reinterpret_cast<HWND>(*set));
            break;
          }
          case GWLP_ID:
            swap(r.controlId);
            break;
          case GWL_STYLE:
            *old = static_cast<LONG_PTR>(r.style);
            // A plain store could flip WS_CHILD while the window stayed in the wrong list;
            // RestyleLocked moves it between its parent's children and the top-level list.
            if (set != nullptr) RestyleLocked(r, static_cast<DWORD>(*set));
            break;
          case GWL_EXSTYLE:
            swap(r.exStyle);
            break;
          case GWLP_USERDATA:
            swap(r.userData);
            break;
          default: {
            // The whole value must fit: with 16 extra bytes and an 8-byte LONG_PTR, index 8 passes
            // (8 + 8 = 16) and 9 fails. Negative indexes are tested first, since -8 converted to
            // size_t plus 8 would wrap to 0 and pass.
            if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > r.extra.size()) {
              ok = false;
              break;
            }
            // Copied bytewise because the index need not be a multiple of the value's alignment.
            std::memcpy(old, r.extra.data() + index, sizeof(LONG_PTR));
            if (set != nullptr) std::memcpy(r.extra.data() + index, set, sizeof(LONG_PTR));
            break;
          }
        }
      }))
    return false;
  if (!ok) SetLastError(ERROR_INVALID_INDEX);
  return ok;
}

}  // namespace

// A 0 can be a stored value or a failure, and the last error is not cleared first, so it alone
// does not tell them apart.
extern "C" LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  LONG_PTR value = 0;
  return AccessLong(hwnd, index, nullptr, &value) ? value : 0;
}

extern "C" LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  // Cleared first so that a caller getting 0 can tell a former value of 0 (last error still 0)
  // from a failure (last error set).
  SetLastError(0);
  LONG_PTR old = 0;
  return AccessLong(hwnd, index, &value, &old) ? old : 0;
}

// Keeps the low 32 bits only, so where pointers have 64 bits a procedure or instance handle does
// not survive this call.
extern "C" LONG GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrW(hwnd, index)); }

extern "C" LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

// Calls the given procedure, not the window's current one, so a replacement procedure can hand a
// message on to its predecessor without reaching itself again.
extern "C" LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc == nullptr ? 0 : proc(hwnd, message, wParam, lParam);
}
