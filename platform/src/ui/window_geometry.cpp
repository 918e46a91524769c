// Window geometry: positions, sizes, z-order and coordinate mapping. Windows have no frame, so a window's
// client rectangle is (0, 0, width, height).
#include <algorithm>

#include "kpl/base/errors.h"
#include "ui/queue.h"
#include "ui/window_table.h"

namespace kpl::ui {
namespace {

// Takes the table lock itself, so it must not be called with that lock held; code already under it
// uses ScreenOriginLocked.
bool ScreenOrigin(HWND hwnd, POINT* origin) {
  std::lock_guard<std::mutex> guard(TableLock());
  if (ScreenOriginLocked(hwnd, origin)) return true;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

// Under the lock: moves the window within its siblings' z-order.
void PlaceLocked(WindowRecord& record, HWND insertAfter) {
  // Sibling lists run from front to back: the first entry is the top window.
  std::vector<HWND>* siblings = nullptr;
  if ((record.style & WS_CHILD) != 0) {
    if (WindowRecord* parent = Lookup(record.parent)) siblings = &parent->children;
  } else {
    siblings = &TopLevelLocked();
  }
  // A child whose parent is not found has no list to move in, and its topmost style stays as it
  // was.
  if (siblings == nullptr) return;
  HWND self = HwndFromId(record.id);
  if (insertAfter == HWND_TOPMOST) record.exStyle |= WS_EX_TOPMOST;
  if (insertAfter == HWND_NOTOPMOST) record.exStyle &= ~WS_EX_TOPMOST;
  // Erased before the search, as erasing later would invalidate the iterator, and so the window is
  // never listed twice.
  std::erase(*siblings, self);
  if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
    siblings->insert(siblings->begin(), self);
  } else if (insertAfter == HWND_BOTTOM) {
    siblings->push_back(self);
  } else {
    // With A, B, C and C placed after A, the list becomes A, C, B. A window that is not a sibling,
    // or the window itself, is not found, and the moved one goes to the front.
    auto it = std::find(siblings->begin(), siblings->end(), insertAfter);
    siblings->insert(it == siblings->end() ? siblings->begin() : it + 1, self);
  }
}

}  // namespace
}  // namespace kpl::ui

using namespace kpl::ui;

extern "C" BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  RECT before{};
  RECT after{};
  DWORD thread = 0;
  bool paints = false;
  // The record changes under the table lock and the values needed later are copied out; messages
  // are sent only after it is released, since window procedures may call back into functions that
  // take it.
  if (!WithWindow(hwnd, [&](WindowRecord& r) {
        before = r.rect;
        after = r.rect;
        // Moves before sizing, because the new right and bottom edges count from the moved corner.
        // A rectangle (10, 10, 110, 60) moved to 30, 20 becomes (30, 20, 130, 70); sized to 200 by
        // 80 it ends as (30, 20, 230, 100).
        if ((flags & SWP_NOMOVE) == 0) OffsetRect(&after, x - after.left, y - after.top);
        if ((flags & SWP_NOSIZE) == 0) {
          after.right = after.left + std::max(cx, 0);
          after.bottom = after.top + std::max(cy, 0);
        }
        r.rect = after;
        if ((flags & SWP_NOZORDER) == 0) PlaceLocked(r, insertAfter);
        thread = r.threadId;
        paints = r.wantsPaint;
      }))
    return FALSE;
  // Compares the rectangles rather than the flags, so a call that changes nothing, or only the
  // z-order, sends neither message.
  const bool moved = before.left != after.left || before.top != after.top;
  const bool sized = before.right - before.left != after.right - after.left ||
                     before.bottom - before.top != after.bottom - after.top;
  if (moved) SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(after.left, after.top));
  if (sized) {
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(after.right - after.left, after.bottom - after.top));
    // Only a change of size asks for a repaint here; a plain move does not.
    if (paints && (flags & SWP_NOREDRAW) == 0) SetPaintPending(thread, hwnd, true);
  }
  if ((flags & SWP_SHOWWINDOW) != 0) ShowWindow(hwnd, SW_SHOWNA);
  if ((flags & SWP_HIDEWINDOW) != 0) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

extern "C" BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // The null insertAfter has no effect, because SWP_NOZORDER skips the placing.
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

extern "C" BOOL BringWindowToTop(HWND hwnd) {
  // The zeros are ignored under these flags, so only the z-order changes.
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

extern "C" BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  if (rect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WithWindow(hwnd, [&](WindowRecord& r) {
           *rect = RECT{0, 0, r.rect.right - r.rect.left, r.rect.bottom - r.rect.top};
         })
             ? TRUE
             : FALSE;
}

extern "C" BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  if (rect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Origin and size are read under one hold of the lock, so they belong to the same state of the
  // window.
  std::lock_guard<std::mutex> guard(TableLock());
  WindowRecord* record = Lookup(hwnd);
  POINT origin{};
  if (record == nullptr || !ScreenOriginLocked(hwnd, &origin)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = RECT{origin.x, origin.y, origin.x + record->rect.right - record->rect.left,
               origin.y + record->rect.bottom - record->rect.top};
  return TRUE;
}

extern "C" BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  POINT origin{};
  if (point == nullptr || !ScreenOrigin(hwnd, &origin)) return FALSE;
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

extern "C" BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  POINT origin{};
  if (point == nullptr || !ScreenOrigin(hwnd, &origin)) return FALSE;
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

extern "C" int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  // A null window stands for the screen, whose origin stays 0, 0.
  POINT fromOrigin{0, 0};
  POINT toOrigin{0, 0};
  if ((from != nullptr && !ScreenOrigin(from, &fromOrigin)) || (to != nullptr && !ScreenOrigin(to, &toOrigin)))
    return 0;
  // From an origin of 100, 50 to one of 30, 20 the shift is 70, 30, so the point 5, 5 becomes 75,
  // 35.
  const LONG dx = fromOrigin.x - toOrigin.x;
  const LONG dy = fromOrigin.y - toOrigin.y;
  for (UINT i = 0; points != nullptr && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // A return of 0 is also right when both origins match, so the last error is cleared to tell that
  // from a failure.
  SetLastError(0);
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}
