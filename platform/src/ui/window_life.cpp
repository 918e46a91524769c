// Creating and destroying windows.
#include <algorithm>
#include <string>

#include "kpl/base/errors.h"
#include "kpl/base/ids.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "ui/dialog_build.h"
#include "ui/focus.h"
#include "ui/menu_table.h"
#include "ui/queue.h"
#include "ui/window_table.h"
#include "ui/wnd_hooks.h"

namespace kpl::ui {
namespace {

// Negative sizes become 0 as well, so the rectangle built from them never has its right edge left
// of its left edge or its bottom above its top.
int Extent(int value) { return value == CW_USEDEFAULT || value < 0 ? 0 : value; }
// Unlike Extent this keeps negative values, since a window may start left of or above its origin:
// -20 stays -20, and only CW_USEDEFAULT turns into 0.
int Origin(int value) { return value == CW_USEDEFAULT ? 0 : value; }

// The top-level window a window belongs to (itself for a top-level one); under the lock.
HWND TopLevelOfLocked(HWND hwnd) {
  WindowRecord* record = Lookup(hwnd);
  // The climb also ends at a child whose parent is no longer in the table; that child then counts
  // as its own top.
  while (record != nullptr && (record->style & WS_CHILD) != 0 && Lookup(record->parent) != nullptr)
    record = Lookup(record->parent);
  return record == nullptr ? nullptr : HwndFromId(record->id);
}

// WM_DESTROY goes to the window, then to its children (parents first, while everything below still exists).
void SendDestroyMessages(HWND hwnd) {
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    WindowRecord* record = Lookup(hwnd);
    if (record == nullptr) return;
    // Set before the first message, so that a DestroyWindow on the same window from inside its
    // WM_DESTROY handler returns FALSE instead of starting a second teardown.
    record->destroying = true;
    record->style &= ~WS_VISIBLE;
  }
  CallWindow(hwnd, WM_DESTROY, 0, 0);
  {
    std::lock_guard<std::mutex> guard(TableLock());
    // The children are read only after WM_DESTROY has returned, because the handler may have added
    // or destroyed some. The list is copied since the recursion runs window procedures without the
    // lock, and a child gone by its turn fails the Lookup and is skipped.
    if (WindowRecord* record = Lookup(hwnd)) children = record->children;
  }
  for (HWND child : children) SendDestroyMessages(child);
}

// WM_NCDESTROY goes to the children before the window; each record is taken out after its WM_NCDESTROY.
void FreeWindows(HWND hwnd) {
  std::vector<HWND> children;
  DWORD thread = 0;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    WindowRecord* record = Lookup(hwnd);
    if (record == nullptr) return;
    children = record->children;
    // Kept for ForgetWindowMessages, which runs when the record is no longer in the table.
    thread = record->threadId;
  }
  // This walks the copy, because each child's UnlinkLocked erases it from the record's own list.
  for (HWND child : children) FreeWindows(child);
  CallWindow(hwnd, WM_NCDESTROY, 0, 0);
  std::unique_ptr<WindowRecord> gone;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    // The record is looked up afresh, since the WM_NCDESTROY handler ran without the lock and may
    // have changed the table.
    if (WindowRecord* record = Lookup(hwnd)) DetachObjectLocked(*record);  // an object that only attached
    gone = UnlinkLocked(hwnd);
  }
  ForgetWindowMessages(thread, hwnd);
  ForgetWindowFocus(hwnd);
  if (gone != nullptr && gone->dialog != nullptr) ReleaseDialogResources(*gone->dialog);
  DestroySystemMenuOf(hwnd);
  // The record (and the control state in it) is deleted here, without the lock.
}

// Two full passes: for a parent P with a child C the order is P WM_DESTROY, C WM_DESTROY, C
// WM_NCDESTROY, P WM_NCDESTROY. Merging them would free children before their siblings had seen
// WM_DESTROY.
void DestroyTree(HWND hwnd) {
  SendDestroyMessages(hwnd);
  FreeWindows(hwnd);
}

}  // namespace

HWND CreateWindowInternal(const CREATESTRUCTW& given, CWnd* object) {
  std::shared_ptr<WindowClass> cls = FindClass(given.lpszClass, given.hInstance);
  if (cls == nullptr) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  const bool child = (given.style & WS_CHILD) != 0;
  auto record = std::make_unique<WindowRecord>();
  HWND hwnd = nullptr;
  {
    // The parent check and InsertLocked share one hold of the lock, so the parent cannot leave the
    // table between being found and being linked to.
    std::lock_guard<std::mutex> guard(TableLock());
    if (child && given.hwndParent == nullptr) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    if (given.hwndParent != nullptr && Lookup(given.hwndParent) == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // The id must be set before SetOwnerLocked below, which derives from it the handle it enters
    // in the owner's list.
    record->id = NextWindowIdLocked();
    hwnd = HwndFromId(record->id);
    record->cls = cls;
    record->threadId = GetCurrentThreadId();
    record->parent = child ? given.hwndParent : nullptr;
    // For a window without WS_CHILD, hwndParent names an owner, raised to its top-level window:
    // given a button inside a dialog, the dialog becomes the owner.
    SetOwnerLocked(*record, child ? nullptr : TopLevelOfLocked(given.hwndParent));
    record->controlId = reinterpret_cast<UINT_PTR>(given.hMenu);
    record->style = static_cast<DWORD>(given.style) & ~WS_VISIBLE;  // shown after WM_CREATE
    record->exStyle = given.dwExStyle;
    // For example x = 50, y = CW_USEDEFAULT, cx = 200, cy = -1 gives the rectangle 50, 0, 250, 0.
    record->rect = RECT{Origin(given.x), Origin(given.y), Origin(given.x) + Extent(given.cx),
                        Origin(given.y) + Extent(given.cy)};
    record->proc = cls->proc;
    // Zero-filled and sized once from the class; the window long functions check their index
    // against this size.
    record->extra.assign(static_cast<size_t>(cls->windowExtraBytes), 0);
    record->instance = given.hInstance;
    record->wantsPaint = !cls->system;
    // The record has to be in the table before the first message, as CallWindow finds the
    // procedure through it. From here on `record` is empty and the window is reached by its
    // handle.
    InsertLocked(std::move(record));
  }
  CurrentQueue();  // the thread that owns a window has a queue
  if (object != nullptr) AttachObjectToWindow(hwnd, object);

  // The handlers get the cleaned position and size but the caller's full style, so they can see
  // WS_VISIBLE here while the record does not have it yet.
  CREATESTRUCTW cs = given;
  cs.style = static_cast<LONG>(given.style);
  cs.x = Origin(given.x);
  cs.y = Origin(given.y);
  cs.cx = Extent(given.cx);
  cs.cy = Extent(given.cy);
  // A FALSE from WM_NCCREATE skips WM_CREATE. CallWindow answers 0 for a missing window, which
  // counts as a refusal for the first message but not for the second.
  if (CallWindow(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == FALSE ||
      CallWindow(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (IsWindow(hwnd)) DestroyTree(hwnd);
    // Set after the teardown, whose handlers could otherwise leave a different last error behind.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // This also catches a window destroyed in WM_NCCREATE by a handler that still returned TRUE:
  // WM_CREATE then yields 0, not -1, and passes the test above.
  if (!IsWindow(hwnd)) return nullptr;  // destroyed by its own creation handlers
  // ShowWindow sends WM_SHOWWINDOW only on a change, which is why the record was entered without
  // WS_VISIBLE. That handler may destroy the window too, hence the last check.
  if ((given.style & WS_VISIBLE) != 0) ShowWindow(hwnd, SW_SHOW);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

void ForgetThreadWindows(DWORD threadId) {
  std::vector<std::unique_ptr<WindowRecord>> gone;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    // A copy of the thread's index entry, which UnlinkLocked shrinks while the loop runs.
    const std::vector<HWND> own = WindowsOfThreadLocked(threadId);
    CountDestroyVisitsLocked(own.size());
    for (HWND hwnd : own) {
      WindowRecord* record = Lookup(hwnd);
      if (record == nullptr || record->threadId != threadId) continue;
      DetachObjectLocked(*record);
      gone.push_back(UnlinkLocked(hwnd));
    }
  }
  for (const auto& record : gone) {
    ForgetWindowFocus(HwndFromId(record->id));
    if (record != nullptr && record->dialog != nullptr) ReleaseDialogResources(*record->dialog);
  }
  if (!gone.empty())
    Journal("window", "thread end",
            u"windows left by an ending thread were removed: " + Utf16FromUtf8(std::to_string(gone.size())));
}

}  // namespace kpl::ui

using namespace kpl::ui;

extern "C" HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  if (kpl::TakeFault("CreateWindowExW")) return nullptr;
  // The members of CREATESTRUCTW run in the reverse order of the parameters; height, width, y and
  // x are all int, so a swap would compile unnoticed.
  CREATESTRUCTW cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName,
                   className, exStyle};
  return CreateWindowInternal(cs, TakeWindowBeingCreated());
}

extern "C" BOOL DestroyWindow(HWND hwnd) {
  std::vector<HWND> owned;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    WindowRecord* record = Lookup(hwnd);
    if (record == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (record->threadId != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (record->destroying) return FALSE;
    CountDestroyVisitsLocked(record->owned.size());
    for (HWND other : record->owned) {
      WindowRecord* r = Lookup(other);
      // Owned windows of other threads are left out because DestroyWindow refuses them; they live
      // on, and UnlinkLocked clears their owner. The list is copied since each owned window
      // removes itself from it when it goes.
      if (r != nullptr && (r->style & WS_CHILD) == 0 && r->threadId == record->threadId) owned.push_back(other);
    }
  }
  // Owned windows go first, each through the full DestroyWindow, so that windows they own in turn
  // are taken down as well.
  for (HWND window : owned) DestroyWindow(window);
  DropFocusInside(hwnd);
  DestroyTree(hwnd);
  return TRUE;
}
