// CWnd members that forward to the Win32 window calls.
#include "kpl/ui/control_messages.h"
#include "kpl/ui/input.h"
#include "kpl/ui/wnd.h"
#include "ui/window_table.h"

// ---- tree ------------------------------------------------------------------------------------------------------

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

// A null newParent makes the desktop the parent, which is how Win32 reads a null handle here. The
// result is the previous parent, not the new one.
CWnd* CWnd::SetParent(CWnd* newParent) {
  return FromHandle(::SetParent(m_hWnd, newParent == nullptr ? nullptr : newParent->m_hWnd));
}

// The class library's owner: the one set for a child, else the window's parent (a child's parent, a top-level
// window's owner). A child's owner is kept apart, so setting it never moves the child to another parent.
CWnd* CWnd::GetOwner() const {
  if (HWND owner = kpl::ui::LibraryOwner(m_hWnd)) return FromHandle(owner);
  return FromHandle(::GetParent(m_hWnd));
}

// The window style picks where the owner is kept, and GetOwner reads the two places back in the
// matching order: the library's table first, then the Win32 parent.
void CWnd::SetOwner(CWnd* owner) {
  HWND ownerWindow = owner == nullptr ? nullptr : owner->m_hWnd;
  // For a child window the GWLP_HWNDPARENT slot names the parent, so a child's owner goes to the
  // library's table and the slot is left untouched.
  if ((::GetWindowLongPtrW(m_hWnd, GWL_STYLE) & WS_CHILD) != 0) {
    kpl::ui::SetLibraryOwner(m_hWnd, ownerWindow);
    return;
  }
  // GetOwner asks the table first, so an entry left from a time when the window was a child would
  // hide the owner written to the slot below.
  kpl::ui::SetLibraryOwner(m_hWnd, nullptr);
  ::SetWindowLongPtrW(m_hWnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(ownerWindow));
}

// GA_ROOT follows the chain of parents and ignores owners, so a dialog owned by a frame window
// yields the dialog itself.
CWnd* CWnd::GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }
CWnd* CWnd::GetWindow(UINT relation) const { return FromHandle(::GetWindow(m_hWnd, relation)); }
// Win32 counts descendants at any depth, but a window is not its own child. The null test comes
// first because the handle is read from wnd.
BOOL CWnd::IsChild(const CWnd* wnd) const { return wnd != nullptr && ::IsChild(m_hWnd, wnd->m_hWnd); }
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
// Gives the raw handle without going through FromHandle; it is null when the window has no control
// with this id. hwnd is written unconditionally, so it must point to a variable.
void CWnd::GetDlgItem(int id, HWND* hwnd) const { *hwnd = ::GetDlgItem(m_hWnd, id); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

// Returns the id the window had before.
int CWnd::SetDlgCtrlID(int id) {
  return static_cast<int>(::SetWindowLongPtrW(m_hWnd, GWLP_ID, static_cast<LONG_PTR>(id)));
}

// ---- state -----------------------------------------------------------------------------------------------------

BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
// The result tells whether the window was disabled before the call, not whether the call worked.
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
void CWnd::SetWindowText(LPCWSTR text) { ::SetWindowTextW(m_hWnd, text); }
// size counts the terminator while the returned length does not: a size of 10 holds at most 9
// characters, and longer text is cut.
int CWnd::GetWindowText(LPWSTR buffer, int size) const { return ::GetWindowTextW(m_hWnd, buffer, size); }
int CWnd::GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }

// Measures, copies, then trims the string to what was really copied, since the reported length may
// be larger than the text.
void CWnd::GetWindowText(CString& text) const {
  const int length = ::GetWindowTextLengthW(m_hWnd);
  LPWSTR buffer = text.GetBufferSetLength(length);
  // The string's buffer has room for the terminator beyond the length asked for, and the size
  // passed must include it: for "Hello" length is 5, and passing 5 instead of 6 would copy just
  // "Hell".
  const int copied = ::GetWindowTextW(m_hWnd, buffer, length + 1);
  text.ReleaseBuffer(copied);
}

void CWnd::SetDlgItemText(int id, LPCWSTR text) { ::SetDlgItemTextW(m_hWnd, id, text); }

int CWnd::GetDlgItemText(int id, LPWSTR buffer, int size) const {
  return static_cast<int>(::GetDlgItemTextW(m_hWnd, id, buffer, size));
}

// Returns 0 both for a missing control and for one with empty text. The string is emptied first so
// that a missing control does not leave the caller's old text in it.
int CWnd::GetDlgItemText(int id, CString& text) const {
  text.Empty();
  CWnd* item = GetDlgItem(id);
  if (item == nullptr) return 0;
  item->GetWindowText(text);
  return text.GetLength();
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) { ::SetDlgItemInt(m_hWnd, id, value, isSigned); }

// A result of 0 may be the number zero or text that is no number; translated tells them apart and
// may be null when the caller does not care.
UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
  return ::GetDlgItemInt(m_hWnd, id, translated, isSigned);
}

void CWnd::CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
UINT CWnd::IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
// Checks checkId and clears the other buttons from firstId to lastId, both ends included.
void CWnd::CheckRadioButton(int firstId, int lastId, int checkId) { ::CheckRadioButton(m_hWnd, firstId, lastId, checkId); }

// Tries the ids in rising order, both ends included, and returns the first checked one: with 100
// to 102 and 101 checked, it asks 100, then 101, and returns 101. It returns 0 when none is
// checked or when firstId is above lastId.
int CWnd::GetCheckedRadioButton(int firstId, int lastId) {
  for (int id = firstId; id <= lastId; ++id)
    if (IsDlgButtonChecked(id) == BST_CHECKED) return id;
  return 0;
}

DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }

namespace {
// Shared by ModifyStyle and ModifyStyleEx; index selects which style word is changed. The result
// tells whether the requested bits differ from the present ones.
BOOL Modify(HWND hwnd, int index, DWORD remove, DWORD add, UINT flags) {
  const auto before = static_cast<DWORD>(::GetWindowLongPtrW(hwnd, index));
  // Bits are removed before others are added, so a bit named in both ends up set: 0x5 with remove
  // 0x1 and add 0x2 gives 0x6.
  const DWORD after = (before & ~remove) | add;
  // With nothing to change the function leaves early, so the flags have no effect either and no
  // frame update takes place.
  if (before == after) return FALSE;
  ::SetWindowLongPtrW(hwnd, index, static_cast<LONG_PTR>(after));
  // The fixed flags keep size, position, order and activation, which is why the zeros are
  // harmless. Windows caches frame data, so a caller changing a border or caption style passes
  // SWP_FRAMECHANGED in flags to make it show.
  if (flags != 0) ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}
}  // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) { return Modify(m_hWnd, GWL_STYLE, remove, add, flags); }
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  return Modify(m_hWnd, GWL_EXSTYLE, remove, add, flags);
}

// ---- geometry --------------------------------------------------------------------------------------------------

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}

// Turns edges into a size, with right and bottom lying just outside: {10, 20, 110, 70} becomes
// position 10, 20 with width 100 and height 50.
void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
  ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

// A null insertAfter equals HWND_TOP, so it raises the window to the top of its order unless flags
// contain SWP_NOZORDER.
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  return ::SetWindowPos(m_hWnd, insertAfter == nullptr ? nullptr : insertAfter->m_hWnd, x, y, cx, cy, flags);
}

void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
// Client coordinates start at 0, 0, so right and bottom are the width and height. GetWindowRect
// gives screen coordinates instead.
void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }
void CWnd::ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
// A RECT is laid out as two POINTs, left-top and right-bottom. Mapping both in one call with a
// count of 2 lets Windows keep left below right when a window is mirrored; two separate calls
// would not. The null handle stands for the screen.
void CWnd::ScreenToClient(LPRECT rect) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(rect), 2); }
void CWnd::ClientToScreen(LPRECT rect) const { ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(rect), 2); }

// A null target means screen coordinates, as in ClientToScreen.
void CWnd::MapWindowPoints(CWnd* to, LPRECT rect) const {
  ::MapWindowPoints(m_hWnd, to == nullptr ? nullptr : to->m_hWnd, reinterpret_cast<LPPOINT>(rect), 2);
}

void CWnd::MapWindowPoints(CWnd* to, LPPOINT points, UINT count) const {
  ::MapWindowPoints(m_hWnd, to == nullptr ? nullptr : to->m_hWnd, points, count);
}

void CWnd::BringWindowToTop() { ::BringWindowToTop(m_hWnd); }

// ---- painting --------------------------------------------------------------------------------------------------

void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
// A null rect stands for the whole client area. The area is only marked; painting follows with a
// later WM_PAINT or through UpdateWindow.
void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) { ::InvalidateRect(m_hWnd, rect, erase); }
void CWnd::ValidateRect(LPCRECT rect) { ::ValidateRect(m_hWnd, rect); }
// Sends WM_PAINT straight to the window procedure, ahead of queued messages, and does nothing when
// no area is marked for painting.
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
BOOL CWnd::RedrawWindow(LPCRECT rect, CRgn*, UINT flags) { return ::RedrawWindow(m_hWnd, rect, nullptr, flags); }

// ---- focus and activation --------------------------------------------------------------------------------------

CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
// Focus and active window belong to the calling thread's message queue, so both are null while
// another thread's window has them. GetForegroundWindow looks across the whole desktop.
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
CWnd* CWnd::GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }

// ---- timers and cursor -----------------------------------------------------------------------------------------

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, void(CALLBACK* timerProc)(HWND, UINT, UINT_PTR, DWORD)) {
  return ::SetTimer(m_hWnd, id, elapseMs, timerProc);
}

// A WM_TIMER already in the message queue is not removed, so a handler can still run once after
// this.
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

namespace {
// The application object's DoWaitCursor when there is one (it may count for itself), else the platform's.
void WaitCursor(int delta) {
  if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(delta);
  else kpl::ui::DoWaitCursor(delta);
}
}  // namespace

// Begin and End must be paired, since they pass on +1 and -1. Restore passes 0, which leaves that
// balance as it is.
void CWnd::BeginWaitCursor() { WaitCursor(1); }
void CWnd::EndWaitCursor() { WaitCursor(-1); }
void CWnd::RestoreWaitCursor() { WaitCursor(0); }

// Ties the pair to a scope: the destructor takes back the constructor's +1 on an early return or
// an exception too.
CWaitCursor::CWaitCursor() { WaitCursor(1); }
CWaitCursor::~CWaitCursor() { WaitCursor(-1); }
void CWaitCursor::Restore() { WaitCursor(0); }
