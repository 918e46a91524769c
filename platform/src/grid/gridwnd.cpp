// The grid window: keys, characters, clicks and the focus reach the grid core from here.
#include "kpl/grid/core.h"

KPL_IMPLEMENT_RUNTIMECLASS(CGXGridWnd, CWnd, nullptr)

BEGIN_MESSAGE_MAP(CGXGridWnd, CWnd)
  ON_WM_GETDLGCODE()
  ON_WM_KEYDOWN()
  ON_WM_CHAR()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CGXGridWnd::CGXGridWnd() : CGXGridCore(this) {}

CGXGridWnd::~CGXGridWnd() {
  // The cell controls' windows are children of this one: they go before the window does.
  DeactivateCurrentForDestroy();
}

UINT CGXGridWnd::OnGetDlgCode() {
  UINT code = DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
  CGXControl* control = GetCurrentCellControl();
  if (control != nullptr && control->GetModify()) code |= DLGC_WANTALLKEYS;
  return code;
}

void CGXGridWnd::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (!OnGridKeyDown(nChar, nRepCnt, nFlags)) CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CGXGridWnd::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (!OnGridChar(nChar, nRepCnt, nFlags)) CWnd::OnChar(nChar, nRepCnt, nFlags);
}

void CGXGridWnd::OnLButtonDown(UINT flags, CPoint point) {
  if (::GetFocus() != m_hWnd) SetFocus();
  OnGridLButtonDown(flags, point);
}

void CGXGridWnd::OnLButtonUp(UINT flags, CPoint point) { OnGridLButtonUp(flags, point); }

void CGXGridWnd::OnSetFocus(CWnd* oldWnd) {
  CWnd::OnSetFocus(oldWnd);
  OnActivateGrid(TRUE);
}

void CGXGridWnd::OnKillFocus(CWnd* newWnd) {
  CWnd::OnKillFocus(newWnd);
  OnActivateGrid(FALSE);
}
