// The window manager's records: window classes, windows and the per-thread focus, and the calls the other
// files of the module share.
//
// Locking: every record field changes under TableLock(). Window procedures are always called without it. The
// dispatcher lock of the queues (kpl::clock::DispatcherLock) may be held while the table lock is taken, never
// the other way round.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kpl/base/errors.h"
#include "kpl/ui/geometry.h"
#include "kpl/ui/window.h"
#include "ui/control_state.h"

class CWnd;

namespace kpl::ui {

struct WindowClass {
  std::u16string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int classExtraBytes = 0;
  int windowExtraBytes = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::u16string menuName;
  bool system = false;
  int liveWindows = 0;
};

// State of a dialog window.
struct DialogState {
  bool modal = false;
  bool ended = false;     // EndDialog was called
  INT_PTR result = 0;
  UINT defaultId = 1;     // DM_GETDEFID
  HWND savedFocus = nullptr;
  SIZE baseUnits{8, 16};  // pixels per 4 horizontal and 8 vertical dialog units
  HFONT ownedFont = nullptr;  // the font made from the template, released with the dialog
  // Marked as a message box of its own (MarkDialogAsMessageBox): the box's style and text.
  bool messageBox = false;
  UINT boxStyle = 0;
  std::u16string boxText;
};

struct WindowRecord {
  uint32_t id = 0;
  std::shared_ptr<WindowClass> cls;
  DWORD threadId = 0;
  HWND parent = nullptr;
  // The owner and the class library's owner are set only by SetOwnerLocked and SetLibraryOwnerLocked, which
  // keep the owner's lists below true.
  HWND owner = nullptr;
  HWND libraryOwner = nullptr; // the owner the class library was told for a child (CWnd::SetOwner)
  // The windows whose owner (class library's owner) this one is, in creation order: a window going away
  // reaches them without looking at any other window of the table.
  std::set<HWND> owned;
  std::set<HWND> libraryOwned;
  std::vector<HWND> children;  // z-order: first is on top (and first in tab order)
  UINT_PTR controlId = 0;      // children: the id; others: the menu handle
  DWORD style = 0;
  DWORD exStyle = 0;
  std::u16string text;
  RECT rect{};                 // children: in the parent's client coordinates; others: on the screen
  int checked = 0;
  LONG_PTR userData = 0;
  WNDPROC proc = nullptr;
  std::vector<uint8_t> extra;  // the class's window extra bytes
  HINSTANCE instance = nullptr;
  HFONT font = nullptr;
  CWnd* object = nullptr;      // the permanent class-library object
  bool wantsPaint = false;     // WM_PAINT is made for it (a registered class, or an object that paints)
  bool destroying = false;
  UINT templateId = 0;         // built from a dialog template resource
  std::string deliverable;     // the module whose resources built it
  std::unique_ptr<DialogState> dialog;
  std::unique_ptr<ControlState> control;
};

std::mutex& TableLock();

// Under TableLock(): the record, or null for no window.
WindowRecord* Lookup(HWND hwnd);
// Under TableLock(): every window of the table (creation order).
std::vector<HWND> AllWindowsLocked();
// Under TableLock(): the top-level windows, top first.
std::vector<HWND>& TopLevelLocked();
// Under TableLock(): the windows built from the dialog template `templateId`, in the order of AllWindowsLocked.
std::vector<HWND> WindowsOfTemplateLocked(UINT templateId);
// Under TableLock(): the windows of the thread `threadId`, in the order of AllWindowsLocked.
std::vector<HWND> WindowsOfThreadLocked(DWORD threadId);
// Under TableLock(): a fresh window id; the record entered (linked to its parent or the top-level list); the
// record taken out again (unlinked, owned windows forgetting it).
uint32_t NextWindowIdLocked();
void InsertLocked(std::unique_ptr<WindowRecord> record);
std::unique_ptr<WindowRecord> UnlinkLocked(HWND hwnd);
// Under TableLock(): a new owner (class library's owner) of the record, the old and the new one's lists of
// owned windows kept true.
void SetOwnerLocked(WindowRecord& record, HWND owner);
void SetLibraryOwnerLocked(WindowRecord& record, HWND owner);
// Under TableLock(): counts the records that taking windows out of the table looked at
// (kpl::test::windowRecordsVisitedByDestroy).
void CountDestroyVisitsLocked(size_t records);

inline HWND HwndFromId(uint32_t id) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(id)); }
inline uint32_t IdFromHwnd(HWND hwnd) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)); }

// Runs `read` on the record under the lock; false (with ERROR_INVALID_WINDOW_HANDLE) for no window.
template <class F>
bool WithWindow(HWND hwnd, F&& read) {
  std::lock_guard<std::mutex> guard(TableLock());
  WindowRecord* record = Lookup(hwnd);
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  read(*record);
  return true;
}

// The thread that owns the window, 0 for no window.
DWORD WindowThread(HWND hwnd);
// The window's current procedure (null for no window).
WNDPROC WindowProcOf(HWND hwnd);
// Calls the window's procedure on the calling thread (no thread check); 0 for no window.
LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// How many window procedure calls the calling thread has made (a measure of activity for the modal loop).
uint64_t WindowCallsOnThisThread();

// Classes.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name, HINSTANCE instance);
std::u16string ClassNameFromArgument(LPCWSTR name);
bool IsSystemClassName(std::u16string_view className, const char16_t* systemName);

// Window creation shared by CreateWindowExW, dialogs and the class library: `cs` as CreateWindowExW takes it,
// `object` the class-library object that takes the window over before its first message (may be null).
HWND CreateWindowInternal(const CREATESTRUCTW& cs, CWnd* object);
// Marks the window as built from a template of a module (for the UI driver's find()).
void SetTemplateOrigin(HWND hwnd, UINT templateId, const std::string& deliverable);

// Under TableLock(): the screen position of the window's client origin; false for no window.
bool ScreenOriginLocked(HWND hwnd, POINT* origin);
// Under TableLock(): a new style; WS_CHILD coming or going moves the window in the tree (under its owner, or
// to the top level owned by its former top-level window).
void RestyleLocked(WindowRecord& record, DWORD style);

// Under TableLock(): whether `hwnd` is `ancestor` or below it.
bool IsSelfOrDescendantLocked(HWND ancestor, HWND hwnd);
// The window and its descendants in tree order (parent first).
std::vector<HWND> SelfAndDescendants(HWND hwnd);

// The owner the class library keeps for a child window apart from its parent (CWnd::SetOwner on a child):
// null when none was set or that window is gone.
HWND LibraryOwner(HWND hwnd);
void SetLibraryOwner(HWND hwnd, HWND owner);

// The focus window of a thread's input (null when none).
HWND FocusOfThread(DWORD threadId);

// Forgets the windows of a thread that ends, without sending messages to them.
void ForgetThreadWindows(DWORD threadId);

// Hook of the class library: makes `object` the window's permanent object and its procedure the object's.
void AttachObjectToWindow(HWND hwnd, CWnd* object);

}  // namespace kpl::ui
