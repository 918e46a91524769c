// CWnd members of the dialog manager.
#include "kpl/ui/dialog_api.h"
#include "kpl/ui/wnd.h"

// With a null control the search has no control to start from, and Windows picks the starting
// point itself.
CWnd* CWnd::GetNextDlgTabItem(CWnd* control, BOOL previous) const {
  return FromHandle(::GetNextDlgTabItem(m_hWnd, control == nullptr ? nullptr : control->m_hWnd, previous));
}

CWnd* CWnd::GetNextDlgGroupItem(CWnd* control, BOOL previous) const {
  return FromHandle(::GetNextDlgGroupItem(m_hWnd, control == nullptr ? nullptr : control->m_hWnd, previous));
}

// A nonzero result means the message was processed and must not be translated or dispatched again.
BOOL CWnd::IsDialogMessage(LPMSG msg) { return ::IsDialogMessageW(m_hWnd, msg); }
