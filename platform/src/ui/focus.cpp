// Focus (per thread), activation (per thread), the foreground window and the mouse capture.
#include "ui/focus.h"

#include <map>

#include "kpl/base/errors.h"
#include "kpl/base/ids.h"
#include "ui/window_table.h"

namespace kpl::ui {
namespace {

// Under TableLock().
struct FocusState {
  std::map<DWORD, HWND> focus;
  std::map<DWORD, HWND> active;
  HWND foreground = nullptr;
  HWND capture = nullptr;
};

// The state is allocated once and never deleted, so calls made during static destruction at exit
// still find it. Callers hold TableLock() for as long as they use the reference.
FocusState& TheFocus() {
  static auto* state = new FocusState;
  return *state;
}

// Climbs parent links only while the window has WS_CHILD and its parent is still in the table, so
// a popup counts as its own top level. An unknown handle gives null. The caller must already hold
// TableLock().
HWND FocusTopLevelLocked(HWND hwnd) {
  WindowRecord* r = Lookup(hwnd);
  while (r != nullptr && (r->style & WS_CHILD) != 0 && Lookup(r->parent) != nullptr) r = Lookup(r->parent);
  return r == nullptr ? nullptr : HwndFromId(r->id);
}

}  // namespace

// Takes TableLock() itself, and a std::mutex is not recursive, so it must not be called with that
// lock held.
HWND FocusOfThread(DWORD threadId) {
  std::lock_guard<std::mutex> guard(TableLock());
  auto it = TheFocus().focus.find(threadId);
  return it == TheFocus().focus.end() ? nullptr : it->second;
}

// Compares handle values without a lookup, so it also works once the window has left the table. It
// clears the entries of every thread and sends no messages.
void ForgetWindowFocus(HWND hwnd) {
  std::lock_guard<std::mutex> guard(TableLock());
  FocusState& s = TheFocus();
  std::erase_if(s.focus, [&](const auto& entry) { return entry.second == hwnd; });
  std::erase_if(s.active, [&](const auto& entry) { return entry.second == hwnd; });
  if (s.foreground == hwnd) s.foreground = nullptr;
  if (s.capture == hwnd) s.capture = nullptr;
}

void DropFocusInside(HWND hwnd) {
  HWND focus = nullptr;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    WindowRecord* record = Lookup(hwnd);
    if (record == nullptr) return;
    // The focus entry belongs to the window's own thread, which may differ from the calling one.
    auto it = TheFocus().focus.find(record->threadId);
    if (it == TheFocus().focus.end() || !IsSelfOrDescendantLocked(hwnd, it->second)) return;
    focus = it->second;
    TheFocus().focus.erase(it);
  }
  // Sent after the lock is released, because a window procedure may call GetFocus or SetFocus,
  // which take TableLock() again and would deadlock. The entry is already erased, so such a
  // handler sees no focus.
  SendMessageW(focus, WM_KILLFOCUS, 0, 0);
}

}  // namespace kpl::ui

using namespace kpl::ui;

extern "C" HWND SetFocus(HWND hwnd) {
  const DWORD thread = GetCurrentThreadId();
  HWND old = nullptr;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    FocusState& s = TheFocus();
    auto it = s.focus.find(thread);
    old = it == s.focus.end() ? nullptr : it->second;
    if (hwnd != nullptr) {
      WindowRecord* record = Lookup(hwnd);
      if (record == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      if (record->threadId != thread) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
      // Refocusing the same window sends no messages and leaves the active window as it was.
      if (old == hwnd) return old;
      s.focus[thread] = hwnd;
      s.active[thread] = FocusTopLevelLocked(hwnd);
    } else {
      // Clearing the focus keeps the thread's active window.
      s.focus.erase(thread);
    }
    if (Lookup(old) == nullptr) old = nullptr;
  }
  if (old != nullptr) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // The WM_KILLFOCUS handler may have destroyed the new window, so it is checked again before it
  // is told.
  if (hwnd != nullptr && IsWindow(hwnd)) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

extern "C" HWND GetFocus() { return FocusOfThread(GetCurrentThreadId()); }

extern "C" HWND SetActiveWindow(HWND hwnd) {
  std::lock_guard<std::mutex> guard(TableLock());
  FocusState& s = TheFocus();
  const DWORD thread = GetCurrentThreadId();
  // Testing with count first keeps operator[] from inserting a null entry for a thread that has
  // none.
  HWND old = s.active.count(thread) != 0 ? s.active[thread] : nullptr;
  if (hwnd == nullptr) {
    s.active.erase(thread);
    return old;
  }
  if (Lookup(hwnd) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Passing a child activates the top-level window above it, so GetActiveWindow may return a
  // different handle from the one given here.
  s.active[thread] = FocusTopLevelLocked(hwnd);
  return old;
}

extern "C" HWND GetActiveWindow() {
  std::lock_guard<std::mutex> guard(TableLock());
  auto it = TheFocus().active.find(GetCurrentThreadId());
  return it == TheFocus().active.end() ? nullptr : it->second;
}

extern "C" BOOL SetForegroundWindow(HWND hwnd) {
  std::lock_guard<std::mutex> guard(TableLock());
  WindowRecord* record = Lookup(hwnd);
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  HWND top = FocusTopLevelLocked(hwnd);
  TheFocus().foreground = top;
  // Activation is recorded for the thread that owns the window, not for the caller.
  TheFocus().active[record->threadId] = top;
  return TRUE;
}

extern "C" HWND GetForegroundWindow() {
  std::lock_guard<std::mutex> guard(TableLock());
  return TheFocus().foreground;
}

extern "C" BOOL AllowSetForegroundWindow(DWORD) { return TRUE; }

extern "C" HWND GetCapture() {
  std::lock_guard<std::mutex> guard(TableLock());
  return TheFocus().capture;
}

extern "C" HWND SetCapture(HWND hwnd) {
  std::lock_guard<std::mutex> guard(TableLock());
  HWND old = TheFocus().capture;
  // One capture slot serves all threads. A handle that is not in the table releases the capture
  // instead of failing, and the previous holder is returned either way.
  TheFocus().capture = Lookup(hwnd) != nullptr ? hwnd : nullptr;
  return old;
}

extern "C" BOOL ReleaseCapture() {
  std::lock_guard<std::mutex> guard(TableLock());
  TheFocus().capture = nullptr;
  return TRUE;
}
