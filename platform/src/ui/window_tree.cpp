// The window tree: parents, owners, siblings, dialog items.
#include <algorithm>

#include "kpl/base/errors.h"
#include "kpl/ui/dialog_api.h"
#include "ui/window_table.h"

namespace kpl::ui {
namespace {

// Under the lock: the window's siblings in z-order (its parent's children, or the top-level windows).
const std::vector<HWND>* SiblingsLocked(const WindowRecord& record) {
  // Returns a pointer into the live table, so it may be used only while the caller holds the lock.
  // A child whose parent no longer resolves has no sibling list; GetWindow turns that null into a
  // null result.
  if ((record.style & WS_CHILD) != 0) {
    WindowRecord* parent = Lookup(record.parent);
    return parent == nullptr ? nullptr : &parent->children;
  }
  return &TopLevelLocked();
}

// Searches direct children only, never grandchildren, and the first match in child order wins when
// ids repeat. Ids are compared as int, so a stored 0xFFFFFFFF matches -1.
HWND FindDlgItemLocked(const WindowRecord& dialog, int id) {
  for (HWND child : dialog.children) {
    WindowRecord* r = Lookup(child);
    if (r != nullptr && static_cast<int>(r->controlId) == id) return child;
  }
  return nullptr;
}

}  // namespace
}  // namespace kpl::ui

using namespace kpl::ui;

// For a window without WS_CHILD this is the owner: a dialog owned by a frame reports the frame.
// CWnd::WalkPreTranslateTree climbs with this call, so its walk crosses from a dialog to its owner
// too.
extern "C" HWND GetParent(HWND hwnd) {
  HWND result = nullptr;
  WithWindow(hwnd, [&](WindowRecord& r) { result = (r.style & WS_CHILD) != 0 ? r.parent : r.owner; });
  return result;
}

// Both handles are checked before anything changes, so a refused call leaves the tree as it was. A
// window that was top-level gives null as its old parent, the same value as a failure.
extern "C" HWND SetParent(HWND child, HWND newParent) {
  std::lock_guard<std::mutex> guard(TableLock());
  WindowRecord* record = Lookup(child);
  if (record == nullptr || (newParent != nullptr && Lookup(newParent) == nullptr)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Placing a window inside itself or its own descendant would close a loop, and walks up the
  // parents such as the one in GetAncestor would then not end.
  if (newParent != nullptr && IsSelfOrDescendantLocked(child, newParent)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool wasChild = (record->style & WS_CHILD) != 0;
  HWND old = wasChild ? record->parent : nullptr;
  // The style still tells which list holds the window, so it must leave that list before WS_CHILD
  // is changed below.
  if (wasChild) {
    if (WindowRecord* parent = Lookup(record->parent)) std::erase(parent->children, child);
  } else {
    std::erase(TopLevelLocked(), child);
  }
  if (newParent != nullptr) {
    // A window placed in another becomes its child (the class library's panels are made so).
    record->style |= WS_CHILD;
    record->style &= ~WS_POPUP;
    record->parent = newParent;
    SetOwnerLocked(*record, nullptr);
    Lookup(newParent)->children.push_back(child);
  } else {
    record->style &= ~WS_CHILD;
    record->parent = nullptr;
    // The front of the list is what GetTopWindow(nullptr) reports, so a window freed from its
    // parent becomes the first top-level one.
    TopLevelLocked().insert(TopLevelLocked().begin(), child);
  }
  return old;
}

extern "C" HWND GetAncestor(HWND hwnd, UINT flags) {
  std::lock_guard<std::mutex> guard(TableLock());
  WindowRecord* record = Lookup(hwnd);
  if (record == nullptr) return nullptr;
  switch (flags) {
    case GA_PARENT:
      return (record->style & WS_CHILD) != 0 ? record->parent : nullptr;
    case GA_ROOT:
    case GA_ROOTOWNER: {
      while ((record->style & WS_CHILD) != 0 && Lookup(record->parent) != nullptr) record = Lookup(record->parent);
      // The owner chain is followed only from the root just found. For a button in a dialog owned
      // by a frame, GA_ROOT gives the dialog and GA_ROOTOWNER the frame.
      if (flags == GA_ROOTOWNER)
        while (record->owner != nullptr && Lookup(record->owner) != nullptr) record = Lookup(record->owner);
      return HwndFromId(record->id);
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

extern "C" HWND GetWindow(HWND hwnd, UINT relation) {
  std::lock_guard<std::mutex> guard(TableLock());
  WindowRecord* record = Lookup(hwnd);
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  switch (relation) {
    case GW_CHILD:
      return record->children.empty() ? nullptr : record->children.front();
    case GW_OWNER:
      return (record->style & WS_CHILD) != 0 ? nullptr : record->owner;
    case GW_ENABLEDPOPUP:
      // Takes the first match from the front of the list, and only windows owned directly by hwnd
      // count, not those owned by its popups.
      for (HWND other : TopLevelLocked()) {
        WindowRecord* r = Lookup(other);
        if (r->owner == hwnd && (r->style & WS_VISIBLE) != 0 && (r->style & WS_DISABLED) == 0) return other;
      }
      return nullptr;
    case GW_HWNDFIRST:
    case GW_HWNDLAST:
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
      const std::vector<HWND>* siblings = SiblingsLocked(*record);
      if (siblings == nullptr || siblings->empty()) return nullptr;
      if (relation == GW_HWNDFIRST) return siblings->front();
      if (relation == GW_HWNDLAST) return siblings->back();
      // With siblings A, B, C, the next of B is C and the previous is A; the next of C and the
      // previous of A are null.
      auto it = std::find(siblings->begin(), siblings->end(), hwnd);
      if (it == siblings->end()) return nullptr;
      if (relation == GW_HWNDNEXT) return it + 1 == siblings->end() ? nullptr : *(it + 1);
      return it == siblings->begin() ? nullptr : *(it - 1);
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

extern "C" HWND GetTopWindow(HWND hwnd) {
  if (hwnd == nullptr) {
    std::lock_guard<std::mutex> guard(TableLock());
    return TopLevelLocked().empty() ? nullptr : TopLevelLocked().front();
  }
  // GetWindow takes the table lock itself, so the guard above is confined to its own block.
  return GetWindow(hwnd, GW_CHILD);
}

extern "C" BOOL IsChild(HWND parent, HWND hwnd) {
  std::lock_guard<std::mutex> guard(TableLock());
  // The descendant test also accepts the window itself, so equal handles are ruled out first.
  return parent != hwnd && Lookup(parent) != nullptr && IsSelfOrDescendantLocked(parent, hwnd) ? TRUE : FALSE;
}

extern "C" HWND GetDlgItem(HWND dialog, int id) {
  std::lock_guard<std::mutex> guard(TableLock());
  WindowRecord* record = Lookup(dialog);
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND item = FindDlgItemLocked(*record, id);
  if (item == nullptr) SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return item;
}

extern "C" int GetDlgCtrlID(HWND hwnd) {
  int id = 0;
  // A top-level window has no control id and gives 0, the value that also remains if the callback
  // does not run.
  WithWindow(hwnd, [&](WindowRecord& r) { id = (r.style & WS_CHILD) != 0 ? static_cast<int>(r.controlId) : 0; });
  return id;
}

// The desktop has no handle here; null stands for it, and GetTopWindow(nullptr) lists what lies
// directly on it.
extern "C" HWND GetDesktopWindow() { return nullptr; }

namespace kpl::ui {

// Kept in a field apart from the window's owner, which is the one GetParent and GW_OWNER read.
HWND LibraryOwner(HWND hwnd) {
  HWND owner = nullptr;
  WithWindow(hwnd, [&](WindowRecord& r) { owner = r.libraryOwner; });
  return owner;
}

void SetLibraryOwner(HWND hwnd, HWND owner) {
  WithWindow(hwnd, [&](WindowRecord& r) { SetLibraryOwnerLocked(r, owner); });
}

}  // namespace kpl::ui
