// Invalidation and WM_PAINT. Nothing is drawn: a window that paints (see kpl/ui/window.h) is marked as owed a
// WM_PAINT, which its queue makes when nothing else is waiting; the whole client area counts as invalid.
#include "kpl/base/errors.h"
#include "ui/queue.h"
#include "ui/window_table.h"

namespace kpl::ui {
namespace {

// Keeps the list of windows owed a paint in step with the calls that invalidate, validate or
// repaint. Invalidate looks up the window's thread and whether it paints, then SetPaintPending
// changes that thread's queue. UpdateWindow instead takes the window off the list and sends
// WM_PAINT at once, and RedrawWindow combines these steps for one window or a whole subtree.
bool Invalidate(HWND hwnd, bool pending) {
  DWORD thread = 0;
  bool paints = false;
  if (!WithWindow(hwnd, [&](WindowRecord& r) {
        thread = r.threadId;
        paints = r.wantsPaint;
      }))
    return false;
  if (paints || !pending) SetPaintPending(thread, hwnd, pending);
  return true;
}

}  // namespace
}  // namespace kpl::ui

using namespace kpl::ui;

extern "C" BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
  if (hwnd == nullptr) {
    std::vector<HWND> all;
    {
      // The handles are copied and the table lock is released first: the queue code takes the
      // table lock while it holds the dispatcher lock, so taking them the other way round could
      // deadlock.
      std::lock_guard<std::mutex> guard(TableLock());
      all = AllWindowsLocked();
    }
    for (HWND window : all) Invalidate(window, true);
    return TRUE;
  }
  return Invalidate(hwnd, true) ? TRUE : FALSE;
}

extern "C" BOOL ValidateRect(HWND hwnd, const RECT*) { return Invalidate(hwnd, false) ? TRUE : FALSE; }

extern "C" BOOL UpdateWindow(HWND hwnd) {
  const DWORD thread = WindowThread(hwnd);
  if (thread == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (IsPaintPending(thread, hwnd) && IsWindowVisible(hwnd)) {
    // Cleared before the send, so the queue makes no second WM_PAINT for it and an invalidation by
    // the handler stays pending.
    SetPaintPending(thread, hwnd, false);
    SendMessageW(hwnd, WM_PAINT, 0, 0);
  }
  return TRUE;
}

extern "C" BOOL RedrawWindow(HWND hwnd, const RECT*, void*, UINT flags) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::vector<HWND> targets = (flags & RDW_ALLCHILDREN) != 0 ? SelfAndDescendants(hwnd) : std::vector<HWND>{hwnd};
  for (HWND target : targets) {
    // Given both flags, validation runs last and wins.
    if ((flags & RDW_INVALIDATE) != 0) Invalidate(target, true);
    if ((flags & RDW_VALIDATE) != 0) Invalidate(target, false);
  }
  if ((flags & RDW_UPDATENOW) != 0)
    for (HWND target : targets) UpdateWindow(target);
  return TRUE;
}

extern "C" BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  const DWORD thread = WindowThread(hwnd);
  const bool pending = thread != 0 && IsPaintPending(thread, hwnd);
  if (rect != nullptr) {
    if (pending) GetClientRect(hwnd, rect);
    else SetRectEmpty(rect);
  }
  return pending ? TRUE : FALSE;
}
